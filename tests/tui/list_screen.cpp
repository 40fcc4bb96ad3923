// The full-screen match list in a real terminal (tmux): geometry, labels,
// paging, scrolling, help, aborting, resizing and the plain fallback. The
// choice is read back from the go-script.
#include "support/cli_env.h"
#include "support/tmux.h"

#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::TmuxSession;

using tovtest::screenRow;

class ListScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    }
    // n directories d01/src ... known to the tree-data file.
    void makeMatches(int n) {
        std::vector<std::string> lines;
        for (int i = 1; i <= n; ++i) {
            std::string rel = name(i) + "/src";
            env_.mkdirs({rel});
            lines.push_back(env_.path(rel));
        }
        env_.writeTreedata(lines);
    }
    static std::string name(int i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "d%02d", i);
        return buf;
    }
    std::string entry(int i) const { return env_.path(name(i) + "/src"); }
    std::map<std::string, std::string> termEnv(const std::string& term = "screen") const {
        auto e = env_.env;
        e["TERM"] = term;
        return e;
    }
    void start(TmuxSession& t, const std::vector<std::string>& args,
               const std::string& term = "screen") {
        std::vector<std::string> argv{tovtest::tovBinary()};
        argv.insert(argv.end(), args.begin(), args.end());
        t.start(argv, termEnv(term), env_.home());
    }
    // Waits for the end and gives the go-script.
    // A choice ends with 0, an abort (the empty go-script) with 1.
    std::string chosen(TmuxSession& t) {
        int status = t.waitExit();
        std::string go = env_.goScript();
        EXPECT_EQ(status, go == "\n" ? 1 : 0) << t.capture();
        return go;
    }
    std::string cd(int i) const { return "cd " + entry(i) + "\n"; }
    CliEnv env_;
};

TEST_F(ListScreen, ThirtyMatchesPageAndChooseByLetter) {
    makeMatches(30);
    TmuxSession t(80, 25);
    start(t, {"src"});
    ASSERT_TRUE(t.waitFor("Page 2/2")) << t.capture();
    std::string s = t.capture();
    EXPECT_EQ(screenRow(s, 0), "a " + entry(9));
    EXPECT_EQ(screenRow(s, 21), "v " + entry(30));
    std::string indicator = " w=up x=down ?=help  Page 2/2";
    EXPECT_EQ(screenRow(s, 22), std::string(80 - 30, ' ') + indicator);
    EXPECT_EQ(screenRow(s, 23), "Perfect match for 30 directories.");
    EXPECT_EQ(screenRow(s, 24), "Please choose one (<Enter> to abort):");

    t.sendKeys({"w"});
    ASSERT_TRUE(t.waitFor("Page 1/2")) << t.capture();
    s = t.capture();
    for (int r = 0; r < 14; ++r) EXPECT_EQ(screenRow(s, r), "") << "row " << r;
    EXPECT_EQ(screenRow(s, 14), "a " + entry(1));
    EXPECT_EQ(screenRow(s, 21), "h " + entry(8));

    t.sendKeys({"PageDown"});
    ASSERT_TRUE(t.waitFor("Page 2/2")) << t.capture();
    t.sendKeys({"c"});
    EXPECT_EQ(chosen(t), cd(11));
}

TEST_F(ListScreen, NumbersFollowTheNumberRule) {
    makeMatches(30);
    {
        TmuxSession t(80, 25);
        start(t, {"-N", "src"});
        ASSERT_TRUE(t.waitFor("Page 2/2")) << t.capture();
        EXPECT_EQ(screenRow(t.capture(), 0), " 1 " + entry(9));
        EXPECT_EQ(screenRow(t.capture(), 21), "22 " + entry(30));
        t.sendKeys({"4"}); // no 40 on the page: ends at once
        EXPECT_EQ(chosen(t), cd(12));
    }
    {
        TmuxSession t(80, 25);
        start(t, {"-N", "src"});
        ASSERT_TRUE(t.waitFor("Page 2/2"));
        t.sendKeys({"1"});
        ASSERT_TRUE(t.waitFor("to abort): 1")) << t.capture();
        t.sendKeys({"2"});
        EXPECT_EQ(chosen(t), cd(20));
    }
    {
        TmuxSession t(80, 25);
        start(t, {"-N", "src"});
        ASSERT_TRUE(t.waitFor("Page 2/2"));
        t.sendKeys({"1"});
        ASSERT_TRUE(t.waitFor("to abort): 1"));
        t.sendKeys({"BSpace"});
        t.sendKeys({"Enter"});
        EXPECT_EQ(chosen(t), "\n") << "backspace emptied the number: Enter aborts";
    }
}

