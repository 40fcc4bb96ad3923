// The recursive removal and the alias listing, called directly.
#include "support/cli_env.h"
#include "treedata/maint.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using tovtest::makeDirs;
using tovtest::readFile;
using tovtest::TempDir;
using tovtest::writeFile;

namespace {

// Uses lstat, so a symbolic link counts as present even when its target is missing; with stat, a
// dangling link that survived the removal would look gone.
bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

std::string listAliases(const std::string& file) {
    testing::internal::CaptureStdout();
    list_alias_file(file.c_str());
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(RmTree, EmptiesTheDirectoryButKeepsItAndNeverFollowsLinks) {
    TempDir tmp;
    std::string dir = tmp.path() + "/tree";
    std::string outside = tmp.path() + "/outside";
    makeDirs(dir + "/a/b/c");
    makeDirs(outside + "/sub");
    writeFile(dir + "/a/b/f", "x");
    writeFile(dir + "/.hidden", "x");
    writeFile(outside + "/sub/keep", "x");
    ASSERT_EQ(::symlink(outside.c_str(), (dir + "/a/out").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/sub/keep").c_str(), (dir + "/fl").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir + "/dangling").c_str()), 0);
    char before[4096], after[4096];
    // The call must leave the process in the directory it started from, because a shifted one
    // would make later relative paths resolve elsewhere.
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    rmTree(dir.c_str());
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    EXPECT_TRUE(exists(dir));
    for (const char* gone : {"/a", "/.hidden", "/fl", "/dangling"})
        EXPECT_FALSE(exists(dir + gone)) << gone;
    EXPECT_EQ(readFile(outside + "/sub/keep"), "x");
    // A null path is accepted and must simply return; a crash here is the failure.
    rmTree(nullptr);
}

TEST(RmTree, ALinkGivenAsTheTreeIsNotFollowed) {
    TempDir tmp;
    makeDirs(tmp.path() + "/real/x");
    std::string link = tmp.path() + "/link";
    // The relative target resolves against the link's own directory, so the refusal below concerns
    // a link to an existing directory, not a broken one.
    ASSERT_EQ(::symlink("real", link.c_str()), 0);
    testing::internal::CaptureStderr();
    rmTree(link.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(exists(tmp.path() + "/real/x"));
    EXPECT_NE(err.find("Unable to change to directory " + link), std::string::npos) << err;
}

TEST(ListAliasFile, SortsAndSkipsLinesWithoutADirectory) {
    TempDir tmp;
    std::string file = tmp.path() + "/alias.tov";
    // Two lines survive: zz loses the byte order mark, /a its carriage return and aa its leading
    // blanks. A space has to separate name and directory, so bad, bad2 with nothing but blanks
    // after it, the empty line and the tab-joined mm entry yield nothing.
    writeFile(file, "\xEF\xBB\xBFzz /a\r\n   aa   /b c \nbad\nbad2   \n\nmm\t/tab\n");
    // Trailing blanks belong to the directory; a tab is part of the name.
    EXPECT_EQ(listAliases(file), "aa\t/b c \nzz\t/a\n");
}

TEST(ListAliasFile, CutsTheNameAt255Characters) {
    TempDir tmp;
    std::string file = tmp.path() + "/alias.tov";
    // Of the 300 characters 255 are printed and the other 45 dropped; they must not spill into the
    // directory.
    std::string name(300, 'n');
    writeFile(file, name + " /dir\n");
    EXPECT_EQ(listAliases(file), std::string(255, 'n') + "\t/dir\n");
}

TEST(ListAliasFile, MissingFilePrintsNothing) {
    TempDir tmp;
    testing::internal::CaptureStderr();
    EXPECT_EQ(listAliases(tmp.path() + "/none"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
