// The tree browser and its terminal: no terminal, a terminal that goes away,
// and signals that end or interrupt it. Every way out leaves the terminal as
// it was and a go-script without a destination.
#include "support/cli_env.h"
#include "support/tmux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tovtest;

namespace {

// Runs the tool with -g from outside and judges it by its exit status, standard error, screen text
// and go-script. The fixture prepares a small directory tree and its tree data, and the tests
// start the tool with plain pipes, inside tmux or on a bare pseudo-terminal. Signal and resize
// tests go through startWatched, which has to see the browser's screen before browserPid or term
// is of use. A run without a choice is recognised by a go-script holding a lone newline.
const std::string kEmptyScript = "\n";
const std::string kNoTerminal =
    "Tov: error: Error opening terminal, falling back to stdout interface.\n";

class BrowserTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        h = env.home();
        env.mkdirs({"proj/doc", "proj/src"});
        env.writeTreedata({h, h + "/proj", h + "/proj/doc", h + "/proj/src"});
        // Set in the fixture's environment, so a test can replace it before starting the tool, as
        // the unknown-type test does.
        env.env["TERM"] = "screen";
    }

    // Runs the browser in tmux under a shell that afterwards shows the exit
    // status and the terminal modes; the browser's process id goes to a file.
    void startWatched() {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        pidFile = env.root() + "/browser.pid";
        // The exec keeps the process id that $$ wrote, so the file names the browser itself.
        // Without it, a signal would hit the inner shell.
        std::string inner = "echo $$ > " + shq(pidFile) + "; exec " + shq(tovBinary()) + " -g";
        // The outer shell outlives the browser to report on it. The first tr puts each stty
        // setting on its own line, grep keeps the two of interest, and a switched-off mode carries
        // a minus. Normal modes thus give "icanon echo modes". The word "modes" is printed last,
        // so waiting for it means the whole report is there.
        std::string outer = "sh -c " + shq(inner) +
                            "; echo \"rc=$?\"; stty -a | tr ' ;' '\\n\\n' | "
                            "grep -E '^-?(icanon|echo)$' | tr '\\n' ' '; echo modes";
        term = std::make_unique<TmuxSession>(80, 25);
        term->start({"/bin/sh", "-c", outer}, env.env, h + "/proj");
        // The process id is written before the exec, so once the browser has drawn, the file can
        // be read.
        ASSERT_TRUE(term->waitFor("search forward")) << term->capture();
    }
    pid_t browserPid() const { return static_cast<pid_t>(std::stol(readFile(pidFile))); }

    CliEnv env;
    std::string h;
    std::string pidFile;
    std::unique_ptr<TmuxSession> term;
};

TEST_F(BrowserTerminal, StandardInputNotATerminalGivesNoResult) {
    RunResult r = env.run({"-g"}, "q\n", h + "/proj");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kNoTerminal);
    EXPECT_EQ(env.goScript(), kEmptyScript);
}

TEST_F(BrowserTerminal, StandardOutputNotATerminalGivesNoResult) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    std::string out = env.root() + "/out.txt";
    std::string err = env.root() + "/err.txt";
    TmuxSession t(80, 25);
    // Only the tool's two output streams are redirected; its input stays the tmux terminal, and
    // the status still appears on the screen.
    t.start({"/bin/sh", "-c",
             shq(tovBinary()) + " -g > " + shq(out) + " 2> " + shq(err) + "; echo \"rc=$?\""},
            env.env, h + "/proj");
    ASSERT_TRUE(t.waitFor("rc=1")) << t.capture();
    EXPECT_EQ(readFile(err), kNoTerminal);
    EXPECT_EQ(readFile(out).find('\033'), std::string::npos); // nothing was drawn there
    EXPECT_EQ(env.goScript(), kEmptyScript);
}

TEST_F(BrowserTerminal, UnknownTerminalTypeGivesNoResult) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    env.env["TERM"] = "no-such-terminal-type";
    std::string err = env.root() + "/err.txt";
    TmuxSession t(80, 25);
    t.start({"/bin/sh", "-c", shq(tovBinary()) + " -g 2> " + shq(err) + "; echo \"rc=$?\""},
            env.env, h + "/proj");
    ASSERT_TRUE(t.waitFor("rc=1")) << t.capture();
    EXPECT_NE(readFile(err).find(kNoTerminal), std::string::npos) << readFile(err);
    EXPECT_EQ(env.goScript(), kEmptyScript);
}

