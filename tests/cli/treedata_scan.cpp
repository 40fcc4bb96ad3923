// The disk scan end to end: -S, +S and -A on real trees, permissions as an
// unprivileged user, a read-only tree-data file, a full disk and a scan that
// is killed midway.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

std::string realDir(const std::string& p) {
    char buf[4096];
    return ::realpath(p.c_str(), buf) ? buf : p;
}

// Runs as an unprivileged user where that is possible (CI runs as root,
// and root passes every permission check).
bool canDropPrivileges(std::string& why) {
    if (::geteuid() != 0) {
        why = "not root: cannot switch to an unprivileged user";
        return false;
    }
    if (!haveCommand("setpriv")) {
        why = "setpriv is not installed";
        return false;
    }
    return true;
}
const char* kAsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";

class ScanCli : public testing::Test {
  protected:
    void SetUp() override {
        home = realDir(env.home());
        data = realDir(env.root()) + "/data";
        makeDirs(data);
    }
    // Lets the unprivileged user reach the tree and write in HOME.
    void openUp() {
        ::chmod(env.root().c_str(), 0755);
        ::chmod(home.c_str(), 0777);
    }
    std::string tov() const { return shq(tovBinary()); }

    CliEnv env;
    std::string home, data;
};

} // namespace

TEST_F(ScanCli, ScanWritesEveryDirectoryAndLinkToADirectory) {
    env.mkdirs({data + "/a/b", data + "/.hid", data + "/c"});
    ASSERT_EQ(::symlink("../c", (data + "/a/to_c").c_str()), 0);
    ASSERT_EQ(::symlink("/etc/passwd", (data + "/a/to_file").c_str()), 0);
    ASSERT_EQ(::symlink("..", (data + "/c/loop").c_str()), 0);
    RunResult r = env.run({"-S", data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Tov: Writing file \"" + home + "/treedata.tov\"\n"), std::string::npos);
    std::vector<std::string> l = lines(env.read("treedata.tov"));
    std::vector<std::string> sorted = l;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{data, data + "/.hid", data + "/a", data + "/a/b",
                                                data + "/a/to_c", data + "/c", data + "/c/loop"}));
    EXPECT_EQ(l.front(), data);
}

