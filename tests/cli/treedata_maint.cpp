// Making and removing directories with the tree-data file kept in step, and
// the alias listing, end to end on real trees.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

// Resolves symbolic links, so that expected paths match the resolved ones in the program's output
// and file even when the test root is reached through a link. If realpath fails, the path is
// returned unchanged. The buffer must hold PATH_MAX bytes, which is 4096 on Linux.
std::string realDir(const std::string& p) {
    char buf[4096];
    return ::realpath(p.c_str(), buf) ? buf : p;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// Each test gets its own CliEnv and so its own HOME. The parameterized suites below derive from
// this class to share that setup.
class MaintCli : public testing::Test {
  protected:
    void SetUp() override { home = realDir(env.home()); }
    std::string treedata() const { return env.read("treedata.tov"); }

    CliEnv env;
    std::string home;
};

} // namespace

TEST_F(MaintCli, MakeWithAMissingParentAppendsNothing) {
    env.writeTreedata({"/x"});
    RunResult r = env.run({"-m", "nope/deeper"});
    EXPECT_NE(r.err.find("Unable to create directory nope/deeper: No such file or directory"),
              std::string::npos)
        << r.err;
    // The line is added only once the directory exists, so a failed creation must leave the file
    // as it was.
    EXPECT_EQ(treedata(), "/x\n");
}

TEST_F(MaintCli, MakeAppendsTheFullPath) {
    env.writeTreedata({"/x"});
    RunResult r = env.run({"-m", "new"});
    EXPECT_TRUE(env.exists("new"));
    // The argument was relative, but the stored line is absolute and follows the old one.
    EXPECT_EQ(treedata(), "/x\n" + home + "/new\n");
    EXPECT_NE(r.out.find("Tov: " + home + "/new added to file " + home + "/treedata.tov\n"),
              std::string::npos)
        << r.out;
}

TEST_F(MaintCli, RemoveAnEmptyDirectoryDropsItsLines) {
    env.mkdirs({"empty"});
    // Only the first line names the removed directory. emptyish shares its beginning, so lines
    // must be matched on whole path components and not as plain text.
    env.writeTreedata({home + "/empty", home + "/EMPTY/sub", home + "/emptyish", "/keep"});
    RunResult r = env.run({"-r", "empty"});
    EXPECT_FALSE(env.exists("empty"));
    EXPECT_NE(r.out.find("Tov: Removed directory " + home + "/empty\n"), std::string::npos);
    // EMPTY is another directory: its lines stay.
    EXPECT_EQ(treedata(), home + "/EMPTY/sub\n" + home + "/emptyish\n/keep\n");
}

TEST_F(MaintCli, RemoveANonEmptyDirectoryChangesNothing) {
    env.mkdirs({"full/sub"});
    env.writeTreedata({home + "/full", home + "/full/sub"});
    // Plain -r is not recursive: the directory still has sub in it, so both the tree and its lines
    // must survive.
    RunResult r = env.run({"-r", "full"});
    EXPECT_NE(r.err.find("Unable to remove directory " + home + "/full"), std::string::npos)
        << r.err;
    EXPECT_TRUE(env.exists("full/sub"));
    EXPECT_EQ(treedata(), home + "/full\n" + home + "/full/sub\n");
}

struct AnswerCase {
    const char* name;
    std::vector<std::string> args;
    // All of standard input for the run; an empty string means end of input at the first question.
    const char* input;
    bool removed;
    // How often the question must be printed, which shows whether an answer was accepted or asked
    // for again.
    int questions;
};

class RmTreeAnswers : public MaintCli, public testing::WithParamInterface<AnswerCase> {};

