// Searches over damaged or unusual tree-data files: the real binary must
// report what the files' rules say and never hang or crash.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

// Only a/src is listed in the default tree-data file. b/srcx exists on disk but can be found only
// through a file that a test names with "-f".
class ScanInput : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.mkdirs({"a/src", "b/srcx"});
        env_.writeTreedata({env_.path("a/src")});
    }
    CliEnv env_;
};

TEST_F(ScanInput, FifoAsExtraFileIsRefusedWithoutBlocking) {
    std::string fifo = env_.path("pipe.tov");
    // Opening a FIFO for reading waits for a writer, and none ever comes here, so a plain open
    // would hang until the limit of 20 given to run().
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunResult r = env_.run({"-od", "+f", fifo, "src"}, "", "", 20);
    EXPECT_FALSE(r.timedOut);
    // The refused extra file does not end the search: the match from the default file is still
    // printed.
    EXPECT_EQ(r.out, env_.path("a/src") + "\n");
    EXPECT_EQ(r.err, "Tov: error: Unable to read file " + fifo + ": Not a regular file.\n");
}

TEST_F(ScanInput, BinaryCrlfAndHugeLinesAreSurvived) {
    std::string bytes = std::string("/x/\0src\n\x01\xff/src\x80\n", 16) + env_.path("b/srcx") +
                        "\r\n" + std::string(100000, 'q') + "\n\xEF";
    env_.write("bin.tov", bytes);
    RunResult r = env_.run({"-od", "-f", env_.path("bin.tov"), "srcx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, env_.path("b/srcx") + "\n");
    EXPECT_EQ(r.err, "Tov: error: line too long in tov_getline() ( > 1023). The treefile could "
                     "be corrupt, else fix by increasing TOV_MAXPATH in source code.\n"
                     "Tov: error: file: " +
                         env_.path("bin.tov") + ", line: 4, length: 100001\n");
}

TEST_F(ScanInput, Utf8MarkAndUtf16MarkedFiles) {
    env_.write("bom.tov", "\xEF\xBB\xBF" + env_.path("b/srcx") + "\n");
    RunResult r = env_.run({"-od", "-f", env_.path("bom.tov"), "srcx"});
    EXPECT_EQ(r.out, env_.path("b/srcx") + "\n");
    // Six bytes: the mark FF FE, then '/' and 's', each followed by a NUL.
    env_.write("utf16.tov", std::string("\xFF\xFE/\0s\0", 6));
    r = env_.run({"-od", "-f", env_.path("utf16.tov"), "s"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(ScanInput, HostilePatternsEndQuickly) {
    // A thousand stars before an 'x' that must match would take a naively backtracking matcher
    // practically forever. The others are two unclosed sets and a lone backslash.
    for (const std::string& pattern : {std::string(1000, '*') + "x", std::string("[abc"),
                                       std::string("a["), std::string("\\")}) {
        RunResult r = env_.run({"-od", pattern}, "", "", 20);
        EXPECT_FALSE(r.timedOut) << pattern;
        EXPECT_LT(r.status, 2) << pattern; // found or not, but no usage error
    }
}

} // namespace