TEST_F(ListScreen, EscAndEnterAbort) {
    makeMatches(3);
    for (const char* key : {"Escape", "Enter"}) {
        env_.write("tov.go", "old\n");
        TmuxSession t(80, 25);
        start(t, {"src"});
        ASSERT_TRUE(t.waitFor("Page 1/1")) << key;
        t.sendKeys({key});
        EXPECT_EQ(chosen(t), "\n") << key;
        EXPECT_NE(t.capture().find("[exit 1]"), std::string::npos) << key;
    }
}

// CTRL-c reaches the tool as an interrupt signal (the terminal is in cbreak
// mode); sent by the terminal or by kill, it aborts the list like Esc and the
// terminal comes back in its normal modes.
TEST_F(ListScreen, CtrlCAndAnInterruptSignalAbortAndRestoreTheTerminal) {
    makeMatches(3);
    const std::string tov = tovtest::shq(tovtest::tovBinary());
    const std::string after = "echo \"[exit $?]\"; stty -a | tr ' ' '\\n' | "
                              "grep -x -e icanon -e echo | tr '\\n' ' '; echo; exec sleep 3600";
    // The shell around the tool survives the interrupt (a trapped signal is
    // reset to the default in the tool).
    const std::vector<std::string> scripts = {
        "trap : INT; " + tov + " src; " + after,
        tov + " src & pid=$!; sleep 1; kill -INT $pid; wait $pid; " + after};
    for (const std::string& script : scripts) {
        env_.write("tov.go", "old\n");
        TmuxSession t(80, 25);
        t.start({"/bin/sh", "-c", script}, termEnv(), env_.home());
        if (script.rfind("trap", 0) == 0) {
            ASSERT_TRUE(t.waitFor("Page 1/1")) << t.capture();
            t.sendKeys({"C-c"});
        }
        ASSERT_TRUE(t.waitFor("[exit 1]", 15000)) << t.capture();
        EXPECT_TRUE(t.waitFor("icanon echo")) << t.capture();
        EXPECT_EQ(env_.goScript(), "\n");
    }
}

// The terminal goes away while the list waits (the tool was told to ignore
// the hang-up): the list ends without a choice instead of waiting forever.
TEST_F(ListScreen, ALostTerminalEndsTheList) {
    makeMatches(3);
    env_.write("tov.go", "old\n");
    {
        TmuxSession t(80, 25);
        t.start({"/bin/sh", "-c", "trap '' HUP; " + tovtest::shq(tovtest::tovBinary()) + " src"},
                termEnv(), env_.home());
        ASSERT_TRUE(t.waitFor("Page 1/1")) << t.capture();
    } // the server and its terminal are gone
    std::string go;
    for (int i = 0; i < 500 && (go = env_.goScript()) != "\n"; ++i) ::usleep(20000);
    EXPECT_EQ(go, "\n");
}

TEST_F(ListScreen, HorizontalScroll) {
    std::string longName(100 - env_.home().size() - 1, 'x');
    for (std::size_t i = 0; i < longName.size(); ++i) longName[i] = static_cast<char>('a' + i % 26);
    env_.mkdirs({longName, "short"});
    std::string longPath = env_.path(longName);
    ASSERT_EQ(longPath.size(), 100u);
    env_.writeTreedata({longPath, env_.path("short")});
    TmuxSession u(80, 25);
    start(u, {"*"});
    ASSERT_TRUE(u.waitFor("Page 1/1")) << u.capture();
    std::string s = u.capture();
    EXPECT_EQ(screenRow(s, 20), "a " + longPath.substr(0, 77));
    u.sendKeys({">"});
    ASSERT_TRUE(u.waitFor("a " + longPath.substr(10, 77))) << u.capture();
    u.sendKeys({"C-e"});
    ASSERT_TRUE(u.waitFor("a " + longPath.substr(60) + "\n")) << u.capture();
    u.sendKeys({"Home"});
    ASSERT_TRUE(u.waitFor("a " + longPath.substr(0, 77))) << u.capture();
    u.sendKeys({"a"});
    EXPECT_EQ(chosen(u), "cd " + longPath + "\n");
}

