// The tree dump "-gd": the laid-out tree of every known directory, or of the
// matches of a name, printed to standard output.
#include "support/cli_env.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

const std::vector<std::string> kFour = {"/home/user/src", "/home/user/doc", "/home/other",
                                        "/usr/bin"};

const char kWide[] = " / -+- home -+- other \n"
                     "    |        `- user -+- doc \n"
                     "    |                 `- src \n"
                     "    `- usr --- bin \n";

const char kCompact[] = " / \n"
                        " |-- home \n"
                        " |   |-- other \n"
                        " |   `-- user \n"
                        " |       |-- doc \n"
                        " |       `-- src \n"
                        " `-- usr \n"
                        "     `-- bin \n";

struct DumpCase {
    const char* name;
    std::vector<std::string> args;
    const char* expect;
};

class GraphicsDump : public testing::TestWithParam<DumpCase> {};

TEST_P(GraphicsDump, PrintsTheWholeTree) {
    CliEnv env;
    // Unsorted, with a repeated and a slashed path: the tree is sorted and
    // every directory appears once.
    env.writeTreedata(
        {"/usr/bin", "/home/user/src", "/home/other", "/home/user/doc/", "/home//user/src"});
    RunResult r = env.run(GetParam().args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, GetParam().expect);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(env.goScript().find("cd "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GraphicsDump,
                         testing::Values(DumpCase{"Wide", {"-gd"}, kWide},
                                         DumpCase{"Compact", {"-gd", "-Tc"}, kCompact},
                                         // The dump never draws double-width cells.
                                         DumpCase{"WideCJK", {"-gd", "-Td"}, kWide},
                                         DumpCase{"CompactCJK", {"-gd", "-Tc", "-Td"}, kCompact}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GraphicsDumpEdges, EmptyTreedataShowsOnlyTheRoot) {
    CliEnv env;
    env.writeTreedata({});
    RunResult r = env.run({"-gd"});
    EXPECT_EQ(r.out, " / \n");
}

// A single match is dumped too: the run goes nowhere and, when that
// directory is gone, leaves the tree-data file as it was.
TEST(GraphicsDumpEdges, SingleMatchIsDumpedNotEntered) {
    CliEnv env;
    env.mkdirs({"a/src"});
    for (const std::string& only : {env.path("a/src"), env.path("gone/src")}) {
        env.writeTreedata({only});
        const std::string before = env.read("treedata.tov");
        RunResult r = env.run({"-gd", "src"});
        EXPECT_EQ(r.status, 0) << only;
        EXPECT_NE(r.out.find(" src \n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("->"), std::string::npos) << r.out;
        EXPECT_EQ(env.goScript().find("cd "), std::string::npos) << only;
        EXPECT_EQ(env.read("treedata.tov"), before) << only;
    }
}

TEST(GraphicsDumpEdges, MatchesKeepTheOrderOfTheirWholePaths) {
    CliEnv env;
    env.mkdirs({"a-c/src", "a/src", "b/src"});
    env.writeTreedata({env.path("b/src"), env.path("a/src"), env.path("a-c/src")});
    RunResult r = env.run({"-gd", "src"});
    EXPECT_EQ(r.status, 0);
    // The hyphen sorts before the slash, so a-c comes before a.
    std::string out = r.out;
    std::size_t ac = out.find(" a-c --- src ");
    std::size_t a = out.find(" a --- src ");
    std::size_t b = out.find(" b --- src ");
    ASSERT_NE(ac, std::string::npos) << out;
    ASSERT_NE(a, std::string::npos) << out;
    ASSERT_NE(b, std::string::npos) << out;
    EXPECT_LT(ac, a);
    EXPECT_LT(a, b);
    EXPECT_EQ(env.goScript().find("cd "), std::string::npos);
}

TEST(GraphicsDumpEdges, OverlongLineIsReplaced) {
    CliEnv env;
    std::string deep;
    for (int i = 0; i < 400; ++i) deep += "/x";
    env.writeTreedata({deep, "/y"});
    RunResult r = env.run({"-gd"});
    // 400 levels need 6 columns each: more than a line holds.
    EXPECT_EQ(r.out, "Tov: error: path too long\n    `- y \n");
    // The compact form needs 4 columns per level and fits.
    r = env.run({"-gd", "-Tc"});
    std::vector<std::string> lines = tovtest::lines(r.out);
    ASSERT_EQ(lines.size(), 402u);
    EXPECT_EQ(lines[400].size(), 400u * 4 + 3);
    EXPECT_EQ(lines[401], " `-- y ");
}

} // namespace
