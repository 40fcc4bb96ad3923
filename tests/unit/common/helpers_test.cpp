/*
 * Checks the shared helpers for path text, directories, atomic replacement and file locks by
 * calling them directly, without running the tool. The path tests are tables of input and expected
 * output, one for each set of normalising rules, followed by checks of what is cut when a buffer
 * is full. The other tests work on real files in a temporary directory of their own, and the lock
 * test adds a second thread to make a lock wait while the file is replaced.
 */
#include "common/Text.h"
#include "common/atomicfile.h"
#include "common/tovdir.h"
#include "common/wfixpath.h"

#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct FixCase {
    const char* in;
    const char* out;
};

class FixPath : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixPath, Normalises) {
    // The path is rewritten in place, so the literal from the table is first copied into a
    // writable buffer.
    char buf[TOV_MAXPATH];
    tov_strncpy(buf, GetParam().in, sizeof buf);
    tov_fixpath(buf, sizeof buf);
    EXPECT_STREQ(buf, GetParam().out) << "input '" << GetParam().in << "'";
}

// The less obvious rules: a drive letter becomes lower case and gets a slash after its colon
// ("c:foo" gives "c:/foo"), except before a lone dot; ".." is never resolved; two leading slashes
// stay but three become one; an empty path becomes "/".
INSTANTIATE_TEST_SUITE_P(
    Table, FixPath,
    ::testing::Values(FixCase{"C:\\Work\\\\src\\", "c:/Work/src"}, FixCase{"/a/./b/", "/a/b"},
                      FixCase{"a/../b", "a/../b"}, FixCase{"//server/share", "/server/share"},
                      FixCase{"", "/"}, FixCase{".", "."}, FixCase{"./a", "./a"},
                      FixCase{"x:", "x:/"}, FixCase{"c:foo", "c:/foo"}, FixCase{"C:.", "c:."},
                      FixCase{"/", "/"}, FixCase{"///", "/"}, FixCase{"a/./b/.", "a/b"},
                      FixCase{"/.", "/"}, FixCase{"./", "."}, FixCase{"a//b\\\\c", "a/b/c"},
                      FixCase{"D:\\", "d:/"}, FixCase{"1:/x", "1:/x"}, FixCase{"../x/", "../x"}));

// A stored path: the same rules, but a backslash is part of a name.
class FixStored : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixStored, KeepsBackslashes) {
    pathbuf p(GetParam().in);
    tov_fixstored(p);
    EXPECT_STREQ(p.c_str(), GetParam().out) << "input '" << GetParam().in << "'";
}

INSTANTIATE_TEST_SUITE_P(Table, FixStored,
                         ::testing::Values(FixCase{"/s/..\\..\\etc", "/s/..\\..\\etc"},
                                           FixCase{"/a\\b/./c//", "/a\\b/c"}, FixCase{"\\", "\\"},
                                           FixCase{"/x/\\", "/x/\\"}, FixCase{"C:/W\\x", "c:/W\\x"},
                                           FixCase{"", "/"}, FixCase{"/a/./b/", "/a/b"}));

TEST(FixPathLimits, CutsToTheBuffer) {
    char small[6] = "abcde";
    // A size of 4 leaves room for three characters and the terminator, so "abcde" is cut to "abc"
    // although the array is larger.
    tov_fixpath(small, 4);
    EXPECT_STREQ(small, "abc");
    tov_fixpath(nullptr, 10); // nothing happens
    pathbuf p("/a//b/");
    tov_fixpath(p);
    EXPECT_STREQ(p.c_str(), "/a/b");
}

TEST(BoundedCopies, CutAtTheBufferSize) {
    std::string longer(2000, 'x');
    char buf[TOV_MAXPATH];
    tov_strncpy(buf, longer.c_str(), sizeof buf);
    EXPECT_EQ(std::string(buf).size(), 1023u);

    std::string base(1020, 'a');
    tov_strncpy(buf, base.c_str(), sizeof buf);
    // Unlike the standard strncat, the size is that of the whole buffer, not the room left: 1020
    // characters plus "bcd" make 1023, and the terminator takes the last byte.
    tov_strncat(buf, "bcdefg", sizeof buf);
    EXPECT_EQ(std::string(buf), base + "bcd");

    pathbuf p(longer);
    EXPECT_EQ(p.size(), 1023u);
    p.assign("/a");
    p.append("/b").append('c');
    EXPECT_STREQ(p.c_str(), "/a/bc");
}

