// Exclusions that last (exclude.tov), exclusions by directory name, relative
// exclusion paths, and the hint after a first scan of a developer's home.
#include "support/cli_env.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

// A developer's home: projects with dependency, cache and build trees.
void makeProjects(const CliEnv& env) {
    // Several names here only resemble an excluded one: node_modules2, node_modules_notes and tmp2
    // begin with a name that some case leaves out. They must stay listed, so a match by prefix
    // instead of by whole name makes a case fail.
    env.mkdirs({"proj/web/src", "proj/web/node_modules/left-pad/lib", "proj/web/node_modules2",
                "proj/api/.git/objects", "proj/api/pkg.egg-info", "proj/api/srcs", "tmp/cache",
                "tmp2", "docs/node_modules_notes"});
}

std::vector<std::string> treedataLines(const CliEnv& env) {
    std::vector<std::string> l = tovtest::lines(env.read("treedata.tov"));
    std::sort(l.begin(), l.end());
    return l;
}

// Compares whole lines with the absolute path of rel, so a directory counts as listed only by its
// own line and not because something below it is there. The file is read again on each call, so
// the answer reflects the latest run.
bool listed(const CliEnv& env, const std::string& rel) {
    std::vector<std::string> l = treedataLines(env);
    return std::find(l.begin(), l.end(), env.path(rel)) != l.end();
}

// One row gives the exclusions through options, exclude.tov or TOVEXCLUDE, then names what the
// scan must leave out and what it must still find.
struct ExclusionCase {
    const char* name;
    std::vector<std::string> args; // "{H}" stands for HOME
    const char* cwd;               // relative to HOME
    std::string exclude_tov;       // content of exclude.tov ("" for none)
    std::string tovexclude;        // TOVEXCLUDE ("" for none)
    // Rows often name both the excluded directory and one below it, since leaving out a directory
    // must leave out its whole subtree.
    std::vector<std::string> gone; // directories that must not be listed
    std::vector<std::string> kept; // directories that must be listed
};

class Exclusions : public ::testing::TestWithParam<ExclusionCase> {};

TEST_P(Exclusions, LeaveOutWhatTheyName) {
    const ExclusionCase& c = GetParam();
    CliEnv env;
    makeProjects(env);
    if (!c.exclude_tov.empty()) env.write("exclude.tov", c.exclude_tov);
    if (!c.tovexclude.empty()) env.env["TOVEXCLUDE"] = c.tovexclude;
    // Written for each case, though only the row that passes -xf names it. The capitals in
    // *.EGG-INFO must still match pkg.egg-info.
    env.write("names.tov", "node_modules\n*.EGG-INFO\n");
    std::vector<std::string> args;
    for (std::string a : c.args) {
        // Only a leading {H} is replaced: "{H}/tmp" becomes HOME followed by "/tmp", and a bare
        // "{H}" becomes HOME itself. The loop works on a copy because the case is const.
        if (a.rfind("{H}", 0) == 0) a = env.home() + a.substr(3);
        args.push_back(a);
    }
    // The second argument is standard input, empty here. The third is the working directory, which
    // relative exclusions are resolved against.
    RunResult r = env.run(args, "", env.path(c.cwd));
    // Has to stop the test: after a failed run that wrote no list, every check for an absent
    // directory would pass without proving anything.
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& g : c.gone) EXPECT_FALSE(listed(env, g)) << g;
    // These checks also catch an empty or truncated list, which the loop above would accept.
    for (const std::string& k : c.kept) EXPECT_TRUE(listed(env, k)) << k;
}

const std::vector<std::string> kNodeModules = {"proj/web/node_modules",
                                               "proj/web/node_modules/left-pad/lib"};
const std::vector<std::string> kKeptAlways = {"proj/web/src", "proj/web/node_modules2",
                                              "docs/node_modules_notes", "tmp2", "proj/api/srcs"};

