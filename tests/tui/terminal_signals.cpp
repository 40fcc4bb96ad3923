// Both full-screen screens (the match list and the tree browser) under every
// signal their terminal session handles: the screen is redrawn where the tool
// goes on, and wherever it ends or stops, the terminal is back in its normal
// modes (line editing and echo).
#include "support/cli_env.h"
#include "support/tmux.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tovtest;

struct SignalCase {
    const char* label;
    bool browser; // else the match list
    int sig;
    int rc; // exit status of the tool (1: ended without a destination)
};

class ScreenSignals : public testing::TestWithParam<SignalCase> {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        h_ = env_.home();
        env_.mkdirs({"proj/src", "proj/doc/src", "proj/lib/src"});
        env_.writeTreedata(
            {h_ + "/proj", h_ + "/proj/src", h_ + "/proj/doc/src", h_ + "/proj/lib/src"});
        env_.env["TERM"] = "screen";
    }
    // The text on the last row while the screen runs.
    const char* ready() const {
        return GetParam().browser ? "/ = search forward" : "Please choose one";
    }
    // Starts the screen under a shell that records the tool's process id and
    // terminal, and afterwards shows the exit status and the terminal modes.
    // With jobControl the shell is an interactive bash (without line
    // editing, which would change the modes at its prompt), so that Ctrl-Z
    // stops the tool and fg goes on with it.
    void start(bool jobControl) {
        pidFile_ = env_.root() + "/tool.pid";
        ttyFile_ = env_.root() + "/tool.tty";
        const std::string args = GetParam().browser ? " -g" : " src";
        std::string inner = "echo $$ > " + shq(pidFile_) + "; tty > " + shq(ttyFile_) + "; exec " +
                            shq(tovBinary()) + args;
        term_ = std::make_unique<TmuxSession>(80, 25);
        if (jobControl) {
            auto e = env_.env;
            e["PS1"] = "$ ";
            term_->start({"bash", "--norc", "--noprofile", "--noediting", "-i"}, e, h_ + "/proj");
            ASSERT_TRUE(term_->waitFor("$")) << term_->capture();
            // The tool alone is the job; the status and modes are asked for
            // once it has ended (afterStatus).
            term_->type("sh -c " + shq(inner));
            term_->sendKeys({"Enter"});
        } else {
            term_->start({"/bin/sh", "-c",
                          "sh -c " + shq(inner) + "; " + afterStatus() + "; exec sleep 3600"},
                         env_.env, h_ + "/proj");
        }
        ASSERT_TRUE(term_->waitFor(ready())) << term_->capture();
        pid_ = static_cast<pid_t>(std::stol(readFile(pidFile_)));
    }
    // Shows the status of the command before and the terminal modes.
    static std::string afterStatus() {
        // "modes" is split in the command, so only the output shows it.
        return "echo \"rc=$?\"; " + modesCommand("") + "; echo mo\"\"des";
    }
    // Prints "icanon echo" or "-icanon -echo" for a terminal (the shell's own
    // when tty is empty).
    static std::string modesCommand(const std::string& tty) {
        std::string target = tty.empty() ? "" : " -F " + shq(tty);
        return "stty -a" + target +
               " | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | tr '\\n' ' '";
    }
    // The modes of the tool's terminal, read from outside while it runs.
    std::string toolModes() {
        std::string tty = readFile(ttyFile_);
        while (!tty.empty() && tty.back() == '\n') tty.pop_back();
        return env_.sh(modesCommand(tty)).out;
    }
    // Polls until the modes of the tool's terminal are want.
    bool waitModes(const std::string& want) {
        for (int i = 0; i < 250; ++i) {
            if (toolModes() == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The tool has ended: its status shown and the terminal normal again.
    void expectEnded(int rc) {
        ASSERT_TRUE(term_->waitFor("modes")) << term_->capture();
        std::string screen = term_->capture();
        // After a suspension the shell's own lines may follow on the same row.
        const std::string status = "rc=" + std::to_string(rc);
        const std::size_t at = screen.find(status);
        ASSERT_NE(at, std::string::npos) << screen;
        EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(screen[at + status.size()])))
            << screen;
        EXPECT_NE(screen.find("icanon echo modes"), std::string::npos) << screen;
        EXPECT_EQ(screen.find(ready()), std::string::npos) << screen; // full screen left
        EXPECT_EQ(env_.goScript().find("cd "), std::string::npos);
    }

    CliEnv env_;
    std::string h_;
    std::string pidFile_, ttyFile_;
    pid_t pid_ = 0;
    std::unique_ptr<TmuxSession> term_;
};

