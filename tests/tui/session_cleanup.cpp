// The terminal sessions of the tests leave nothing behind: no socket, no
// script, and no process that writes into a test's directories afterwards.
#include "support/cli_env.h"
#include "support/tmux.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace tovtest;

namespace {

TEST(SessionCleanup, NothingOutlivesTheSession) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    std::string before = saved ? saved : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    std::string late = dir.path() + "/late";
    auto started = std::chrono::steady_clock::now();
    {
        TmuxSession t(80, 25);
        // A program that ignores the hangup of its closing terminal and
        // writes once the test would be over.
        ASSERT_TRUE(
            t.start({"/bin/sh", "-c", "trap '' HUP; echo started; sleep 3; touch " + shq(late)},
                    {{"PATH", "/usr/bin:/bin"}}, dir.path()));
        ASSERT_TRUE(t.waitFor("started")) << t.capture();
        started = std::chrono::steady_clock::now();
    }
    if (saved)
        ::setenv("TMPDIR", before.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // Past the moment the program would have written.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(4000));
    EXPECT_FALSE(std::filesystem::exists(late));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
