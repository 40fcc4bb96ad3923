// A directory the search cannot enter leaves the main tree-data file only
// when it really no longer exists.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovtest;

namespace {

// Resolves symbolic links with realpath and returns p unchanged when that fails. Either way the
// result is a std::string copy, so nothing points into buf after the return.
std::string realDir(const std::string& p) {
    char buf[4096];
    return ::realpath(p.c_str(), buf) ? buf : p;
}

class StaleCli : public testing::Test {
  protected:
    void SetUp() override { home = realDir(env.home()); }
    CliEnv env;
    std::string home;
};

} // namespace

TEST_F(StaleCli, MissingDirectoryIsRemovedWithEverythingBelowIt) {
    // Nothing creates gone, so both entries under it are dead. The search word names only
    // gone/target, yet gone/target/below has to leave the file with it.
    env.writeTreedata({home + "/keep", home + "/gone/target", home + "/gone/target/below"});
    RunResult r = env.run({"target"});
    EXPECT_NE(r.out.find("Cannot change to " + home + "/gone/target"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(env.read("treedata.tov"), home + "/keep\n");
}

TEST_F(StaleCli, PathThatIsNowAFileIsRemoved) {
    // The path still exists here, but as a regular file, so a check for mere existence would
    // wrongly keep the entry.
    env.write("target", "x");
    env.writeTreedata({home + "/keep", home + "/target"});
    env.run({"target"});
    EXPECT_EQ(env.read("treedata.tov"), home + "/keep\n");
}

TEST_F(StaleCli, DirectoryWithoutPermissionIsKept) {
    if (::geteuid() != 0 || !haveCommand("setpriv"))
        GTEST_SKIP() << "needs root to switch to an unprivileged user (root enters anything)";
    ::chmod(env.root().c_str(), 0755);
    ::chmod(home.c_str(), 0777);
    env.mkdirs({"locked/target"});
    ::chmod(env.path("locked").c_str(), 0700);
    std::string content = home + "/locked/target\n";
    // The file is opened to all for writing, as is home, so unchanged content shows that the entry
    // was kept on purpose and not because the unprivileged user could not rewrite it.
    env.write("treedata.tov", content);
    ::chmod(env.path("treedata.tov").c_str(), 0666);
    RunResult r = env.sh("setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                         shq(tovBinary()) + " target");
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(env.read("treedata.tov"), content);
}

// Directories whose names differ only in letter case are different
// directories: cleaning up after a deleted one leaves the other alone, and a
// search offers both.
TEST_F(StaleCli, CaseDistinctDirectoriesAreKeptApart) {
    env.mkdirs({"a/data/deep", "a/GONE", "a/gone"});
    // a/Data is listed but never created. Were case ignored in the cleanup, removing it would also
    // take a/data and a/data/deep.
    env.writeTreedata(
        {home + "/a/Data", home + "/a/data", home + "/a/data/deep", home + "/a/gone"});
    env.write("extra.tov", home + "/a/GONE\n");
    RunResult r = env.run({"+i", "Data"});
    EXPECT_NE(r.out.find("Cannot change to " + home + "/a/Data"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(env.read("treedata.tov"),
              home + "/a/data\n" + home + "/a/data/deep\n" + home + "/a/gone\n");
    // One spelling comes from each file, and neither may hide the other as a duplicate.
    r = env.run({"-od", "gone"});
    EXPECT_EQ(r.out, home + "/a/GONE\n" + home + "/a/gone\n") << r.err;
}
