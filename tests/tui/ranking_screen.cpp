// The full-screen list with ranking on, in a real terminal (tmux): it opens
// on the page that holds the best visited candidate, labelled from there.
#include "support/cli_env.h"
#include "support/tmux.h"

#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::screenRow;
using tovtest::TmuxSession;

class RankedScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        std::vector<std::string> lines;
        for (int i = 1; i <= 30; ++i) {
            env_.mkdirs({name(i) + "/src"});
            lines.push_back(entry(i));
        }
        env_.writeTreedata(lines);
    }
    static std::string name(int i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "d%02d", i);
        return buf;
    }
    std::string entry(int i) const { return env_.path(name(i) + "/src"); }
    void start(TmuxSession& t, const std::string& rank) {
        auto e = env_.env;
        e["TERM"] = "screen";
        e["TOVRANK"] = rank;
        t.start({tovtest::tovBinary(), "src"}, e, env_.home());
    }
    CliEnv env_;
};

TEST_F(RankedScreen, OpensOnTheBestMatch) {
    long long now = static_cast<long long>(std::time(nullptr));
    // d25 visited often but long ago (10 x 0.25), d07 once just now (4).
    env_.write("visits.tov", "10 " + std::to_string(now - 30 * 86400) + " " + entry(25) + "\n1 " +
                                 std::to_string(now - 5) + " " + entry(7) + "\n");
    TmuxSession t(80, 25);
    start(t, "list");
    ASSERT_TRUE(t.waitFor("Page 1/2")) << t.capture();
    std::string s = t.capture();
    EXPECT_EQ(screenRow(s, 0), "a " + entry(7));
    EXPECT_EQ(screenRow(s, 1), "b " + entry(25));
    EXPECT_EQ(screenRow(s, 2), "c " + entry(1));
    EXPECT_EQ(screenRow(s, 21), "v " + entry(21)); // d07 is on top
    // The last page holds the rest, in byte order.
    t.sendKeys({"x"});
    ASSERT_TRUE(t.waitFor("Page 2/2")) << t.capture();
    EXPECT_EQ(screenRow(t.capture(), 21), "v " + entry(30));
    t.sendKeys({"w"});
    ASSERT_TRUE(t.waitFor("Page 1/2")) << t.capture();
    t.sendKeys({"a"});
    EXPECT_EQ(t.waitExit(), 0) << t.capture();
    EXPECT_EQ(env_.goScript(), "cd " + entry(7) + "\n");
}

} // namespace
