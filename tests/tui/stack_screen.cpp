// The "=" stack list full-screen: ring order from the oldest, the marker on
// the current entry, and a letter that chooses and moves current.
#include "support/cli_env.h"
#include "support/tmux.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::TmuxSession;

using tovtest::screenRow;

class StackScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        env_.mkdirs({"s0", "s1", "s2"});
    }
    // Turns a name like "s0" into its absolute path under the test's own directory, the form both
    // the stack file and the screen rows use.
    std::string p(const std::string& rel) const { return env_.path(rel); }
    // Puts args after the tool's path and runs it on a copy of the environment, so the TERM set
    // here does not carry over into env_.
    void start(TmuxSession& t, const std::vector<std::string>& args) {
        std::vector<std::string> argv{tovtest::tovBinary()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto e = env_.env;
        e["TERM"] = "screen";
        t.start(argv, e, env_.home());
    }
    CliEnv env_;
};

TEST_F(StackScreen, ALetterChoosesAndSetsCurrent) {
    // The header "2 1" names slots counted from 0: the newest entry is in slot 2 and the current
    // one in slot 1, so s1 gets the marker.
    env_.write("stack.tov", "2 1\n" + p("s0") + "\n" + p("s1") + "\n" + p("s2") + "\n");
    TmuxSession t(80, 25);
    start(t, {"="});
    ASSERT_TRUE(t.waitFor("Page 1/1")) << t.capture();
    std::string s = t.capture();
    EXPECT_EQ(screenRow(s, 19), "a " + p("s0"));
    EXPECT_EQ(screenRow(s, 20), "b " + p("s1") + " *");
    EXPECT_EQ(screenRow(s, 21), "c " + p("s2"));
    EXPECT_EQ(screenRow(s, 23), "") << "no summary line for the stack";
    EXPECT_EQ(screenRow(s, 24), "Please choose one (<Enter> to abort):");
    t.sendKeys({"c"});
    ASSERT_EQ(t.waitExit(), 0) << t.capture();
    EXPECT_EQ(env_.goScript(), "cd " + p("s2") + "\n");
    // Choosing "c" moves only the second header number, from 1 to 2; the newest slot and the
    // entries stay as they were.
    EXPECT_EQ(env_.read("stack.tov"), "2 2\n" + p("s0") + "\n" + p("s1") + "\n" + p("s2") + "\n");
}

TEST_F(StackScreen, AFullRingStartsAfterTheNewestAndNumbersWork) {
    // With -z 3 the three entries fill the ring. The newest is in slot 0, so the oldest is in slot
    // 1 and the list runs s1, s2, s0.
    env_.write("stack.tov", "0 0\n" + p("s0") + "\n" + p("s1") + "\n" + p("s2") + "\n");
    TmuxSession t(80, 25);
    start(t, {"-z", "3", "-N", "="});
    ASSERT_TRUE(t.waitFor("Page 1/1")) << t.capture();
    std::string s = t.capture();
    EXPECT_EQ(screenRow(s, 19), " 1 " + p("s1"));
    EXPECT_EQ(screenRow(s, 20), " 2 " + p("s2"));
    EXPECT_EQ(screenRow(s, 21), " 3 " + p("s0") + " *");
    t.sendKeys({"1"});
    ASSERT_EQ(t.waitExit(), 0) << t.capture();
    EXPECT_EQ(env_.goScript(), "cd " + p("s1") + "\n");
    // Number 1 on the screen is slot 1 in the file, hence "0 1".
    EXPECT_EQ(env_.read("stack.tov"), "0 1\n" + p("s0") + "\n" + p("s1") + "\n" + p("s2") + "\n");
}

TEST_F(StackScreen, AbortingOrALetterBeyondTheStackChoosesNothing) {
    const std::string file = "2 1\n" + p("s0") + "\n" + p("s1") + "\n" + p("s2") + "\n";
    // Three entries take the letters a to c, so "k" matches none and ends the tool just as Escape
    // does.
    for (const char* key : {"Escape", "k"}) {
        env_.write("stack.tov", file);
        TmuxSession t(80, 25);
        start(t, {"="});
        ASSERT_TRUE(t.waitFor("Page 1/1")) << key;
        t.sendKeys({key});
        ASSERT_EQ(t.waitExit(), 1) << t.capture();
        EXPECT_EQ(env_.goScript(), "\n") << key;
        EXPECT_EQ(env_.read("stack.tov"), file) << key;
    }
}

} // namespace