TEST_F(ScanCli, RelativeScanWritesTheFileInTheScannedDirectory) {
    env.mkdirs({data + "/proj/src"});
    RunResult r = env.run({"+S", data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(readFile(data + "/rtdata.tov")),
              (std::vector<std::string>{"", "proj", "proj/src"}));
}

TEST_F(ScanCli, AppendScanKeepsTheOldLines) {
    env.writeTreedata({"/old/one"});
    env.mkdirs({data + "/n"});
    RunResult r = env.run({"-A", data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(env.read("treedata.tov")),
              (std::vector<std::string>{"/old/one", data, data + "/n"}));
}

TEST_F(ScanCli, BadStartLeavesTheOldFile) {
    env.writeTreedata({"/old/one"});
    writeFile(data + "/plain", "x");
    for (std::string start : {data + "/missing", data + "/plain"}) {
        RunResult r = env.run({"-S", start});
        EXPECT_NE(r.out.find("Tov: " + start + " is not a directory.\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(env.read("treedata.tov"), "/old/one\n");
    }
}

TEST_F(ScanCli, UnenterableAndUnlistableDirectoriesAsAnUnprivilegedUser) {
    std::string why;
    if (!canDropPrivileges(why)) GTEST_SKIP() << why;
    openUp();
    env.mkdirs({data + "/ok/x", data + "/nolist/hidden", data + "/nosearch/below"});
    ::chmod((data + "/nolist").c_str(), 0311);   // can be entered, not listed
    ::chmod((data + "/nosearch").c_str(), 0644); // can be listed, not entered
    RunResult r = env.sh(kAsNobody + tov() + " -S " + shq(data));
    ASSERT_EQ(r.status, 0) << r.err;
    // The home that everyone may write is the one thing reported.
    EXPECT_EQ(r.err, "Tov: error: Directory " + home +
                         " can be written by other users: they can replace or redirect the "
                         "files kept there\n");
    std::vector<std::string> l = lines(env.read("treedata.tov"));
    EXPECT_TRUE(has(l, data + "/ok/x"));
    EXPECT_TRUE(has(l, data + "/nolist"));
    EXPECT_FALSE(has(l, data + "/nolist/hidden"));
    EXPECT_FALSE(has(l, data + "/nosearch"));
    EXPECT_FALSE(has(l, data + "/nosearch/below"));
}

TEST_F(ScanCli, UnenterableStartKeepsTheOldFile) {
    std::string why;
    if (!canDropPrivileges(why)) GTEST_SKIP() << why;
    openUp();
    env.writeTreedata({"/old/one"});
    ::chmod(env.path("treedata.tov").c_str(), 0666);
    ::chmod(data.c_str(), 0644);
    RunResult r = env.sh(kAsNobody + tov() + " -S " + shq(data));
    EXPECT_NE(r.err.find("Unable to change to directory " + data), std::string::npos) << r.err;
    // Nothing is written, and the run does not say it writes.
    EXPECT_EQ(r.out.find("Writing file"), std::string::npos) << r.out;
    EXPECT_EQ(env.read("treedata.tov"), "/old/one\n");
}

TEST_F(ScanCli, ReadOnlyTreeFileGoesToTemp) {
    std::string why;
    if (!canDropPrivileges(why)) GTEST_SKIP() << why;
    openUp();
    std::string temp = realDir(env.root()) + "/temp";
    makeDirs(temp);
    ::chmod(temp.c_str(), 0777);
    env.writeTreedata({"/old/one"});
    ::chmod(env.path("treedata.tov").c_str(), 0444);
    env.mkdirs({data + "/n"});
    RunResult r = env.sh("TEMP=" + shq(temp) + " " + kAsNobody + tov() + " -S " + shq(data));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Unable to write file " + home + "/treedata.tov"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Tov: Writing file \"" + temp + "/treedata.tov\"\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(env.read("treedata.tov"), "/old/one\n");
    EXPECT_EQ(lines(readFile(temp + "/treedata.tov")),
              (std::vector<std::string>{data, data + "/n"}));
}

// A first run whose scan can be written nowhere searches nothing: a
// tree-data file that another user left in the shared temporary directory,
// which the scan could not replace, is never read in its place.
TEST_F(ScanCli, UnwrittenFallbackIsNotRead) {
    std::string why;
    if (!canDropPrivileges(why)) GTEST_SKIP() << why;
    ::chmod(env.root().c_str(), 0755);
    ::chmod(home.c_str(), 0555);
    std::string temp = realDir(env.root()) + "/temp";
    env.mkdirs({temp + "/planted/src", "proj/src"});
    ::chmod(temp.c_str(), 01777);
    writeFile(temp + "/treedata.tov", temp + "/planted/src\n");
    RunResult r = env.sh("TEMP=" + shq(temp) + " TMP=" + shq(temp) + " TMPDIR=" + shq(temp) + " " +
                         kAsNobody + tov() + " -GN src");
    EXPECT_NE(r.err.find("Write access to tree-file denied."), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("-> " + temp), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(readFile(temp + "/treedata.tov"), temp + "/planted/src\n");
}

// A file-size limit makes every write past it fail (SIGXFSZ ignored, so the
// writes report EFBIG instead of killing the run): once when the new file is
// flushed at the end, once in the middle of the walk.
TEST_F(ScanCli, FullDiskLeavesTheOldFileByteIdentical) {
    std::string old;
    for (int i = 0; i < 10; ++i) old += "/old/line/" + std::to_string(i) + "\n";
    env.write("treedata.tov", old);
    int made = 0;
    for (int dirs : {60, 1500}) {
        for (; made < dirs; ++made)
            makeDirs(data + "/some_longer_directory_name_" + std::to_string(made));
        RunResult r = env.sh("trap '' XFSZ; ulimit -f 1; exec " + tov() + " -S " + shq(data));
        EXPECT_NE(r.err.find("Unable to write file " + home + "/treedata.tov: File too large"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(env.read("treedata.tov"), old) << dirs;
        // No temporary file stays behind.
        if (DIR* d = ::opendir(home.c_str())) {
            while (struct dirent* e = ::readdir(d))
                EXPECT_EQ(std::string(e->d_name).find(".treedata.tov."), std::string::npos);
            ::closedir(d);
        }
    }
}

// The scan is held mid-walk: its standard output is a full pipe, and the
// first message that flushes it (a path beyond the length limit) blocks.
// Terminated there, it must leave the old file as it was.
TEST_F(ScanCli, ScanKilledMidwayLeavesTheOldFile) {
    std::string old = "/old/one\n/old/two\n";
    env.write("treedata.tov", old);
    std::string p = data + "/deep";
    for (int i = 0; i < 12; ++i) p += "/" + std::string(99, 'n');
    makeDirs(p);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    std::string fill(4096, 'x');
    while (::write(fds[1], fill.data(), fill.size()) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);

    std::string bin = tovBinary();
    std::string home_env = "HOME=" + home;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(fds[1], 1);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        ::close(fds[0]);
        if (::chdir(home.c_str()) != 0) ::_exit(125);
        char* argv[] = {bin.data(), const_cast<char*>("-S"), data.data(), nullptr};
        char* envp[] = {home_env.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }
    ::close(fds[1]);

    // Wait (without a timer of our own) for the temporary file to appear.
    auto tempExists = [&] {
        bool found = false;
        if (DIR* d = ::opendir(home.c_str())) {
            while (struct dirent* e = ::readdir(d))
                if (std::string(e->d_name).rfind(".treedata.tov.", 0) == 0) found = true;
            ::closedir(d);
        }
        return found;
    };
    bool seen = false;
    for (int i = 0; i < 200000 && !seen; ++i) {
        seen = tempExists();
        if (!seen) ::usleep(100);
        int st;
        if (!seen && ::waitpid(pid, &st, WNOHANG) == pid) break;
    }
    ASSERT_TRUE(seen) << "the scan never started writing";
    ::kill(pid, SIGTERM);
    int st = 0;
    ::waitpid(pid, &st, 0);
    ::close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(env.read("treedata.tov"), old);
    EXPECT_FALSE(tempExists());
}
