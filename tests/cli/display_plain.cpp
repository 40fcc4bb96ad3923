// The plain match list end to end: sorted numbered lines, the answer, the
// dump and the fallback when there is no terminal.
#include "support/cli_env.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

class PlainList : public ::testing::Test {
  protected:
    // The lines are stored as b, a, C, so the expected order C, a, b can come only from sorting,
    // with upper case before lower.
    void SetUp() override {
        env_.mkdirs({"b/src", "a/src", "C/src"});
        env_.writeTreedata({p("b/src"), p("a/src"), p("C/src")});
    }
    std::string p(const std::string& rel) const { return env_.path(rel); }
    // The text ends in the prompt without a line feed, because input from a pipe is not echoed;
    // what the tool prints next follows directly.
    std::string listing() const {
        return "1  " + p("C/src") + "\n2  " + p("a/src") + "\n3  " + p("b/src") +
               "\n\nPerfect match for 3 directories.\nPlease choose one (<Enter> to abort): ";
    }
    CliEnv env_;
};

TEST_F(PlainList, SortedNumberedAndAnswered) {
    RunResult r = env_.run({"-o", "src"}, "2\n");
    EXPECT_EQ(r.out, listing() + "-> " + p("a/src") + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(env_.goScript(), "cd " + p("a/src") + "\n");
}

TEST_F(PlainList, AnswersThatChooseNothing) {
    // With three entries, 4 is the first number out of range; the empty string is end of input
    // without any answer.
    for (const char* answer : {"\n", "0\n", "4\n", "-1\n", "abc\n", ""}) {
        RunResult r = env_.run({"-o", "src"}, answer);
        EXPECT_EQ(r.out, listing()) << answer;
        EXPECT_EQ(env_.goScript(), "\n") << answer;
    }
}

TEST_F(PlainList, WildMatchesSayWild) {
    // "sr" is only part of the name "src", so the same three directories count as wild matches.
    RunResult r = env_.run({"-o", "sr"}, "\n");
    EXPECT_NE(r.out.find("\nWild match for 3 directories.\n"), std::string::npos) << r.out;
}

TEST_F(PlainList, WithoutATerminalTheFullScreenListFallsBack) {
    // Without -o the full-screen list is wanted; the warning goes to standard error, so standard
    // output equals that of -o.
    RunResult r = env_.run({"src"}, "3\n");
    EXPECT_EQ(r.err, "Tov: error: Error opening terminal, falling back to stdout interface.\n");
    EXPECT_EQ(r.out, listing() + "-> " + p("b/src") + "\n");
    EXPECT_EQ(env_.goScript(), "cd " + p("b/src") + "\n");
}

TEST_F(PlainList, DumpListsAndAsksNothing) {
    for (const char* opt : {"-od", "--to-stdout"}) {
        // The "1" on standard input would choose C/src if the dump asked.
        RunResult r = env_.run({opt, "src"}, "1\n");
        EXPECT_EQ(r.out, p("C/src") + "\n" + p("a/src") + "\n" + p("b/src") + "\n") << opt;
        EXPECT_EQ(env_.goScript(), "\n") << opt;
    }
}

} // namespace
