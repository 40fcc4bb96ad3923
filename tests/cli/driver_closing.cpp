// The closing step of a run: which destination wins, entering and recording
// it, the go-script, just-go, the plain list's answers and the no-match end.
#include "support/cli_env.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

class Closing : public ::testing::Test {
  protected:
    void SetUp() override {
        // "lib" exists on disk but is left out of the tree data below; tests that enter it without
        // a match depend on this.
        env_.mkdirs({"a/src", "b/src", "c/src", "lib", "libs", "tools/library", "my dir (1)"});
        env_.writeTreedata({env_.path("a/src"), env_.path("b/src"), env_.path("c/src"),
                            env_.path("libs"), env_.path("tools/library"),
                            env_.path("my dir (1)")});
    }
    std::string cd(const std::string& rel) const { return "cd " + env_.path(rel) + "\n"; }
    // A missing stack file reads as empty, so a test can compare with "" whether or not the run
    // created one.
    std::string stack() const { return env_.exists("stack.tov") ? env_.read("stack.tov") : ""; }
    CliEnv env_;
};

// "librar" is found only inside "library", and a single match needs no list even when it is wild.
TEST_F(Closing, OneWildMatchGoesWithoutAsking) {
    RunResult r = env_.run({"librar"});
    EXPECT_EQ(env_.goScript(), cd("tools/library"));
    EXPECT_EQ(r.out, "-> " + env_.path("tools/library") + "\n");
    EXPECT_NE(stack().find(env_.path("tools/library") + "\n"), std::string::npos);
}

TEST_F(Closing, PerfectMatchesHideWildOnes) {
    // The default data lacks an exact "lib". Here it stands between two names that merely contain
    // it, and only the exact one may be listed.
    env_.writeTreedata({env_.path("libs"), env_.path("lib"), env_.path("tools/library")});
    RunResult r = env_.run({"-od", "lib"});
    EXPECT_EQ(r.out, env_.path("lib") + "\n");
}

TEST_F(Closing, DumpModeListsSortedAndGoesNowhere) {
    RunResult r = env_.run({"-od", "src"});
    EXPECT_EQ(r.out,
              env_.path("a/src") + "\n" + env_.path("b/src") + "\n" + env_.path("c/src") + "\n");
    EXPECT_EQ(env_.goScript(), "\n");
    EXPECT_EQ(stack(), "");
    // A single match would normally be entered at once; in dump mode it is still only printed, and
    // nothing is recorded.
    r = env_.run({"-od", "libr"});
    EXPECT_EQ(r.out, env_.path("tools/library") + "\n");
    EXPECT_EQ(env_.goScript(), "\n");
    EXPECT_EQ(stack(), "");
    r = env_.run({"-od", "nothing"});
    EXPECT_EQ(r.out, "");
}

