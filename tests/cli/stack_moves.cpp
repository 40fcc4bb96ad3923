// The directory stack end to end: what a search records, the ring, going
// back and forth, the "=" list, the stack size and concurrent runs.
#include "support/cli_env.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

// Fixture for the stack tests. GoogleTest builds a new object for each test, so stack.tov and
// environment changes in env_ don't carry over. The helpers spell out whole expected files:
// stack.tov is a line with the zero-based lastadded and current slots, then one path per slot.
class Stack : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.mkdirs({"a", "b", "c", "d"});
        env_.writeTreedata({p("a"), p("b"), p("c"), p("d")});
    }
    std::string p(const std::string& rel) const { return env_.path(rel); }
    // A missing file reads as an empty string, so a comparison fails with a plain mismatch.
    std::string stack() const { return env_.exists("stack.tov") ? env_.read("stack.tov") : ""; }
    std::string cd(const std::string& rel) const { return "cd " + p(rel) + "\n"; }
    // The file a ring of a, b, c holds after three searches, current on c.
    std::string abc(int lastadded = 2, int current = 2) const {
        return std::to_string(lastadded) + " " + std::to_string(current) + "\n" + p("a") + "\n" +
               p("b") + "\n" + p("c") + "\n";
    }
    CliEnv env_;
};

