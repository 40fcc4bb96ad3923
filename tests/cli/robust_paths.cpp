// Where the run writes and what a scan may replace: relative places are taken
// against the directory the run started in, a scan that could not read the
// whole tree keeps the old file, the go-script only ever names an absolute
// path, and dump mode keeps its output clean.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

std::string realDir(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

class PathsCli : public testing::Test {
  protected:
    void SetUp() override { home = realDir(env.home()); }
    std::string tov() const { return shq(tovBinary()); }
    CliEnv env;
    std::string home;
};

// A chain of directories "d" below top, as deep as the length limit allows.
std::vector<std::string> deepChain(const std::string& top) {
    std::vector<std::string> made{top};
    std::string p = top;
    while (p.size() + 2 < 1023) {
        p += "/d";
        made.push_back(p);
    }
    makeDirs(p);
    return made;
}

} // namespace

// The walk needs no descriptor per level: under a limit of 64 descriptors a
// tree hundreds of levels deep is written whole.
TEST_F(PathsCli, DepthDoesNotNeedDescriptors) {
    std::vector<std::string> chain = deepChain(home + "/deep");
    ASSERT_GT(chain.size(), 400u);
    RunResult r = env.sh("ulimit -n 64 && exec " + tov() + " -S " + shq(home + "/deep"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines(env.read("treedata.tov")), chain);
}

// Under every descriptor limit the scan either writes the whole tree or, when
// it ran out of descriptors, says where and keeps the old file as it was.
TEST_F(PathsCli, ScanThatLosesPartOfTheTreeKeepsTheOldFile) {
    std::vector<std::string> chain = deepChain(home + "/deep");
    env.mkdirs({"deep/side/one", "deep/side/two"});
    std::string old = "/old/one\n/old/two\n";
    int lost = 0, whole = 0;
    for (int limit = 4; limit <= 40; ++limit) {
        env.write("treedata.tov", old);
        RunResult r = env.sh("ulimit -n " + std::to_string(limit) + " && exec " + tov() + " -S " +
                             shq(home + "/deep"));
        std::string now = env.read("treedata.tov");
        if (r.err.find("Too many open files") == std::string::npos) {
            if (now == old) continue; // not even the start could be opened
            EXPECT_EQ(lines(now).size(), chain.size() + 3) << limit << ": " << r.err;
            ++whole;
            continue;
        }
        EXPECT_EQ(now, old) << limit << ": a scan that lost part of the tree replaced the file";
        if (r.err.find("Unable to read directory " + home + "/deep") != std::string::npos) ++lost;
        EXPECT_TRUE(leftoverTemporaries(home).empty()) << limit;
    }
    EXPECT_GT(lost, 0) << "no limit made the walk lose a directory";
    EXPECT_GT(whole, 0);
    // An append scan takes its lines back likewise.
    env.write("treedata.tov", old);
    for (int limit = 4; limit <= 40; ++limit) {
        RunResult r = env.sh("ulimit -n " + std::to_string(limit) + " && exec " + tov() + " -A " +
                             shq(home + "/deep/side"));
        if (r.err.find("Unable to read directory") != std::string::npos)
            EXPECT_EQ(env.read("treedata.tov"), old) << limit;
        else if (env.read("treedata.tov") != old)
            break;
    }
}

// A relative tree-data file for the directory the user stands in, below it,
// or above it: written in that directory, with no temporary file left, and no
// scan of the home directory after it.
TEST_F(PathsCli, RelativeScanTargetsAreWrittenWhereTheyBelong) {
    env.mkdirs({"stick/q/r/s", "stick/p"});
    struct Case {
        std::string cwd, value, file;
    };
    for (const Case& c : {Case{"stick", ".", home + "/stick/rtdata.tov"},
                          Case{"stick", "q/r", home + "/stick/q/r/rtdata.tov"},
                          Case{"stick/p", "..", home + "/stick/rtdata.tov"}}) {
        ::unlink(c.file.c_str());
        RunResult r = env.run({"+S", c.value}, "", c.cwd);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << c.value;
        EXPECT_FALSE(readFile(c.file).empty()) << c.value << " wrote no " << c.file;
        EXPECT_EQ(r.out.find("Building treedata-file " + home + "/stick/rtdata.tov from " + home),
                  std::string::npos)
            << "the home directory was scanned into the stick's file";
        EXPECT_TRUE(leftoverTemporaries(home + "/stick").empty()) << c.value;
        EXPECT_TRUE(leftoverTemporaries(home + "/stick/q/r").empty()) << c.value;
    }
    EXPECT_EQ(lines(readFile(home + "/stick/q/r/rtdata.tov")), (std::vector<std::string>{"", "s"}));
}

// A relative TOVHOME or -G names the files against the start directory,
// also once the run has entered its destination.
TEST_F(PathsCli, RelativeToolDirectoryStaysWhereTheRunStarted) {
    env.mkdirs({"sub", "gdir", "data/target/sub", "data/target/gdir"});
    env.env["TOVHOME"] = "sub";
    RunResult r = env.run({"-S", home + "/data"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(env.read("sub/treedata.tov").find(home + "/data/target\n"), std::string::npos);
    EXPECT_TRUE(leftoverTemporaries(home + "/sub").empty());
    EXPECT_TRUE(leftoverTemporaries(home).empty());

    r = env.run({"target"});
    EXPECT_EQ(env.read("sub/tov.go"), "cd " + home + "/data/target\n") << r.err;
    EXPECT_NE(env.read("sub/stack.tov").find(home + "/data/target\n"), std::string::npos);
    EXPECT_FALSE(env.exists("data/target/sub/tov.go"));
    EXPECT_FALSE(env.exists("data/target/sub/stack.tov"));

    r = env.run({"-G", "gdir", "target"});
    EXPECT_EQ(env.read("gdir/tov.go"), "cd " + home + "/data/target\n") << r.err;
    EXPECT_FALSE(env.exists("data/target/gdir/tov.go"));

    env.env.erase("TOVHOME");
    env.env["TOVSTACKFILE"] = "sub/mystack.tov";
    r = env.run({"-f", home + "/sub/treedata.tov", "target"});
    EXPECT_NE(env.read("sub/mystack.tov").find(home + "/data/target\n"), std::string::npos)
        << r.err;
}

// Dump mode with no tree-data file yet: the first run still scans, and its
// messages go to standard error so that the dump holds only the matches.
TEST_F(PathsCli, DumpModeKeepsTheScanMessagesOutOfTheDump) {
    env.mkdirs({"p1/found", "p2/found"});
    RunResult r = env.run({"-od", "found"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, home + "/p1/found\n" + home + "/p2/found\n");
    EXPECT_NE(r.err.find("Tov: Please wait. Scanning disk."), std::string::npos) << r.err;
    EXPECT_TRUE(env.exists("treedata.tov"));
    // The tree dump likewise.
    ::unlink(env.path("treedata.tov").c_str());
    r = env.run({"-gd", "found"});
    EXPECT_EQ(r.out.find("Tov: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("found"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Tov: Please wait. Scanning disk."), std::string::npos) << r.err;
}

// With a working directory longer than the path limit, a relative
// destination cannot be made absolute: the run says so and goes nowhere,
// instead of writing a relative cd that the shell (with CDPATH) takes
// elsewhere.
TEST_F(PathsCli, GoScriptNeverHoldsARelativePath) {
    std::string deep = home;
    while (deep.size() < 1100) deep += "/" + std::string(100, 'w');
    makeDirs(deep + "/sub");
    env.writeTreedata({home + "/elsewhere"});
    RunResult r = env.run({"sub"}, "", deep);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(env.goScript(), "\n");
    EXPECT_NE(r.err.find("Path is not absolute, not changing to it: sub\n"), std::string::npos)
        << r.err;

    // A stack entry edited by hand into a relative path likewise.
    env.write("stack.tov", "0 0\nrelative/a\nrelative/b\n");
    r = env.run({"-"});
    EXPECT_EQ(env.goScript(), "\n") << r.out << r.err;
}

// A stick's relative file is written by whoever made the stick: a line that
// climbs out of it, or an absolute one, is never offered, neither by the
// search nor by the browser.
TEST_F(PathsCli, RelativeFileNeverLeadsOffTheMedium) {
    env.mkdirs({"stick/ok/secret", "outside/secret"});
    env.write("stick/rtdata.tov", "\nok\nok/secret\n../outside/secret\nok/../../outside/secret\n" +
                                      home + "/outside/secret\n");
    RunResult r = env.run({"-n", home + "/stick", "-od", "secret"});
    EXPECT_EQ(r.out, home + "/stick/ok/secret\n") << r.err;
    r = env.run({"-n", home + "/stick", "secret"});
    EXPECT_EQ(env.goScript(), "cd " + home + "/stick/ok/secret\n") << r.err;
    r = env.run({"-n", home + "/stick", "-gd"});
    EXPECT_EQ(r.out.find("outside"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".."), std::string::npos) << r.out;
}