TEST_P(RmTreeAnswers, RemovesOnlyOnYes) {
    const AnswerCase& c = GetParam();
    env.mkdirs({"tree/a/b", "tree/c"});
    env.write("tree/a/file", "x");
    // The first two lines lie in the tree and go with it. Tree/c differs in letter case, so it
    // stays whatever the answer.
    env.writeTreedata({home + "/tree", home + "/tree/a", home + "/Tree/c", "/keep"});
    std::vector<std::string> args = c.args;
    args.push_back("tree");
    RunResult r = env.run(args, c.input);
    EXPECT_EQ(count(r.out, "Recursively remove " + home + "/tree? Are you sure? y/n :"),
              c.questions)
        << r.out;
    EXPECT_EQ(env.exists("tree"), !c.removed);
    EXPECT_EQ(treedata(), c.removed
                              ? home + "/Tree/c\n/keep\n"
                              : home + "/tree\n" + home + "/tree/a\n" + home + "/Tree/c\n/keep\n");
}

// "maybe\nN\n" is asked twice: the first answer is neither yes nor no, the second declines. "x\n"
// is also asked twice, but the second question meets end of input, which counts as no.
// EndOfInputMeansNo and AssumeYes both have empty input, so -y alone turns the result around.
INSTANTIATE_TEST_SUITE_P(
    Cases, RmTreeAnswers,
    testing::Values(AnswerCase{"No", {"-rmtree"}, "n\n", false, 1},
                    AnswerCase{"UpperYes", {"-rmtree"}, "Y\n", true, 1},
                    AnswerCase{"BareLineEndAsksAgain", {"-rmtree"}, "\ny\n", true, 2},
                    AnswerCase{"OtherAnswerAsksAgain", {"-rmtree"}, "maybe\nN\n", false, 2},
                    AnswerCase{"EndOfInputMeansNo", {"-rmtree"}, "", false, 1},
                    AnswerCase{"EndOfInputAfterOtherMeansNo", {"-rmtree"}, "x\n", false, 2},
                    AnswerCase{"AssumeYes", {"-y", "-rmtree"}, "", true, 0}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(MaintCli, RmTreeRemovesLinksAndLeavesTheirTargetsWhole) {
    std::string outside = realDir(env.root()) + "/outside";
    env.mkdirs({outside + "/keep/deep", "tree/in"});
    env.write(outside + "/keep/file", "precious");
    // Following this link while removing the tree would empty the directory outside it; only the
    // link itself may go.
    ASSERT_EQ(::symlink(outside.c_str(), env.path("tree/to_outside").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep/file").c_str(), env.path("tree/in/to_file").c_str()), 0);
    RunResult r = env.run({"-y", "-rmtree", "tree"});
    EXPECT_FALSE(env.exists("tree")) << r.err;
    EXPECT_EQ(readFile(outside + "/keep/file"), "precious");
    EXPECT_TRUE(env.exists(outside + "/keep/deep"));
}

// A tree deeper than the run may open descriptors (someone else's, made to
// be hard to remove) goes whole, with a handful of descriptors.
TEST_F(MaintCli, RmTreeRemovesATreeDeeperThanTheDescriptorLimit) {
    env.mkdirs({"deep"});
    env.writeTreedata({home + "/deep", home + "/other"});
    int fd = ::open(env.path("deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Goes down relative to the open directory, so no long path is needed. The 1500 levels far
    // exceed the limit of 64 descriptors set below, so a removal that keeps one open per level
    // would fail.
    for (int level = 0; level < 1500 && fd >= 0; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        // Levels 0, 100 and so on to 1400 also get a file, so the removal has to delete files on
        // its way as well.
        if (level % 100 == 0) ::close(::openat(fd, "file", O_WRONLY | O_CREAT, 0644));
        // The child must be opened before its parent is closed, because openat looks the name up
        // in the parent. At most two levels are open at a time.
        int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = sub;
    }
    ::close(fd);
    // The limit is set in the shell and inherited through exec, so it binds the program and not
    // the test process.
    RunResult r = env.sh("ulimit -n 64 && exec " + shq(tovBinary()) + " -y -rmtree deep");
    // The message is cut because a failure on so many levels could print a great deal.
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(env.exists("deep"));
    EXPECT_EQ(treedata(), home + "/other\n");
}

TEST_F(MaintCli, RemoveALinkToADirectoryRemovesTheLinkOnly) {
    env.mkdirs({"target/sub"});
    ASSERT_EQ(::symlink("target", env.path("lnk").c_str()), 0);
    // Both lnk and lnk/x lead through the link and must go with it; target is still there and
    // keeps its line.
    env.writeTreedata({home + "/target", home + "/lnk", home + "/lnk/x"});
    RunResult r = env.run({"-r", "lnk"});
    EXPECT_NE(r.out.find("Tov: Removed symbolic link " + home + "/lnk\n"), std::string::npos)
        << r.out << r.err;
    EXPECT_FALSE(env.exists("lnk"));
    EXPECT_TRUE(env.exists("target/sub"));
    EXPECT_EQ(treedata(), home + "/target\n");
}

TEST_F(MaintCli, RemoveALinkToAFileRemovesNothing) {
    env.write("file", "x");
    ASSERT_EQ(::symlink("file", env.path("flink").c_str()), 0);
    RunResult r = env.run({"-r", "flink"});
    // The refusal comes on standard output, unlike the system errors, which the tests look for on
    // standard error.
    EXPECT_NE(r.out.find("Tov: flink is a symbolic link to a file.\n"), std::string::npos) << r.out;
    EXPECT_TRUE(env.exists("flink"));
}

TEST_F(MaintCli, RemoveSomethingMissingOrNotADirectory) {
    env.write("plain", "x");
    RunResult r = env.run({"-r", "missing"});
    EXPECT_NE(r.err.find("missing: No such file or directory"), std::string::npos) << r.err;
    r = env.run({"-r", "plain"});
    EXPECT_NE(r.out.find("Tov: plain is not a directory.\n"), std::string::npos) << r.out;
    EXPECT_TRUE(env.exists("plain"));
}

// A write that cannot complete keeps the old tree-data file exactly: a
// rewrite (-r) under a file-size limit below the old file, an append of the
// current directory with its parents (-aa) and an appending scan (-A) under
// one just above it.
struct FullCase {
    const char* name;
    // The argument for ulimit -f, in units of 512 bytes as POSIX defines them. The old file has a
    // little over 1000 bytes: 1 allows 512, too few to rewrite it, while 3 allows 1536, so an
    // append can begin but not finish.
    int blocks;
    std::vector<std::string> args;
    const char* claim; // output that would claim success
};

class FullDisk : public MaintCli, public testing::WithParamInterface<FullCase> {};

TEST_P(FullDisk, KeepsTheOldFileAndClaimsNothing) {
    std::string old;
    while (old.size() < 1000) old += home + "/line_number_" + std::to_string(old.size()) + "\n";
    // The rewrite case removes this directory, so there is a line to drop and the file has to be
    // written anew.
    old += home + "/gone\n";
    env.write("treedata.tov", old);
    // The run starts ten levels down this path, so -aa has many long parent lines to add, enough
    // to pass the limit. The ten "../" in the table lead back to HOME from there.
    env.mkdirs({"gone", "deeper/still/deeper/and/deeper/yet/deeper/again/and/again/and/again"});
    for (int i = 0; i < 20; ++i)
        env.mkdirs({"scan/a_directory_with_a_rather_long_name_" + std::to_string(i)});
    // Ignoring SIGXFSZ carries over through exec, so a write past the limit fails with an error
    // the program can report instead of killing it.
    std::string cmd = "trap '' XFSZ; ulimit -f " + std::to_string(GetParam().blocks) + "; exec " +
                      shq(tovBinary());
    for (const auto& a : GetParam().args) cmd += " " + shq(a);
    RunResult r = env.sh(cmd, "", "deeper/still/deeper/and/deeper/yet/deeper/again/and/again");
    EXPECT_NE(r.err.find("Unable to write file " + home + "/treedata.tov"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find(GetParam().claim), std::string::npos) << r.out;
    // Compares the whole content, so a partly appended line would show as well.
    EXPECT_EQ(treedata(), old);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDisk,
    testing::Values(FullCase{"Rewrite", 1, {"-r", "../../../../../../../../../../gone"}, "@"},
                    FullCase{"AppendWithParents", 3, {"-aa"}, "added to file"},
                    FullCase{
                        "AppendingScan", 3, {"-A", "../../../../../../../../../../scan"}, "@"}),
    [](const testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

TEST_F(MaintCli, RmTreeAsUnprivilegedUserReportsWhatItCannotRemove) {
    if (::geteuid() != 0 || !haveCommand("setpriv"))
        GTEST_SKIP() << "needs root to switch to an unprivileged user (root removes anything)";
    ::chmod(env.root().c_str(), 0755);
    ::chmod(home.c_str(), 0777);
    // Removing an entry needs write permission on its directory. With mode 555, locked keeps its
    // file, and so tree cannot go either, while free can.
    env.mkdirs({"tree/locked", "tree/free"});
    env.write("tree/locked/file", "x");
    std::string tree = env.path("tree");
    // The tree is given to nobody, so the mode of locked is what stands in the way and not the
    // ownership.
    RunResult r =
        env.sh("chown -R nobody:nogroup " + shq(tree) + " && chmod 555 " + shq(tree + "/locked"));
    ASSERT_EQ(r.status, 0) << r.err;
    env.writeTreedata({home + "/tree", home + "/tree/free"});
    ::chmod(env.path("treedata.tov").c_str(), 0666);
    r = env.sh("setpriv --reuid=nobody --regid=nogroup --clear-groups " + shq(tovBinary()) +
               " -y -rmtree tree");
    // The first "file" belongs to the message, the second is the entry's bare name.
    EXPECT_NE(r.err.find("Unable to remove file file: Permission denied"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Unable to remove directory " + home + "/tree"), std::string::npos)
        << r.err;
    EXPECT_TRUE(env.exists("tree/locked/file"));
    EXPECT_FALSE(env.exists("tree/free"));
    // free is gone from the disk, yet its line stays: lines are dropped only when the whole tree
    // was removed.
    EXPECT_EQ(treedata(), home + "/tree\n" + home + "/tree/free\n");
}

TEST_F(MaintCli, ListAliasesSorted) {
    // The lines are out of order, one has extra spaces around its name, and "bad" has no target
    // and so is no alias.
    env.write("alias.tov", "zz /a\n  aa   /b\nbad\n\n");
    RunResult r = env.run({"-ls"});
    std::size_t aa = r.out.find("aa\t/b\n");
    std::size_t zz = r.out.find("zz\t/a\n");
    ASSERT_NE(aa, std::string::npos) << r.out;
    // Must stop the test here: a missing zz would be npos, the largest value, and the order check
    // below would pass.
    ASSERT_NE(zz, std::string::npos) << r.out;
    EXPECT_LT(aa, zz);
    EXPECT_EQ(r.out.find("bad"), std::string::npos);
}

// The listing reads the lines as the search does: a line cut at the length
// limit and a line whose only separator is a tab are no aliases for either.
TEST_F(MaintCli, ListAliasesShowsWhatTheSearchFinds) {
    // This line has 1105 characters, more than the limit, as the "too long" message confirms.
    std::string cut = "big /" + std::string(1100, 'x');
    env.write("alias.tov", cut + "\nweb\t/tmp\nok /tmp\n");
    RunResult listed = env.run({"-ls"});
    EXPECT_EQ(listed.out.find("big"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("web"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("ok\t/tmp\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.err.find("too long"), std::string::npos) << listed.err;
    // The test makes no directory called big, so only the alias could have led the search
    // anywhere.
    RunResult searched = env.run({"big"});
    EXPECT_NE(searched.out.find("No directory found"), std::string::npos) << searched.out;
}

TEST_F(MaintCli, ListAliasesRefusesUtf16) {
    // FF FE is the UTF-16 little-endian byte order mark; the rest is plain ASCII, so these two
    // bytes alone must trigger the refusal. The literal is split because the following "a" would
    // otherwise be read as another hex digit of \xFE.
    env.write("alias.tov", std::string("\xFF\xFE", 2) + "a /b\n");
    RunResult r = env.run({"-ls"});
    EXPECT_NE(r.err.find("Tov: error: Alias file in UTF-16 format is not supported.\n"),
              std::string::npos)
        << r.err;
}