TEST_F(ListScreen, HelpNeedsTwentyLines) {
    makeMatches(3);
    {
        TmuxSession t(80, 19);
        start(t, {"src"});
        ASSERT_TRUE(t.waitFor("Page 1/1"));
        t.sendKeys({"?"});
        ASSERT_TRUE(t.waitFor("Screenheight must be > 20 for help.")) << t.capture();
        t.sendKeys({"q"});
        ASSERT_TRUE(t.waitFor("Page 1/1"));
        t.sendKeys({"a"});
        EXPECT_EQ(chosen(t), cd(1)) << "the key that closes the help does nothing else";
    }
    {
        TmuxSession t(80, 20);
        start(t, {"src"});
        ASSERT_TRUE(t.waitFor("Page 1/1"));
        t.sendKeys({"F1"});
        ASSERT_TRUE(t.waitFor("Press any key.")) << t.capture();
        std::string s = t.capture();
        EXPECT_EQ(screenRow(s, 0), "w or <Up>         page up");
        EXPECT_EQ(screenRow(s, 10), "<Enter>           abort");
        EXPECT_EQ(screenRow(s, 12), "Press any key.");
        t.sendKeys({"Escape"});
        ASSERT_TRUE(t.waitFor("Page 1/1"));
        t.sendKeys({"b"});
        EXPECT_EQ(chosen(t), cd(2));
    }
}

TEST_F(ListScreen, ResizeWhileOpen) {
    makeMatches(30);
    TmuxSession t(80, 25);
    start(t, {"src"});
    ASSERT_TRUE(t.waitFor("Page 2/2"));
    t.resize(60, 12); // 9 rows: the last entry stays the last one shown
    ASSERT_TRUE(t.waitFor("Page 4/4")) << t.capture();
    std::string s = t.capture();
    EXPECT_EQ(screenRow(s, 0), "a " + entry(22));
    EXPECT_EQ(screenRow(s, 8), "i " + entry(30));
    EXPECT_EQ(screenRow(s, 9), std::string(60 - 30, ' ') + " w=up x=down ?=help  Page 4/4");
    t.resize(80, 3); // too small to show entries: must not fail
    t.resize(80, 25);
    ASSERT_TRUE(t.waitFor("Page 2/2")) << t.capture();
    t.sendKeys({"C-l"});
    t.sendKeys({"a"});
    EXPECT_EQ(chosen(t), cd(9));
}

TEST_F(ListScreen, UnknownTerminalFallsBackToThePlainList) {
    makeMatches(3);
    TmuxSession t(80, 25);
    start(t, {"src"}, "no-such-terminal");
    ASSERT_TRUE(t.waitFor("Please choose one")) << t.capture();
    std::string s = t.capture();
    EXPECT_NE(s.find("Tov: error: Error opening terminal, falling back to stdout interface."),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("2  " + entry(2)), std::string::npos) << s;
    t.type("2\n");
    EXPECT_EQ(chosen(t), cd(2));
}

TEST_F(ListScreen, ThreeLinesFallBackToThePlainList) {
    makeMatches(3);
    TmuxSession t(80, 3);
    start(t, {"src"});
    ASSERT_TRUE(t.waitFor("Please choose one")) << t.capture();
    t.resize(80, 25); // to read everything that was printed
    ASSERT_TRUE(t.waitFor("screen height must be larger than 3 lines.")) << t.capture();
    t.type("3\n");
    EXPECT_EQ(chosen(t), cd(3));
}

// With ranking on, the list opens on the page that holds the best visited
// candidate, labelled from there; the others follow in byte order.
TEST_F(ListScreen, RankedListOpensOnTheBestMatch) {
    makeMatches(30);
    long long now = static_cast<long long>(std::time(nullptr));
    // d25 visited often but long ago (10 x 0.25), d07 once just now (4).
    env_.write("visits.tov", "10 " + std::to_string(now - 30 * 86400) + " " + entry(25) + "\n1 " +
                                 std::to_string(now - 5) + " " + entry(7) + "\n");
    env_.env["TOVRANK"] = "list";
    TmuxSession t(80, 25);
    start(t, {"src"});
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
    EXPECT_EQ(chosen(t), cd(7));
}

} // namespace
