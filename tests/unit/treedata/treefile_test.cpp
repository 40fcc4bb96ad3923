// Reading and rewriting tree-data files, removing a directory from a list,
// appending the current directory.
#include "common/nameset.h"
#include "support/cli_env.h"
#include "treedata/treefile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using tovtest::readFile;
using tovtest::TempDir;
using tovtest::writeFile;

namespace {

// Copies the names in list order, so comparing the result checks the order as well as the content.
std::vector<std::string> toVector(const nameset* list) {
    std::vector<std::string> v;
    for (unsigned long i = 0; i < getSizeOfNamesetArray(list); ++i)
        v.emplace_back(elementAtNamesetArray(i, list));
    return v;
}

// Builds a list in the given order; the tests release it with freeNameset(list, 1).
namesetPtr listOf(const std::vector<std::string>& items) {
    namesetPtr list = namesetNew();
    for (const auto& s : items) addToNamesetArray(textNew(s.c_str()), list.get());
    return list;
}

// Runs body with the working directory set to dir, then restores it.
template <typename F> void inDir(const std::string& dir, F body) {
    char saved[4096];
    // A failed assertion leaves this helper alone, not the calling test. The same holds for one
    // inside body, so the change back below still runs.
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    body();
    ASSERT_EQ(::chdir(saved), 0);
}

// Resolves symbolic links, because the working directory is reported without them and a temporary
// directory may lie behind one. If resolving fails, the path is returned unchanged.
std::string realDir(const std::string& p) {
    char buf[4096];
    return ::realpath(p.c_str(), buf) ? buf : p;
}

} // namespace

// A backslash in a line is a character of a name: "..\..\etc" stays one
// component.
TEST(ReadTreefile, NormalisesLinesAndSkipsEmptyOnes) {
    TempDir tmp;
    std::string file = tmp.path() + "/t.tov";
    // Covers one rule per line: a trailing slash goes, an empty line is skipped, the drive letter
    // becomes lower case, "/./" collapses and the carriage return is dropped. The last line has no
    // line end and must still be read.
    writeFile(file, "/a/b/\n\nC:/x\n/a/./c\r\n/s/..\\..\\etc\\\n/last");
    namesetPtr list = namesetNew();
    EXPECT_EQ(read_treefile(file.c_str(), list.get(), 0), 0);
    EXPECT_EQ(toVector(list.get()),
              (std::vector<std::string>{"/a/b", "c:/x", "/a/c", "/s/..\\..\\etc\\", "/last"}));
    freeNameset(list, 1);
}

TEST(ReadTreefile, ReportsTheMarkKindAndMissingFiles) {
    TempDir tmp;
    std::string file = tmp.path() + "/t.tov";
    writeFile(file, "\xEF\xBB\xBF/x\n");
    namesetPtr list = namesetNew();
    // The result tells which mark the file began with: 3 for the UTF-8 one here, 0 for none in the
    // test above. The mark must not end up in the first name, or "/x" would not compare equal.
    EXPECT_EQ(read_treefile(file.c_str(), list.get(), 0), 3);
    EXPECT_EQ(toVector(list.get()), (std::vector<std::string>{"/x"}));
    // A file that cannot be read gives -1 and leaves the list as it was, still holding the one
    // entry from the previous read.
    EXPECT_EQ(read_treefile((tmp.path() + "/missing").c_str(), list.get(), 1), -1);
    EXPECT_EQ(getSizeOfNamesetArray(list.get()), 1u);
    freeNameset(list, 1);
}