// Standard output carries the explanation, while the go-script holds a bare line feed, so a shell
// that sources it stays where it is.
TEST_F(Closing, NoMatchTellsTheUser) {
    RunResult r = env_.run({"nothing"});
    EXPECT_EQ(r.out, "Tov: No directory found matching nothing\n"
                     "Tov: Perhaps you need to rescan the disk or path is banned.\n");
    EXPECT_EQ(env_.goScript(), "\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Closing, ExistingDirectoryWithoutMatchIsEntered) {
    // No stored line ends in "lib" itself, so the destination comes from the typed path, relative
    // to the working directory, and is recorded in absolute form.
    env_.run({"./lib"});
    EXPECT_EQ(env_.goScript(), cd("lib"));
    EXPECT_NE(stack().find(env_.path("lib") + "\n"), std::string::npos);
}

TEST_F(Closing, DirectChangeSkipsTheSearch) {
    RunResult r = env_.run({"-c", "lib"});
    EXPECT_EQ(env_.goScript(), cd("lib"));
    // The arrow repeats the argument as typed, although the go-script gets the absolute path.
    EXPECT_EQ(r.out, "-> lib\n");
    r = env_.run({"-c", "-od", "lib"});
    EXPECT_EQ(r.out, "lib\n");
    // The previous run left a cd line in the script, so this also shows that a run without a
    // destination overwrites it.
    EXPECT_EQ(env_.goScript(), "\n");
}

TEST_F(Closing, QuotesTheDestination) {
    env_.run({"my dir"});
    // The blank and both parentheses are special to the shell and each needs its own backslash.
    EXPECT_EQ(env_.goScript(), "cd " + env_.path("my\\ dir\\ \\(1\\)") + "\n");
}

TEST_F(Closing, ShellLineFollowsShell) {
    env_.env["SHELL"] = "/bin/bash";
    env_.run({"librar"});
    EXPECT_EQ(env_.goScript(), "#!/bin/bash\n" + cd("tools/library"));
    // A line feed in SHELL would end the "#!" line early and make the rest a command of the
    // script, so the whole line is left out.
    env_.env["SHELL"] = "/bin/sh\nrm -rf x";
    env_.run({"librar"});
    EXPECT_EQ(env_.goScript(), cd("tools/library"));
}

// Just-go walks the sorted matches from the current directory onwards.
struct JustGoCase {
    const char* name;
    const char* cwd;
    const char* to;
};

class JustGo : public Closing, public ::testing::WithParamInterface<JustGoCase> {};

// The third argument of run is the working directory, which decides where the walk through the
// matches begins.
TEST_P(JustGo, TakesTheNextMatch) {
    RunResult r = env_.run({"-j", "src"}, "", GetParam().cwd);
    EXPECT_EQ(env_.goScript(), cd(GetParam().to));
    EXPECT_EQ(r.out, env_.path(GetParam().to) + "\n") << "the quoted destination, no arrow";
}

// The matches sort as a, b, c. From b the next is c, from c the walk wraps round to a, and from
// lib, which is no match, it also ends at a.
INSTANTIATE_TEST_SUITE_P(Table, JustGo,
                         ::testing::Values(JustGoCase{"Middle", "b/src", "c/src"},
                                           JustGoCase{"Last", "c/src", "a/src"},
                                           JustGoCase{"Elsewhere", "lib", "a/src"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The plain list: numbered entries in sorted order, the answer read as a number.
struct AnswerCase {
    const char* name;
    const char* input;
    const char* to; // null: no destination
};

class PlainList : public Closing, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PlainList, TakesTheAnswer) {
    RunResult r = env_.run({"-o", "src"}, GetParam().input);
    EXPECT_NE(r.out.find("1  " + env_.path("a/src") + "\n2  " + env_.path("b/src") + "\n3  " +
                         env_.path("c/src") + "\n"),
              std::string::npos)
        << r.out;
    // Without a destination the script must hold just a line feed, the same result for an abort, a
    // number out of range and end of input.
    EXPECT_EQ(env_.goScript(), GetParam().to ? cd(GetParam().to) : "\n");
    EXPECT_EQ(r.err, "");
}

// " 3x" shows that leading blanks and text after the digits are ignored, so it chooses entry 3; 4
// is one past the end.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainList,
    ::testing::Values(AnswerCase{"Second", "2\n", "b/src"}, AnswerCase{"Third", " 3x\n", "c/src"},
                      AnswerCase{"Abort", "\n", nullptr}, AnswerCase{"OutOfRange", "4\n", nullptr},
                      AnswerCase{"Negative", "-1\n", nullptr}, AnswerCase{"NoInput", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// With a home directory set, paths keep their drive prefix in the tree-data
// file; every way to a destination enters it through the same mapping, and
// the stored lines stay.
TEST_F(Closing, DrivePrefixedPathsAreEntered) {
    std::string data = "c:" + env_.path("a");
    env_.writeTreedata({data, data + "/src"});
    // One run finds the directory by searching, the other is given the prefixed path directly.
    const std::vector<std::vector<std::string>> runs = {{"src"}, {"-c", data + "/src"}};
    // The go-script is deleted before each run, so the second check cannot pass on what the first
    // run wrote.
    for (const auto& args : runs) {
        ::unlink(env_.path("tov.go").c_str());
        RunResult r = env_.run(args);
        EXPECT_EQ(env_.goScript(), cd("a/src")) << args[0] << ": " << r.out << r.err;
        EXPECT_EQ(r.status, 0) << args[0];
    }
    EXPECT_EQ(env_.read("treedata.tov"), data + "\n" + data + "/src\n");
}

TEST_F(Closing, FailedChangeCleansTheTreedata) {
    env_.mkdirs({"gone/deeper"});
    env_.writeTreedata({env_.path("gone"), env_.path("gone/deeper"), env_.path("lib")});
    // A second data file with the same dead path shows that cleaning touches only the main tree
    // data.
    env_.write("extra.tov", env_.path("gone") + "\n");
    ::rmdir(env_.path("gone/deeper").c_str());
    ::rmdir(env_.path("gone").c_str());

    RunResult r = env_.run({"-k", "-od", "gone"});
    // With -k the failed change is reported on both streams, but the dead lines stay in the file.
    r = env_.run({"-k", "gone"});
    EXPECT_NE(r.out.find("Tov: Cannot change to " + env_.path("gone") + "\n"), std::string::npos);
    EXPECT_NE(r.err.find("Unable to change to directory " + env_.path("gone")), std::string::npos);
    EXPECT_NE(env_.read("treedata.tov").find("/gone/deeper"), std::string::npos);

    // Without -k the same failure removes "gone" and also "gone/deeper" below it, leaving only the
    // line for lib.
    r = env_.run({"gone"});
    EXPECT_EQ(env_.goScript(), "\n");
    EXPECT_EQ(env_.read("treedata.tov"), env_.path("lib") + "\n");
    EXPECT_EQ(env_.read("extra.tov"), env_.path("gone") + "\n");
}

TEST_F(Closing, RecordsTheCanonicalDirectory) {
    // "link" is another name for "tools": the arrow shows the stored path, while the go-script and
    // the stack get the path with the link resolved.
    ASSERT_EQ(::symlink(env_.path("tools").c_str(), env_.path("link").c_str()), 0);
    env_.writeTreedata({env_.path("link/library")});
    RunResult r = env_.run({"library"});
    EXPECT_EQ(r.out, "-> " + env_.path("link/library") + "\n");
    EXPECT_EQ(env_.goScript(), cd("tools/library"));
    EXPECT_NE(stack().find(env_.path("tools/library") + "\n"), std::string::npos);
}

TEST_F(Closing, NoArgumentsGoesHome) {
    // The run starts in lib, so the home directory cannot be mistaken for the place it started
    // from.
    RunResult r = env_.run({}, "", "lib");
    EXPECT_EQ(env_.goScript(), "cd " + env_.home() + "\n");
}

TEST_F(Closing, ScanWithoutArgumentGoesNowhere) {
    // The search list is empty here too, but -s counts as work done, so the run does not go home
    // as it would without arguments.
    env_.run({"-s"}, "", "lib");
    EXPECT_EQ(env_.goScript(), "\n");
    EXPECT_NE(env_.read("treedata.tov").find(env_.path("my dir (1)")), std::string::npos);
}

TEST_F(Closing, MissingTreedataIsScannedFirst) {
    ::unlink(env_.path("treedata.tov").c_str());
    // With the file gone, the match can come only from a scan made within this same run.
    env_.run({"librar"});
    EXPECT_EQ(env_.goScript(), cd("tools/library"));
    EXPECT_TRUE(env_.exists("treedata.tov"));
}

TEST_F(Closing, StackMoveWinsOverTheSearch) {
    env_.write("stack.tov", "1 1\n" + env_.path("a/src") + "\n" + env_.path("b/src") + "\n");
    // Both arguments could give a destination: "-" leads to a/src and "lib" has matches of its
    // own. The stack move is taken.
    RunResult r = env_.run({"-", "lib"});
    EXPECT_EQ(env_.goScript(), cd("a/src"));
    EXPECT_EQ(r.out, "-> " + env_.path("a/src") + "\n");
}

TEST_F(Closing, EmptyStackLeavesTheRunToTheSearch) {
    // No stack file exists, so "-" yields nothing and the run ends as one without arguments does,
    // in the home directory.
    env_.run({"-"}, "", "lib");
    EXPECT_EQ(env_.goScript(), "cd " + env_.home() + "\n");
}

TEST_F(Closing, StackMovesAccumulate) {
    std::string s = "0 0\n";
    for (const char* d : {"a/src", "b/src", "c/src", "lib"}) s += env_.path(d) + "\n";
    env_.write("stack.tov", s);
    // The moves add up to -3 + 2 = -1 before one is made; the "x" after the digits is ignored.
    env_.run({"-3", "+2x"});
    std::string after = env_.goScript();
    // The file is restored because the first run may have changed it; both runs must start from
    // the same position.
    env_.write("stack.tov", s);
    env_.run({"-"});
    EXPECT_EQ(after, env_.goScript()) << "back 3 then forward 2 is back 1";
}

// A destination that a path buffer would cut is never replaced by the cut form.
TEST_F(Closing, TooLongTypedDirectoryGoesNowhere) {
    // The first 1023 characters name a directory of their own.
    std::string cut = env_.path("d");
    while (cut.size() < 1023) {
        // One character is kept for the '/', and names stop at 200 so that each stays below the
        // usual file system limit of 255 bytes.
        std::size_t room = 1023 - cut.size() - 1;
        cut += "/" + std::string(std::min<std::size_t>(room, 200), 'd');
    }
    ASSERT_EQ(cut.size(), 1023u);
    // Creating the deep path also creates the directory named by the cut form, so entering the
    // wrong one would succeed and show up in the go-script.
    std::string deep = cut + "/below";
    tovtest::makeDirs(deep);
    // The path is tried with -c and as a plain argument, since both ways must refuse it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-c", deep}, std::vector<std::string>{deep}}) {
        RunResult r = env_.run(args);
        EXPECT_EQ(env_.goScript(), "\n");
        EXPECT_NE(r.err.find("Path too long"), std::string::npos) << r.err;
        EXPECT_EQ(stack(), "");
    }
}

// The stack file holds one path per line: a name with a line feed stays off it.
TEST_F(Closing, LineFeedNamesAreNotRecorded) {
    env_.mkdirs({"two\nlines"});
    env_.run({"-c", env_.path("two\nlines")});
    // The line feed is put in single quotes because the shell drops a backslash followed by a line
    // feed, which would change the name.
    EXPECT_EQ(env_.goScript(), "cd " + env_.path("two'\n'lines") + "\n");
    EXPECT_EQ(stack(), "");
}

TEST_F(Closing, TooLongGoScriptPlaceIsRefused) {
    // The place is 1021 characters long, and "/tov.go" brings it to 1028, so only the complete
    // script path is over the limit of 1023.
    std::string place = env_.path("g") + "/" + std::string(1020 - env_.path("g").size(), 'g');
    RunResult r = env_.run({"-G", place, "libr"});
    EXPECT_NE(r.err.find("Tov: error: Path too long: " + place + "/tov.go\n"), std::string::npos)
        << r.err;
    // Refusing the place does not end the run: the script is still written where the other tests
    // find it.
    EXPECT_EQ(env_.goScript(), cd("tools/library"));
}

} // namespace
