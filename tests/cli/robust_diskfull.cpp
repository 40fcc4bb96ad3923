// A full disk during every kind of write, simulated by a file-size limit
// (SIGXFSZ ignored, so that writes past the limit fail with EFBIG as they
// would with ENOSPC): the previous file stays exactly as it was, the failure
// is reported, no success is claimed and no temporary file is left behind.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

// Runs the tool with a file-size limit of `blocks` 512-byte blocks.
RunResult runLimited(const CliEnv& env, int blocks, const std::vector<std::string>& args,
                     const std::string& cwd = "") {
    std::string cmd =
        "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec " + shq(tovBinary());
    for (const auto& a : args) cmd += " " + shq(a);
    return env.sh(cmd, "", cwd, 60);
}

// n lines of about width characters, each a path below HOME.
std::string manyLines(const CliEnv& env, const std::string& stem, int n, int width) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        std::string line = env.path(stem + std::to_string(i) + "_");
        line.resize(std::max<std::size_t>(line.size(), static_cast<std::size_t>(width)), 'p');
        s += line + "\n";
    }
    return s;
}

// Grows content with whole lines "zzN <dir>" up to exactly size bytes.
std::string aliasLinesOfSize(std::size_t size) {
    std::string s;
    for (int i = 0; s.size() + 40 < size; ++i) s += "zz" + std::to_string(i) + " /nowhere/x\n";
    std::string last = "pad /";
    while (s.size() + last.size() + 1 < size) last += 'q';
    return s + last + "\n";
}

struct DiskFullCase {
    const char* name;
    int blocks;                                      // the file-size limit
    void (*setup)(const CliEnv&);                    // files and directories before the run
    std::vector<std::string> (*args)(const CliEnv&); // the command line
    const char* cwd;                                 // relative to HOME
    const char* guarded;                             // the file that must stay whole
    const char* success;                             // output that would claim success
};