// The order of after matters too: the surviving entries must keep their relative order.
struct RmDirCase {
    const char* name;
    const char* dir;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

class RmDirFromList : public testing::TestWithParam<RmDirCase> {};

TEST_P(RmDirFromList, RemovesTheDirectoryAndEverythingBelowIt) {
    const RmDirCase& c = GetParam();
    namesetPtr list = listOf(c.before);
    rmDirFromList(c.dir, list.get());
    EXPECT_EQ(toVector(list.get()), c.after);
    freeNameset(list, 1);
}

// An entry goes if it equals the directory or continues it with a slash. So for "/a/b" the entry
// "/a/b/c" goes but "/a/bc" stays, although both start with the same characters; a plain prefix
// comparison would take both. "/a//b/" must be brought to the form "/a/b" first, or it would match
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RmDirFromList,
    testing::Values(
        // Directories that differ only in case are different directories.
        RmDirCase{"ExactlyThatDirectory",
                  "/home/me",
                  {"/home/me", "/home/me/src", "/home/mine", "/HOME/ME/doc", "/home/Me"},
                  {"/home/mine", "/HOME/ME/doc", "/home/Me"}},
        // Wildcard characters stand for themselves: a stale "[old]" must not
        // take "/home/u/o" and its subtree with it.
        RmDirCase{"BracketsAreLiteral",
                  "/home/u/[old]",
                  {"/home/u/o", "/home/u/o/x", "/home/u/l", "/home/u/[old]", "/home/u/[old]/y"},
                  {"/home/u/o", "/home/u/o/x", "/home/u/l"}},
        RmDirCase{"StarIsLiteral", "/a/*", {"/a/b", "/a/*", "/a/*/c", "/a/*x"}, {"/a/b", "/a/*x"}},
        RmDirCase{"DirIsNormalisedFirst", "/a//b/", {"/a/b", "/a/bc", "/a/b/c"}, {"/a/bc"}},
        RmDirCase{"NothingMatches", "/z", {"/a", "/b"}, {"/a", "/b"}}),
    [](const testing::TestParamInfo<RmDirCase>& info) { return std::string(info.param.name); });

TEST(CleanTreeFile, RewritesWithoutMarkAndWithLfLineEnds) {
    TempDir tmp;
    std::string file = tmp.path() + "/t.tov";
    writeFile(file, "\xEF\xBB\xBF/a\r\n/a/gone\r\n/a/gone/x\r\n\r\n/b\r\n");
    // The lines go only because /a/gone does not exist on the machine running the test. Its parent
    // /a stays, and the empty line disappears as a side effect of reading and rewriting the list.
    cleanTreeFile(file.c_str(), "/a/gone");
    EXPECT_EQ(readFile(file), "/a\n/b\n");
}

// Only a directory that really no longer exists goes: one that is merely out
// of reach keeps its lines.
TEST(CleanTreeFile, ExistingDirectoryKeepsItsLines) {
    TempDir tmp;
    std::string file = tmp.path() + "/t.tov";
    std::string dir = tmp.path() + "/here";
    tovtest::makeDirs(dir);
    writeFile(file, dir + "\n" + dir + "/x\n");
    cleanTreeFile(file.c_str(), dir.c_str());
    EXPECT_EQ(readFile(file), dir + "\n" + dir + "/x\n");
    EXPECT_EQ(pathIsGone(dir.c_str()), 0);
    writeFile(tmp.path() + "/plain", "x");
    // A plain file at the path counts as gone, because no directory is there any more. A path
    // below a plain file does too, although the system reports that case as ENOTDIR rather than
    // ENOENT.
    EXPECT_EQ(pathIsGone((tmp.path() + "/plain").c_str()), 1);
    EXPECT_EQ(pathIsGone((tmp.path() + "/plain/below").c_str()), 1);
    EXPECT_EQ(pathIsGone((tmp.path() + "/missing").c_str()), 1);
}

TEST(CleanTreeFile, MissingFileIsLeftAlone) {
    TempDir tmp;
    std::string file = tmp.path() + "/none.tov";
    testing::internal::CaptureStderr();
    cleanTreeFile(file.c_str(), "/a");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to read file"), std::string::npos) << err;
    struct stat st;
    // Cleaning must not create the file: an empty one left here would look like a valid list
    // without entries.
    EXPECT_NE(::lstat(file.c_str(), &st), 0);
}