TEST(DirectoryPrimitives, ReportUnlessQuiet) {
    tovtest::TempDir dir;
    std::string d = dir.path() + "/sub";
    EXPECT_EQ(tov_mkdir(d.c_str(), 0777, 0), 0);
    EXPECT_EQ(tov_isdir(d.c_str(), 1), 1);
    // The last argument is the quiet flag. Of the three failing calls, mkdir and isdir pass 0 and
    // report, while chdir passes 1 and adds nothing to the captured text.
    testing::internal::CaptureStderr();
    EXPECT_NE(tov_mkdir(d.c_str(), 0777, 0), 0);
    EXPECT_EQ(tov_isdir((d + "/missing").c_str(), 0), 0);
    EXPECT_NE(tov_chdir((d + "/missing").c_str(), 1), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Tov: error: Unable to create directory " + d + ": File exists\n" +
                       "Tov: error: " + d + "/missing: No such file or directory\n");
    EXPECT_EQ(tov_rmdir(d.c_str(), 0), 0);
}

TEST(AtomicFile, ReplacesOnlyOnCommitAndKeepsPermissions) {
    tovtest::TempDir dir;
    std::string target = dir.path() + "/data.tov";
    tovtest::writeFile(target, "old\n");
    ::chmod(target.c_str(), 0640);
    {
        AtomicFile f(target.c_str());
        ASSERT_NE(f.stream(), nullptr);
        std::fputs("new\n", f.stream());
        // Until the commit, readers of the path still see the old content.
        EXPECT_EQ(tovtest::readFile(target), "old\n");
    } // not committed: dropped
    EXPECT_EQ(tovtest::readFile(target), "old\n");

    // Committing through a symbolic link replaces the file it points to: the link stays a link,
    // and the target keeps its mode 0640.
    std::string link = dir.path() + "/link.tov";
    ASSERT_EQ(::symlink("data.tov", link.c_str()), 0);
    AtomicFile f(link.c_str());
    std::fputs("new\n", f.stream());
    ASSERT_EQ(f.commit(), 0);
    EXPECT_EQ(tovtest::readFile(target), "new\n");
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A run that waited for the lock while another run renamed a new file over
// the path ends up holding the new file, not the replaced one.
TEST(FileLock, TakesTheFileThatARenamePutInPlace) {
    tovtest::TempDir dir;
    std::string target = dir.path() + "/data.tov";
    tovtest::writeFile(target, "old\n");
    int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock belongs to the opened file, not to its path, so after the rename this lock still
    // covers only the old file.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    FileLock lock;
    int result = -2;
    std::thread waiter([&] { result = lock.lock(target, /*create=*/false); });
    // Gives the waiter time to open the old file and block on it. The lock is released only after
    // the rename, and before the join, which would otherwise wait forever.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string next = dir.path() + "/next";
    tovtest::writeFile(next, "new\n");
    ASSERT_EQ(::rename(next.c_str(), target.c_str()), 0);
    ::close(held);
    waiter.join();
    ASSERT_EQ(result, 0);
    struct stat locked, now;
    ASSERT_EQ(::fstat(lock.fd(), &locked), 0);
    ASSERT_EQ(::stat(target.c_str(), &now), 0);
    // Equal inode numbers show that the descriptor held is the file now at the path.
    EXPECT_EQ(locked.st_ino, now.st_ino);
    // Held: nobody else gets it now.
    int other = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    // A separate open conflicts with the held lock even within one process, and LOCK_NB makes the
    // call fail instead of waiting.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);

    FileLock missing;
    EXPECT_EQ(missing.lock(dir.path() + "/none.tov", /*create=*/false), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(missing.open());
}

} // namespace