void PrintTo(const DiskFullCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {
  protected:
    CliEnv env;
};

TEST_P(DiskFull, PreviousFileStaysWholeAndFailureIsReported) {
    const DiskFullCase& c = GetParam();
    env.mkdirs({"proj/src"});
    c.setup(env);
    const std::string guarded = env.path(c.guarded);
    const std::string before = readFile(guarded);
    ASSERT_FALSE(before.empty());

    RunResult r = runLimited(env, c.blocks, c.args(env), c.cwd);
    ASSERT_FALSE(r.timedOut);
    // A file that could not be written fails the run, unless the run still
    // reached its destination (the stack is only a record of it).
    EXPECT_EQ(r.status, std::string(c.guarded) == "stack.tov" ? 0 : 1) << r.err;
    EXPECT_EQ(readFile(guarded), before) << c.guarded << " changed although it was not written";
    EXPECT_NE(r.err.find("Unable to write file " + guarded), std::string::npos) << r.err;
    if (*c.success) {
        EXPECT_EQ(r.out.find(c.success), std::string::npos) << r.out;
    }
    EXPECT_EQ(tovtest::leftoverTemporaries(env.home()), std::vector<std::string>{});
    EXPECT_EQ(tovtest::leftoverTemporaries(env.root()), std::vector<std::string>{});
    EXPECT_EQ(tovtest::leftoverTemporaries(env.path("sub")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DiskFull,
    ::testing::Values(
        // Removing a directory rewrites the tree-data file without it.
        DiskFullCase{"TreedataRewriteAfterRemove", 2,
                     [](const CliEnv& e) {
                         e.mkdirs({"gone"});
                         e.write("treedata.tov", manyLines(e, "d", 40, 80) + e.path("gone") + "\n");
                     },
                     [](const CliEnv& e) {
                         return std::vector<std::string>{"-r", e.path("gone")};
                     },
                     "", "treedata.tov", ""},
        // A destination that no longer exists is dropped from the file.
        DiskFullCase{"TreedataRewriteAfterStalePath", 2,
                     [](const CliEnv& e) {
                         e.write("treedata.tov",
                                 manyLines(e, "d", 40, 80) + e.path("stalename") + "\n");
                     },
                     [](const CliEnv&) { return std::vector<std::string>{"stalename"}; }, "",
                     "treedata.tov", ""},
        // A scan replaces the whole file.
        DiskFullCase{"ScanRewrite", 2,
                     [](const CliEnv& e) {
                         for (int i = 0; i < 40; ++i)
                             e.mkdirs({"scanned_directory_with_a_long_name_" + std::to_string(i)});
                         e.write("treedata.tov", "/old/one\n/old/two\n");
                     },
                     [](const CliEnv&) { return std::vector<std::string>{"-s"}; }, "",
                     "treedata.tov", ""},
        // "-A" appends a scan to the tree-data file: all of it or nothing.
        DiskFullCase{"ScanAppend", 2,
                     [](const CliEnv& e) {
                         for (int i = 0; i < 40; ++i)
                             e.mkdirs(
                                 {"sub/scanned_directory_with_a_long_name_" + std::to_string(i)});
                         e.write("treedata.tov", aliasLinesOfSize(1000));
                     },
                     [](const CliEnv& e) {
                         return std::vector<std::string>{"-A", e.path("sub")};
                     },
                     "", "treedata.tov", ""},
        // "+S" rewrites a relative tree-data file.
        DiskFullCase{"RelativeScanRewrite", 2,
                     [](const CliEnv& e) {
                         for (int i = 0; i < 40; ++i)
                             e.mkdirs(
                                 {"sub/scanned_directory_with_a_long_name_" + std::to_string(i)});
                         e.write("sub/rtdata.tov", "\nold\n");
                     },
                     [](const CliEnv& e) {
                         return std::vector<std::string>{"+S", e.path("sub")};
                     },
                     "", "sub/rtdata.tov", ""},
        // The stack file is rewritten after a change of directory.
        DiskFullCase{"StackRewrite", 2,
                     [](const CliEnv& e) {
                         e.writeTreedata({e.path("proj/src")});
                         e.write("stack.tov", "9 9\n" + manyLines(e, "s", 10, 150));
                     },
                     [](const CliEnv&) { return std::vector<std::string>{"src"}; }, "", "stack.tov",
                     ""},
        // "-l" appends one line to the alias file.
        DiskFullCase{"AliasAppend", 2,
                     [](const CliEnv& e) { e.write("alias.tov", aliasLinesOfSize(1000)); },
                     [](const CliEnv&) {
                         return std::vector<std::string>{"-l", "myalias"};
                     },
                     "proj/src", "alias.tov", "added to aliasfile"},
        // "-a" appends the current directory to the tree-data file.
        DiskFullCase{"TreedataAppend", 2,
                     [](const CliEnv& e) { e.write("treedata.tov", aliasLinesOfSize(1000)); },
                     [](const CliEnv&) { return std::vector<std::string>{"-a"}; }, "proj/src",
                     "treedata.tov", "added to file"},
        // "-m" makes a directory and appends it.
        DiskFullCase{"MakeDirAppend", 2,
                     [](const CliEnv& e) { e.write("treedata.tov", aliasLinesOfSize(1000)); },
                     [](const CliEnv& e) {
                         return std::vector<std::string>{"-m", e.path("proj/newdir")};
                     },
                     "", "treedata.tov", "added to file"},
        // "-b" appends the current directory to the ban file.
        DiskFullCase{"BanAppend", 2,
                     [](const CliEnv& e) { e.write("ban.tov", aliasLinesOfSize(1000)); },
                     [](const CliEnv&) { return std::vector<std::string>{"-b"}; }, "proj/src",
                     "ban.tov", "added to file"}),
    [](const auto& info) { return std::string(info.param.name); });

// The go-script cannot be written: the failure is reported, the old
// go-script stays whole, and a shell that goes through the tool's shell
// function stays where it is (the function never reads a go-script that the
// run did not write).
TEST(DiskFullGoScript, FailedWriteIsReportedAndTheShellStaysPut) {
    CliEnv env;
    std::string deep = "proj";
    while (deep.size() < 700) deep += "/a_rather_long_directory_name";
    deep += "/target";
    env.mkdirs({deep, "old", "start"});
    env.writeTreedata({env.path(deep)});
    const std::string old = "cd " + env.path("old") + "\n";
    env.write("tov.go", old);

    RunResult r = runLimited(env, 1, {"target"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Unable to write file " + env.path("tov.go")), std::string::npos) << r.err;
    EXPECT_EQ(env.goScript(), old);
    EXPECT_EQ(tovtest::leftoverTemporaries(env.home()), std::vector<std::string>{});

    const std::string function = std::string(TOV_SOURCE_DIR) + "/shell/tov.sh";
    if (!haveCommand("bash") || ::access(function.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs bash and shell/tov.sh";
    std::string bin = tovBinary();
    env.env["PATH"] = bin.substr(0, bin.rfind('/')) + ":" + env.env["PATH"];
    RunResult s =
        env.exec({"/bin/sh", "-c",
                  "exec bash --noprofile --norc -c '. \"$0\"; cd start; trap \"\" XFSZ; "
                  "ulimit -S -f 0; tov target >/dev/null 2>&1; ulimit -S -f unlimited; pwd -P' " +
                      shq(function)});
    EXPECT_EQ(s.out, env.path("start") + "\n") << s.err;
}

// After a failed write the next run with room works on the whole old file.
TEST(DiskFullRecovery, NextRunUsesTheWholeOldFile) {
    CliEnv env;
    env.mkdirs({"proj/src", "gone"});
    env.write("treedata.tov",
              manyLines(env, "d", 40, 80) + env.path("proj/src") + "\n" + env.path("gone") + "\n");
    RunResult r = runLimited(env, 2, {"-r", env.path("gone")});
    ASSERT_EQ(r.status, 1) << r.err; // removed, but the tree-data file not rewritten
    r = env.run({"src"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(env.goScript().find("cd " + env.path("proj/src")), std::string::npos)
        << env.goScript();
}

} // namespace
