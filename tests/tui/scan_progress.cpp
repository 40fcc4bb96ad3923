// The status line of a disk scan on a terminal: shown while the scan runs,
// erased when it ends, and never in the way of the scan's own messages.
#include "support/cli_env.h"
#include "support/tmux.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using namespace tovtest;

namespace {

// Makes a tree of 1 + n + n*n + n*n*m directories below root.
void makeTree(const std::string& root, int n, int m) {
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    for (int a = 0; a < n; ++a) {
        std::string da = root + "/d" + std::to_string(a);
        ASSERT_EQ(::mkdir(da.c_str(), 0755), 0);
        for (int b = 0; b < n; ++b) {
            std::string db = da + "/e" + std::to_string(b);
            ASSERT_EQ(::mkdir(db.c_str(), 0755), 0);
            for (int c = 0; c < m; ++c)
                ASSERT_EQ(::mkdir((db + "/f" + std::to_string(c)).c_str(), 0755), 0);
        }
    }
}

TEST(ScanProgress, TerminalShowsTheLineAndErasesIt) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    CliEnv env;
    std::string big = env.root() + "/big";
    makeTree(big, 30, 15); // 14,431 directories
    // Three rounds over the same tree keep the scan busy long enough to be
    // seen whatever the build.
    std::map<std::string, std::string> vars = env.env;
    vars["TOVSCAN"] = big + ";" + big + ";" + big;
    TmuxSession tmux(100, 10);
    ASSERT_TRUE(tmux.start({tovBinary(), "-s"}, vars, env.home()));
    EXPECT_TRUE(tmux.waitFor("directories, reading " + big, 30000)) << tmux.capture();
    ASSERT_EQ(tmux.waitExit(60000), 0) << tmux.capture();
    std::string screen = tmux.capture();
    EXPECT_EQ(screen.find("directories, reading"), std::string::npos) << screen;
    // The scan's own messages are all there.
    EXPECT_NE(screen.find("Tov: Writing file \"" + env.path("treedata.tov") + "\""),
              std::string::npos)
        << screen;
    EXPECT_EQ(lines(env.read("treedata.tov")).size(), 3u * 14431u);
}

// The bytes the tool sends to a terminal: the progress is a carriage-return
// line that ends blanked out, after the messages of standard output.
TEST(ScanProgress, TerminalGetsOneSelfErasingLine) {
    if (!haveCommand("script")) GTEST_SKIP() << "script (util-linux) is not installed";
    CliEnv env;
    env.mkdirs({"a/b", "a/c"});
    RunResult r = env.sh("script -q -e -c " + shq(shq(tovBinary()) + " -S " + shq(env.path("a"))) +
                         " /dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& out = r.out;
    std::string head = "Tov: Writing file \"" + env.path("treedata.tov") + "\"\r\n";
    std::size_t written = out.find(head);
    ASSERT_NE(written, std::string::npos) << out;
    std::size_t line = out.find("\rTov: 1 directories, reading " + env.path("a"));
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_GT(line, written);
    // The last thing written: the line blanked out, the cursor back at its
    // start.
    std::size_t erase = out.rfind('\r', out.size() - 2);
    ASSERT_NE(erase, std::string::npos);
    std::string tail = out.substr(erase);
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail.back(), '\r');
    EXPECT_EQ(tail.find_first_not_of(' ', 1), tail.size() - 1) << "not blanked: " << tail;
}

} // namespace