TEST_F(BrowserTerminal, TerminalWithoutRoomForTheTreeGivesNoResult) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    std::string err = env.root() + "/err.txt";
    TmuxSession t(80, 3); // three rows: the status window alone
    t.start({"/bin/sh", "-c", shq(tovBinary()) + " -g 2> " + shq(err) + "; echo \"rc=$?\""},
            env.env, h + "/proj");
    ASSERT_TRUE(t.waitFor("rc=1")) << t.capture();
    // The terminal type is known here, so the failure comes later than in the tests above and has
    // its own message.
    EXPECT_EQ(readFile(err), "Tov: error: error creating scroll window.\n");
    EXPECT_EQ(env.goScript(), kEmptyScript);
}

TEST_F(BrowserTerminal, TerminationRestoresTheTerminal) {
    startWatched();
    ::kill(browserPid(), SIGTERM);
    ASSERT_TRUE(term->waitFor("modes")) << term->capture();
    std::string screen = term->capture();
    // A shell reports an end by signal as 128 plus its number: 128 + 15 for SIGTERM is 143.
    EXPECT_NE(screen.find("rc=143"), std::string::npos) << screen;
    EXPECT_NE(screen.find("icanon echo modes"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("search forward"), std::string::npos) << screen; // full screen left
}

TEST_F(BrowserTerminal, InterruptLeavesSearchModeThenAborts) {
    startWatched();
    term->type("/d");
    // The interrupt must arrive in search mode; sent before the prompt shows, it could meet
    // navigation mode and abort at once.
    ASSERT_TRUE(term->waitFor("Search: /d")) << term->capture();
    ::kill(browserPid(), SIGINT);
    ASSERT_TRUE(term->waitFor("search forward")) << term->capture();
    // Still running, in navigation mode: the next interrupt aborts.
    ::kill(browserPid(), SIGINT);
    ASSERT_TRUE(term->waitFor("modes")) << term->capture();
    std::string screen = term->capture();
    EXPECT_NE(screen.find("rc=1"), std::string::npos) << screen;
    EXPECT_NE(screen.find("icanon echo modes"), std::string::npos) << screen;
    EXPECT_EQ(env.goScript(), kEmptyScript);
}

TEST_F(BrowserTerminal, ResizeRedrawsForTheNewSize) {
    startWatched();
    term->resize(60, 12);
    // The status window moves to the last three rows of the smaller screen.
    ASSERT_TRUE(term->waitFor(std::string(60, '-') + "\n" + h + "/proj\n")) << term->capture();
    // Keys must still work after the resize: this one moves from proj to proj/doc, and the wait
    // makes sure Enter chooses the new position.
    term->type("l");
    ASSERT_TRUE(term->waitFor(h + "/proj/doc")) << term->capture();
    term->sendKeys({"Enter"});
    ASSERT_TRUE(term->waitFor("modes")) << term->capture();
    EXPECT_EQ(env.goScript(), "cd " + h + "/proj/doc\n");
}

// A terminal whose other side closes: the key read fails, and the browser
// ends without a result instead of waiting or spinning.
TEST_F(BrowserTerminal, TerminalGoneEndsWithoutResult) {
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    // The child leaves only through exec or _exit, so it can't run on into the test code as a
    // second copy of the test program.
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the setting reaches the browser.
        std::signal(SIGHUP, SIG_IGN); // only the failed read is left to notice
        if (::chdir((h + "/proj").c_str()) != 0) ::_exit(120);
        ::clearenv();
        for (const auto& [k, v] : env.env) ::setenv(k.c_str(), v.c_str(), 1);
        std::string bin = tovBinary();
        ::execl(bin.c_str(), bin.c_str(), "-g", static_cast<char*>(nullptr));
        ::_exit(121);
    }
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find("search forward") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        // Polling for at most 100 ms keeps the read from blocking past the deadline.
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            // The text may arrive split over several reads, so the search runs over everything
            // gathered so far.
            seen.append(buf, static_cast<std::size_t>(n));
        }
    }
    ASSERT_NE(seen.find("search forward"), std::string::npos) << seen;
    ::close(master);
    int status = 0;
    pid_t done = 0;
    // WNOHANG gives 0 while the child runs; 500 tries 20 ms apart allow it about ten seconds.
    for (int i = 0; i < 500 && done == 0; ++i) {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the browser did not end when its terminal went away";
    }
    // The exit status below has a meaning only if the process exited by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(env.goScript(), kEmptyScript);
}

} // namespace