// Each row's name becomes part of the test's name, so it must be unique and use only characters
// GoogleTest accepts. In RelativePath the working directory is HOME/proj, so "./web/node_modules"
// means HOME/proj/web/node_modules and "../tmp" means HOME/tmp. In NameEnvironment semicolons
// separate the entries; "x" matches no directory made here, and the empty entry after the last
// semicolon must exclude nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Exclusions,
    ::testing::Values(
        // exclude.tov holds for every scan, -s and -S alike.
        ExclusionCase{"ExcludeFileAndRescan",
                      {"-s"},
                      ".",
                      "node_modules\n.git\n",
                      "",
                      {"proj/web/node_modules", "proj/web/node_modules/left-pad", "proj/api/.git",
                       "proj/api/.git/objects"},
                      kKeptAlways},
        ExclusionCase{"ExcludeFileAndPathScan",
                      {"-S", "{H}"},
                      ".",
                      "*.egg-info\n" + std::string("/nowhere\n"),
                      "",
                      {"proj/api/pkg.egg-info"},
                      {"proj/web/node_modules", "proj/api/srcs"}},
        // A bare name anywhere an exclusion is given; wildcards and letter
        // case as for paths.
        ExclusionCase{
            "NameOption", {"-x", "node_modules", "-s"}, ".", "", "", kNodeModules, kKeptAlways},
        ExclusionCase{"NameWildcardOption",
                      {"-x", "*.egg-info", "-x", ".GIT", "-s"},
                      ".",
                      "",
                      "",
                      {"proj/api/pkg.egg-info", "proj/api/.git/objects"},
                      kKeptAlways},
        ExclusionCase{
            "NameEnvironment", {"-s"}, ".", "", "x;node_modules;", kNodeModules, kKeptAlways},
        ExclusionCase{"NameFile",
                      {"-xf", "{H}/names.tov", "-s"},
                      ".",
                      "",
                      "",
                      {"proj/web/node_modules", "proj/api/pkg.egg-info"},
                      kKeptAlways},
        // A relative path is taken against the working directory.
        ExclusionCase{"RelativePath",
                      {"-x", "./web/node_modules", "-x", "../tmp", "-s"},
                      "proj",
                      "",
                      "",
                      {"proj/web/node_modules", "tmp", "tmp/cache"},
                      kKeptAlways},
        ExclusionCase{"RelativePathInEnvironment",
                      {"-s"},
                      "proj/web",
                      "",
                      "node_modules/left-pad",
                      {"proj/web/node_modules/left-pad/lib"},
                      {"proj/web/node_modules"}},
        // Path patterns work as they always did.
        ExclusionCase{"AbsolutePath",
                      {"-x", "{H}/tmp", "-s"},
                      ".",
                      "",
                      "",
                      {"tmp", "tmp/cache"},
                      kKeptAlways},
        ExclusionCase{
            "PathPattern", {"-x", "*/node_modules", "-s"}, ".", "", "", kNodeModules, kKeptAlways}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that only makes the hint worth it: 150 lines below node_modules.
void makeBulkyHome(const CliEnv& env) {
    makeProjects(env);
    std::vector<std::string> many;
    // With left-pad and left-pad/lib from makeProjects this makes 152 directories below
    // node_modules. The hint test expects exactly that number, so a change here or in makeProjects
    // must be carried over to it.
    for (int i = 0; i < 150; ++i) many.push_back("proj/web/node_modules/pkg" + std::to_string(i));
    env.mkdirs(many);
}

TEST(ScanHint, FirstAutomaticScanOfABulkyHomeEndsWithAHint) {
    CliEnv env;
    makeBulkyHome(env);
    // No tree-data file exists yet, so a plain search for src has to scan first.
    RunResult r = env.run({"src"});
    EXPECT_EQ(r.status, 0) << r.err;
    // 150 packages plus left-pad and left-pad/lib; node_modules itself is not counted, or this
    // would be 153. The total that follows is left unchecked.
    EXPECT_NE(r.err.find("Tov: hint: 152 of the "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" directories found lie below node_modules; to leave them out of every "
                         "scan: echo node_modules >> ~/exclude.tov, then tov -s\n"),
              std::string::npos)
        << r.err;
    // A single line end means the hint is the only thing on standard error.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(listed(env, "proj/web/node_modules/pkg7")) << "a hint only";

    // The file exists now: no scan, no hint.
    r = env.run({"src"});
    EXPECT_EQ(r.err, "");
    // Following the hint leaves them out.
    env.sh("echo node_modules >> ~/exclude.tov");
    r = env.run({"-s"});
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(listed(env, "proj/web/node_modules/pkg7"));
}

TEST(ScanHint, NamesTheFileInTovHome) {
    CliEnv env;
    makeBulkyHome(env);
    std::vector<std::string> git;
    // With .git/objects this makes 21 directories below .git, far fewer than below node_modules
    // but enough for the hint to name both.
    for (int i = 0; i < 20; ++i) git.push_back("proj/api/.git/o" + std::to_string(i));
    env.mkdirs(git);
    // The space checks that the suggested command escapes the path for the shell.
    const std::string place = env.root() + "/my place";
    env.env["TOVHOME"] = place;
    RunResult r = env.run({"src"});
    // With two names the command changes from echo to printf, which writes one name per line. The
    // C++ literal '%s\\n' stands for '%s\n' in the message.
    EXPECT_NE(r.err.find("below node_modules, .git; to leave them out of every scan: printf "
                         "'%s\\n' node_modules .git >> " +
                         env.root() + "/my\\ place/exclude.tov, then tov -s\n"),
              std::string::npos)
        << r.err;
}

TEST(ScanHint, NoHintForATidyHome) {
    CliEnv env;
    makeProjects(env);
    RunResult r = env.run({"src"});
    EXPECT_EQ(r.status, 0);
    // The two directories below node_modules are too few for a hint, and nothing else may be
    // reported either.
    EXPECT_EQ(r.err, "");
}

} // namespace