TEST_P(ScreenSignals, TerminalIsRestored) {
    const SignalCase& c = GetParam();
    start(/*jobControl=*/c.sig == SIGTSTP);
    if (c.sig == SIGWINCH) {
        // Redrawn for the new size: the last row moves up.
        term_->resize(60, 12);
        ASSERT_TRUE(term_->waitFor(ready())) << term_->capture();
        for (int i = 0; i < 250 && screenRow(term_->capture(), 11).find(ready()) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(screenRow(term_->capture(), 11).find(ready()), 0u) << term_->capture();
        term_->sendKeys({"Escape"});
    } else if (c.sig == SIGTSTP) {
        // Ctrl-Z stops the tool: the terminal is normal and the full screen is left.
        term_->sendKeys({"C-z"});
        ASSERT_TRUE(term_->waitFor("Stopped")) << term_->capture();
        EXPECT_TRUE(waitModes("icanon echo ")) << toolModes();
        for (int i = 0; i < 250 && term_->capture().find(ready()) != std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(term_->capture().find(ready()), std::string::npos) << term_->capture();
        // fg: the screen's modes and the whole screen come back.
        term_->type("fg");
        term_->sendKeys({"Enter"});
        ASSERT_TRUE(term_->waitFor(ready())) << term_->capture();
        EXPECT_TRUE(waitModes("-icanon -echo ")) << toolModes();
        term_->sendKeys({"Escape"});
        for (int i = 0; i < 250 && term_->capture().find(ready()) != std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        term_->type(afterStatus()); // $? is the status fg gives: the tool's
        term_->sendKeys({"Enter"});
    } else if (c.sig == SIGCONT) {
        // Continued without a stop (a stop the tool never saw): redrawn.
        ::kill(pid_, SIGCONT);
        ASSERT_TRUE(term_->waitFor(ready())) << term_->capture();
        term_->sendKeys({"Escape"});
    } else {
        ::kill(pid_, c.sig);
    }
    expectEnded(c.rc);
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenSignals,
                         testing::Values(SignalCase{"ListInt", false, SIGINT, 1},
                                         SignalCase{"ListTerm", false, SIGTERM, 128 + SIGTERM},
                                         SignalCase{"ListHup", false, SIGHUP, 128 + SIGHUP},
                                         SignalCase{"ListQuit", false, SIGQUIT, 128 + SIGQUIT},
                                         SignalCase{"ListWinch", false, SIGWINCH, 1},
                                         SignalCase{"ListTstpCont", false, SIGTSTP, 1},
                                         SignalCase{"ListCont", false, SIGCONT, 1},
                                         SignalCase{"BrowserInt", true, SIGINT, 1},
                                         SignalCase{"BrowserTerm", true, SIGTERM, 128 + SIGTERM},
                                         SignalCase{"BrowserHup", true, SIGHUP, 128 + SIGHUP},
                                         SignalCase{"BrowserQuit", true, SIGQUIT, 128 + SIGQUIT},
                                         SignalCase{"BrowserWinch", true, SIGWINCH, 1},
                                         SignalCase{"BrowserTstpCont", true, SIGTSTP, 1},
                                         SignalCase{"BrowserCont", true, SIGCONT, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