// Each search adds a slot and moves both indices to it: "0 0" after a, "1 1" after b.
TEST_F(Stack, ASearchRecordsItsDestination) {
    RunResult r = env_.run({"a"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(stack(), "0 0\n" + p("a") + "\n");
    env_.run({"b"});
    EXPECT_EQ(stack(), "1 1\n" + p("a") + "\n" + p("b") + "\n");
}

TEST_F(Stack, ARingOfThreeReplacesItsOldestEntry) {
    // a, b and c fill slots 0 to 2; d then goes to slot (2 + 1) % 3 = 0 and overwrites a.
    for (const char* d : {"a", "b", "c", "d"}) env_.run({"-z", "3", d});
    EXPECT_EQ(stack(), "0 0\n" + p("d") + "\n" + p("b") + "\n" + p("c") + "\n");
    RunResult r = env_.run({"-z", "3", "-o", "="}, "\n");
    // The list runs from oldest to newest, not in file order: it starts at the slot after
    // lastadded, so d in slot 0 comes last. The star marks current.
    EXPECT_EQ(r.out, " 1 " + p("b") + "\n 2 " + p("c") + "\n 3 " + p("d") +
                         " *\n\nPlease choose one (<Enter> to abort): ");
    EXPECT_EQ(env_.goScript(), "\n");
}

// One row of the move table: the arguments of a run, the directory it must enter and the current
// slot it must leave behind. The name becomes part of the test's name, so it has to be unique and
// alphanumeric.
struct MoveCase {
    const char* name;
    std::vector<std::string> args;
    const char* dir;
    int current;
};

class StackMoves : public Stack, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(StackMoves, FromTheNewestEntry) {
    const MoveCase& c = GetParam();
    env_.write("stack.tov", abc());
    RunResult r = env_.run(c.args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(env_.goScript(), cd(c.dir));
    // lastadded must stay 2, since it decides which slot the next search fills; a move only
    // changes the position in the ring.
    EXPECT_EQ(stack(), abc(2, c.current)) << "only current moves";
}

// Moves start at slot 2 and wrap modulo 3: "-3" gives -1, which is slot 2 again, and "+2" gives 4,
// which is slot 1. In the last row a search for d would have added an entry, so the unchanged
// entries show that it did not run.
INSTANTIATE_TEST_SUITE_P(Table, StackMoves,
                         ::testing::Values(MoveCase{"Back", {"-"}, "b", 1},
                                           MoveCase{"BackTwo", {"-2"}, "a", 0},
                                           MoveCase{"BackThreeIsAFullTurn", {"-3"}, "c", 2},
                                           MoveCase{"ForwardWraps", {"+"}, "a", 0},
                                           MoveCase{"ForwardTwo", {"+2"}, "b", 1},
                                           MoveCase{"MinusZeroIsCurrent", {"-0"}, "c", 2},
                                           MoveCase{"MovesAccumulate", {"-", "-"}, "a", 0},
                                           MoveCase{"TheStackBeatsASearch", {"-", "d"}, "b", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stack, AWalkBackAndForthAcrossRuns) {
    env_.write("stack.tov", abc());
    // Each run starts from the current slot the previous one stored: 2, then 1, 0, 2 (wrapped), 0
    // (wrapped), 2 and 2.
    const std::vector<std::pair<std::string, std::string>> walk = {
        {"-", "b"}, {"-", "a"}, {"-", "c"}, {"+", "a"}, {"+2", "c"}, {"-0", "c"}};
    for (const auto& [arg, dir] : walk) {
        env_.run({arg});
        EXPECT_EQ(env_.goScript(), cd(dir)) << arg;
    }
    EXPECT_EQ(stack(), abc(2, 2));
}

// With lastadded 2 the oldest entry is in slot 0, so here answer 3 means slot 2, and current goes
// from 1 to 2.
TEST_F(Stack, TheListChoosesAndMovesCurrent) {
    env_.write("stack.tov", abc(2, 1));
    RunResult r = env_.run({"-o", "="}, "3\n");
    EXPECT_EQ(r.out, " 1 " + p("a") + "\n 2 " + p("b") + " *\n 3 " + p("c") +
                         "\n\nPlease choose one (<Enter> to abort): -> " + p("c") + "\n");
    EXPECT_EQ(env_.goScript(), cd("c"));
    EXPECT_EQ(stack(), abc(2, 2));
}

TEST_F(Stack, AnAnswerOutsideTheListEndsTheRun) {
    for (const char* answer : {"\n", "0\n", "4\n", "x\n"}) {
        // Written anew for each answer, so that one case cannot affect the next.
        env_.write("stack.tov", abc(2, 1));
        RunResult r = env_.run({"-o", "=", "d"}, answer);
        EXPECT_EQ(env_.goScript(), "\n") << "no search follows a cancelled choice";
        EXPECT_EQ(stack(), abc(2, 1)) << answer;
    }
}

TEST_F(Stack, WithoutATerminalTheListFallsBackToPlainText) {
    env_.write("stack.tov", abc(2, 1));
    RunResult r = env_.run({"="}, "1\n");
    EXPECT_EQ(r.err, "Tov: error: Error opening terminal, falling back to stdout interface.\n");
    // Compares just the first line: three characters of " 1 ", the path and the line feed. It has
    // no star because current is slot 1.
    EXPECT_EQ(r.out.substr(0, 3 + p("a").size() + 1), " 1 " + p("a") + "\n");
    EXPECT_EQ(env_.goScript(), cd("a"));
    EXPECT_EQ(stack(), abc(2, 0));
}

TEST_F(Stack, SizeZeroNeitherReadsNorWrites) {
    env_.write("stack.tov", abc());
    // The search still reaches its destination; only the recording is dropped.
    env_.run({"-z", "0", "a"});
    EXPECT_EQ(env_.goScript(), cd("a"));
    EXPECT_EQ(stack(), abc());
    env_.run({"-z", "0", "-"});
    EXPECT_EQ(stack(), abc()) << "an empty stack gives no target";
}

TEST_F(Stack, SizeOnlyBeforeTheFirstStackOption) {
    env_.write("stack.tov", abc());
    // "+0" moves nowhere but still makes the run use the stack, so the size in force at that point
    // shows in the file. Both indices, 2 before, no longer fit two entries and come back as 0.
    env_.run({"-z", "2", "+0"});
    EXPECT_EQ(stack(), "0 0\n" + p("a") + "\n" + p("b") + "\n") << "two entries kept";
    env_.write("stack.tov", abc());
    env_.run({"+0", "-z", "2"});
    EXPECT_EQ(stack(), abc());
}

TEST_F(Stack, AnEmptyStackLeavesTheRunToTheSearch) {
    RunResult r = env_.run({"-", "b"});
    EXPECT_EQ(env_.goScript(), cd("b"));
    EXPECT_EQ(stack(), "0 0\n" + p("b") + "\n");
}

TEST_F(Stack, ABrokenFileIsReportedAndReplaced) {
    env_.write("stack.tov", "garbage\n" + p("a") + "\n");
    // The valid path below the bad header is dropped too, so c starts a new stack at slot 0.
    RunResult r = env_.run({"c"});
    EXPECT_EQ(r.err, "Tov: error: Error parsing stack\n");
    EXPECT_EQ(stack(), "0 0\n" + p("c") + "\n");
}

TEST_F(Stack, AHandMadeFileWithoutEntriesStartsAtSlotZero) {
    env_.write("stack.tov", "4 4\n");
    env_.run({"a"});
    EXPECT_EQ(stack(), "0 0\n" + p("a") + "\n");
}

// A hand-made file with entries keeps its negative indices: the next add
// goes to the slot after lastadded, a move counts from current.
TEST_F(Stack, NegativeIndicesOfAHandMadeFileStay) {
    // The slot after -1 is 0, so a replaces b there.
    env_.write("stack.tov", "-1 -1\n" + p("b") + "\n" + p("c") + "\n" + p("d") + "\n");
    env_.run({"a"});
    EXPECT_EQ(stack(), "0 0\n" + p("a") + "\n" + p("c") + "\n" + p("d") + "\n");

    // One step back from -1 is -2, which wraps to slot 1 of three.
    env_.write("stack.tov", "1 -1\n" + p("b") + "\n" + p("c") + "\n" + p("d") + "\n");
    env_.run({"-"});
    EXPECT_EQ(env_.goScript(), cd("c"));
    EXPECT_EQ(stack(), "1 1\n" + p("b") + "\n" + p("c") + "\n" + p("d") + "\n");

    // Far below 0, a move still lands on an entry and an add fills no
    // slot past the end.
    env_.write("stack.tov", "-5 -9\n" + p("b") + "\n" + p("c") + "\n");
    // One step forward from -9 is -8, which wraps to slot 0 of two.
    env_.run({"+"});
    EXPECT_EQ(env_.goScript(), cd("b"));
    env_.write("stack.tov", "-5 -9\n" + p("b") + "\n" + p("c") + "\n");
    // The slot after -5 would still be negative; the new entry is appended as slot 2 instead, and
    // both old ones stay.
    env_.run({"a"});
    EXPECT_EQ(stack(), "2 2\n" + p("b") + "\n" + p("c") + "\n" + p("a") + "\n");
}

TEST_F(Stack, TheStackFileVariableIsHonoured) {
    env_.env["TOVSTACKFILE"] = env_.root() + "/elsewhere/my.stack";
    env_.run({"b"});
    EXPECT_EQ(tovtest::readFile(env_.root() + "/elsewhere/my.stack"), "0 0\n" + p("b") + "\n");
    EXPECT_FALSE(env_.exists("stack.tov"));
}

TEST_F(Stack, AnUnwritableStackFileIsReportedAndTheRunGoesOn) {
    if (!tovtest::haveCommand("setpriv")) GTEST_SKIP() << "setpriv is needed to drop root";
    // Run as nobody: the home (go-script) is writable, the stack's folder not.
    ::chmod(env_.root().c_str(), 0755);
    ::chmod(env_.home().c_str(), 0777);
    std::string locked = env_.root() + "/locked";
    tovtest::makeDirs(locked);
    ::chmod(locked.c_str(), 0755);
    env_.env["TOVSTACKFILE"] = locked + "/stack.tov";
    // Root is not held back by permission bits, so the run has to change user for mode 0755 on the
    // folder to refuse the write.
    RunResult r = env_.exec({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                             "--clear-groups", tovtest::tovBinary(), "b"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Tov: error: Unable to write file " + locked +
                         "/stack.tov: Permission denied\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(env_.goScript(), cd("b"));
}

TEST_F(Stack, ThirtyConcurrentRunsAlwaysSeeAWholeFile) {
    env_.write("stack.tov", abc());
    std::string script;
    for (int i = 0; i < 30; ++i) {
        std::string arg = i % 3 == 0 ? "-" : std::string(1, "abcd"[i % 4]);
        // Standard error is appended to one shared file, so no run wipes out another's message.
        script += tovtest::shq(tovtest::tovBinary()) + " " + arg + " >/dev/null 2>>errors &\n";
    }
    // Without the wait the shell could end, and the files be read, while runs are still writing.
    script += "wait\n";
    RunResult r = env_.sh(script, "", env_.root());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tovtest::readFile(env_.root() + "/errors"), "");
    RunResult after = env_.run({"-o", "="}, "\n");
    EXPECT_EQ(after.err, "");
    std::vector<std::string> lines = tovtest::lines(stack());
    // The order of the runs is not fixed, so only the shape is checked: the index line plus one to
    // ten entries, although twenty of the runs are searches.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_LE(lines.size(), 11u);
}

} // namespace
