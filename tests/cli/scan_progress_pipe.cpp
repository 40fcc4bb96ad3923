// A scan whose output goes to files or pipes prints exactly the scan's
// messages: no status line, no carriage returns, nothing on standard error.
#include "support/cli_env.h"

#include <gtest/gtest.h>
#include <string>

using namespace tovtest;

namespace {

TEST(ScanProgressPipe, PrintsOnlyTheMessages) {
    CliEnv env;
    std::vector<std::string> dirs;
    for (int i = 0; i < 300; ++i) dirs.push_back("tree/d" + std::to_string(i) + "/sub");
    env.mkdirs(dirs);
    std::string tree = env.path("tree");
    std::string file = env.path("treedata.tov");

    RunResult files = env.run({"-S", tree});
    EXPECT_EQ(files.status, 0);
    EXPECT_EQ(files.out, "Tov: Please wait. Scanning disk. Building treedata-file " + file +
                             " from " + tree + "\nTov: Writing file \"" + file + "\"\n");
    EXPECT_EQ(files.err, "");
    EXPECT_EQ(lines(env.read("treedata.tov")).size(), 601u);

    // Both streams into one pipe.
    RunResult piped = env.sh(shq(tovBinary()) + " -S " + shq(tree) + " 2>&1 | cat");
    EXPECT_EQ(piped.out, files.out);
    EXPECT_EQ(piped.out.find('\r'), std::string::npos);
}

} // namespace