TEST(WriteList, ReplacesThroughALinkAndKeepsPermissions) {
    TempDir tmp;
    std::string real = tmp.path() + "/real.tov";
    std::string link = tmp.path() + "/link.tov";
    writeFile(real, "old\n");
    ::chmod(real.c_str(), 0640);
    // The target is relative to the link's directory, so writing has to resolve it from there and
    // not from the working directory.
    ASSERT_EQ(::symlink("real.tov", link.c_str()), 0);
    namesetPtr list = listOf({"/x", "/y"});
    writeList(link.c_str(), list.get());
    freeNameset(list, 1);
    struct stat st;
    // lstat examines the link itself, proving that it was not replaced by a regular file; the stat
    // further down follows it to check the mode of the target.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(real), "/x\n/y\n");
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A temporary file that nobody holds is what a killed run left behind; one
// that is held belongs to a run still writing.
TEST(WriteList, RemovesTemporaryFilesOfKilledRunsOnly) {
    TempDir tmp;
    std::string file = tmp.path() + "/t.tov";
    // A leftover is recognised by a dot, the full name of the target file, ".tov-tmp-" and a
    // suffix. The name of the target matters: the file belonging to .other.tov has to survive a
    // write to t.tov.
    std::string orphan = tmp.path() + "/.t.tov.tov-tmp-AbC123";
    std::string busy = tmp.path() + "/.t.tov.tov-tmp-XyZ789";
    std::string other = tmp.path() + "/.other.tov.tov-tmp-AbC123";
    // Files of the user's that merely look like a temporary file.
    std::string backup = tmp.path() + "/.t.tov.backup";
    std::string older = tmp.path() + "/.t.tov.AbC123";
    for (const auto& p : {orphan, busy, other, backup, older}) writeFile(p, "partial");
    int held = ::open(busy.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // An flock lock belongs to the open file description, so it also blocks an attempt made
    // through a second open in this same process. That lets the test play the part of another
    // running program.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    namesetPtr list = listOf({"/x"});
    // Has to run while the descriptor is still open, since closing it releases the lock and would
    // turn the busy file into an orphan.
    writeList(file.c_str(), list.get());
    freeNameset(list, 1);
    ::close(held);
    struct stat st;
    EXPECT_NE(::lstat(orphan.c_str(), &st), 0);
    EXPECT_EQ(::lstat(busy.c_str(), &st), 0);
    EXPECT_EQ(::lstat(other.c_str(), &st), 0);
    EXPECT_EQ(::lstat(backup.c_str(), &st), 0);
    EXPECT_EQ(::lstat(older.c_str(), &st), 0);
    EXPECT_EQ(readFile(file), "/x\n");
}

TEST(WriteList, EmptyListGivesEmptyFile) {
    TempDir tmp;
    std::string file = tmp.path() + "/t.tov";
    writeFile(file, "/a\n");
    namesetPtr list = namesetNew();
    writeList(file.c_str(), list.get());
    // The old "/a" must be gone and no lone line end may remain; an empty list is written out, not
    // treated as nothing to do.
    EXPECT_EQ(readFile(file), "");
    freeNameset(list, 1);
}

TEST(WriteList, UnwritableDirectoryReportsAndCreatesNothing) {
    TempDir tmp;
    // The parent directories do not exist, so no file can be created there; the error has to name
    // the requested file.
    std::string file = tmp.path() + "/no/such/dir/t.tov";
    namesetPtr list = listOf({"/x"});
    testing::internal::CaptureStderr();
    writeList(file.c_str(), list.get());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to write file " + file), std::string::npos) << err;
    freeNameset(list, 1);
}

// With parents set to 1, the directories above the current one are appended as well.
struct AddCase {
    const char* name;
    const char* sub; // below the temporary directory, "" for itself
    int parents;
};

class AddCurPath : public testing::TestWithParam<AddCase> {};

TEST_P(AddCurPath, AppendsTheDirectoryAndWithParentsEachParent) {
    TempDir tmp;
    // The base is resolved up front because the expected lines are compared with what the program
    // derives from its working directory.
    std::string base = realDir(tmp.path());
    std::string dir = base + (*GetParam().sub ? std::string("/") + GetParam().sub : "");
    tovtest::makeDirs(dir);
    std::string file = base + "/t.tov";
    // The existing line shows that entries are appended and that the earlier content is kept.
    writeFile(file, "/first\n");
    testing::internal::CaptureStdout();
    inDir(dir, [&] { addCurPathToFile(file.c_str(), 0, GetParam().parents); });
    std::string out = testing::internal::GetCapturedStdout();

    std::string expected = "/first\n" + dir + "\n";
    std::string msgs = "Tov: " + dir + " added to file " + file + "\n";
    if (GetParam().parents) {
        // Climbs by cutting at the last slash and stops once that slash is the first character, so
        // the root is not expected. From /tmp/t/a/b it adds /tmp/t/a, /tmp/t and /tmp, nearest
        // parent first, with one message for each.
        for (std::string p = dir; p.rfind('/') != 0 && p.rfind('/') != std::string::npos;) {
            p.erase(p.rfind('/'));
            expected += p + "\n";
            msgs += "Tov: " + p + " added to file " + file + "\n";
        }
    }
    EXPECT_EQ(readFile(file), expected);
    EXPECT_EQ(out, msgs);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddCurPath,
                         testing::Values(AddCase{"Single", "a/b", 0}, AddCase{"Parents", "a/b", 1}),
                         [](const testing::TestParamInfo<AddCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(AddCurPath, RootWithParentsWritesOnlyTheRoot) {
    TempDir tmp;
    std::string file = tmp.path() + "/t.tov";
    testing::internal::CaptureStdout();
    // The file does not exist yet, so the call has to create it. The root has no parent, and it
    // must appear once as "/", not as an empty line or twice.
    inDir("/", [&] { addCurPathToFile(file.c_str(), 0, 1); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(file), "/\n");
}

struct DriveCase {
    const char* name;
    const char* in;
    int use_HOME;
    const char* out;
};

class RmDriveLetter : public testing::TestWithParam<DriveCase> {};

TEST_P(RmDriveLetter, CutsBeforeTheFirstSlashOnlyWithoutHome) {
    // The function edits the buffer in place, so the constant input is first copied into a
    // writable one.
    pathbuf p(GetParam().in);
    rmDriveLetter(p.data(), GetParam().use_HOME);
    EXPECT_STREQ(p.c_str(), GetParam().out);
}

// The text before the first slash is cut: "c:/work/src" loses two characters. Without a slash
// there is nowhere to cut, so "c:" stays whole, and in "/a/b" the slash comes first, so nothing
// precedes it.
INSTANTIATE_TEST_SUITE_P(Cases, RmDriveLetter,
                         testing::Values(DriveCase{"Drive", "c:/work/src", 0, "/work/src"},
                                         DriveCase{"Kept", "c:/work/src", 1, "c:/work/src"},
                                         DriveCase{"NoSlash", "c:", 0, "c:"},
                                         DriveCase{"Plain", "/a/b", 0, "/a/b"}),
                         [](const testing::TestParamInfo<DriveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(GetCurPath, GivesTheNormalisedWorkingDirectory) {
    TempDir tmp;
    std::string dir = realDir(tmp.path());
    char buf[TOV_MAXPATH];
    inDir(dir, [&] {
        // Compares pointers, not text: success is signalled by returning the caller's own buffer.
        // The content is checked separately on the next line.
        ASSERT_EQ(getCurPath(buf, sizeof buf, 0), buf);
        EXPECT_EQ(std::string(buf), dir);
    });
}
