// Paths at the length limit: a destination is always written whole, and a
// path that had to be cut to fit is never entered or recorded in place of
// the one that was meant (the cut form may well name another, existing
// directory).
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace tovtest;

namespace {

constexpr std::size_t kMaxPath = 1023;

// Characters that the shells read specially; every one of them must come
// back as itself. (A backslash would be taken for a separator, a line feed
// would end the tree-data line.)
const std::string kSpecials = " ()&$;'\"[]{}|<>`*?!#~=%\t";

std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

// How long the go-script's quoted form of s is at least: one backslash per
// special character (a tab takes two quotes instead).
std::size_t quotedLength(const std::string& s) {
    std::size_t n = s.size();
    for (char c : s)
        if (kSpecials.find(c) != std::string::npos) n += c == '\t' ? 2 : 1;
    return n;
}

// Creates and gives a directory below HOME whose full path is exactly
// `length` characters, made of components of at most 200 characters.
std::string dirOfLength(const CliEnv& env, const std::string& stem, std::size_t length) {
    std::string p = env.home() + "/" + stem;
    while (p.size() < length) {
        std::size_t room = length - p.size();
        if (room <= 1) {
            p += std::string(room, 'z');
            break;
        }
        std::size_t n = std::min<std::size_t>(200, room - 1);
        if (room - 1 - n == 1) --n; // never leave room for a lone '/'
        p += "/" + std::string(n, 'w');
    }
    makeDirs(p);
    return p;
}

// The go-script takes no destination.
void expectNowhere(const CliEnv& env, const RunResult& r, const std::string& wrong) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(env.goScript(), "\n") << "went to a cut path";
    if (env.exists("stack.tov")) {
        EXPECT_EQ(env.read("stack.tov").find(wrong + "\n"), std::string::npos)
            << "recorded a cut path on the stack";
    }
    EXPECT_FALSE(r.err.empty()) << "the cut was not reported";
}

// A deep directory full of shell characters whose quoted form passes 1020
// characters: every shell that sources the go-script ends up in exactly that
// directory.
TEST(LongDestination, QuotedPathIsWrittenWholeAndEntered) {
    CliEnv env;
    std::string dir = env.home();
    int i = 0;
    while (dir.size() < 940) dir += "/d" + std::to_string(i++) + kSpecials;
    dir += "/target_here";
    ASSERT_LE(dir.size(), kMaxPath);
    ASSERT_GT(quotedLength(dir), 1020u);
    makeDirs(dir);
    env.writeTreedata({dir});

    RunResult r = env.run({"target_here"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> go = lines(env.goScript());
    ASSERT_FALSE(go.empty());
    EXPECT_GT(go.back().size(), 3 + 1020u) << "the cd line was cut";

    for (const char* shell : {"bash", "sh", "dash", "zsh", "ksh"}) {
        if (!haveCommand(shell)) continue;
        std::vector<std::string> argv{
            "/bin/sh", "-c",
            std::string(shell) + " -c 'cd \"$0\" && . ./tov.go && pwd -P' " + shq(env.home())};
        RunResult s = env.exec(argv);
        EXPECT_EQ(s.status, 0) << shell << ": " << s.err;
        EXPECT_EQ(s.out, realPath(dir) + "\n") << shell;
    }
    // The stack records it whole too.
    EXPECT_NE(env.read("stack.tov").find(realPath(dir) + "\n"), std::string::npos);
}

class CutPath : public ::testing::Test {
  protected:
    void SetUp() override {
        // The directory that the cut form of a longer path names.
        cut = dirOfLength(env, "cut", kMaxPath);
        ASSERT_EQ(cut.size(), kMaxPath);
        other = env.path("other");
        makeDirs(other);
    }
    CliEnv env;
    std::string cut;
    std::string other;
};

// A directory argument longer than the limit, whose first 1023 characters
// name an existing directory.
TEST_F(CutPath, ArgumentIsNotSearchedCut) {
    env.writeTreedata({other, cut});
    RunResult r = env.run({cut + "/more"});
    expectNowhere(env, r, cut);
}

TEST_F(CutPath, ArgumentIsNotEnteredDirectly) {
    env.writeTreedata({other});
    RunResult r = env.run({"-c", cut + "/more"});
    expectNowhere(env, r, cut);
}

// A tree-data line longer than the limit: its cut form is no candidate.
TEST_F(CutPath, TreedataLineIsNoCandidate) {
    std::string name = cut.substr(cut.rfind('/') + 1);
    env.writeTreedata({other, cut + "/beyond/the/limit"});
    RunResult r = env.run({name});
    expectNowhere(env, r, cut);
}

// A stack file line longer than the limit (edited by hand): going back does
// not go to its cut form.
TEST_F(CutPath, StackEntryIsNotAStackTarget) {
    env.write("stack.tov", "0 0\n" + cut + "/beyond\n");
    RunResult r = env.run({"-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(env.goScript().find(cut), std::string::npos) << "went to a cut stack entry";
}

// An alias whose DIRECTORY does not fit on a line of the alias file.
TEST_F(CutPath, AliasDirectoryIsNotEnteredCut) {
    std::string dir = dirOfLength(env, "alias", kMaxPath - 3);
    env.writeTreedata({other});
    env.write("alias.tov", "zz " + dir + "/beyond\n");
    RunResult r = env.run({"zz"});
    expectNowhere(env, r, dir);
}

// An option value that names a path and does not fit is reported and does
// nothing: its cut form names the existing directory `cut` (or, for the
// options that make a directory, a missing sibling of the same length).
struct ValueCase {
    const char* name;
    std::vector<std::string> before; // words before the option
    const char* option;
    bool makes = false; // the option would make the directory of the cut form
};

class CutValue : public CutPath, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(CutValue, IsReportedAndDoesNothing) {
    const ValueCase& c = GetParam();
    std::string missing = cut.substr(0, cut.size() - 1) + "y";
    std::string value = (c.makes ? missing : cut) + "/more";
    env.writeTreedata({other});
    env.write("rtdata.tov", "x\n");
    std::vector<std::string> args = c.before;
    args.push_back(c.option);
    args.push_back(value);
    RunResult r = env.run(args);
    // A command that did nothing fails the run; an option without its value
    // leaves the run to go home.
    const std::string command = c.option;
    bool acts = command == "-rmtree" || command == "-r" || command == "-m" || command == "-M" ||
                command == "-S" || command == "+S" || command == "-A" || command == "-E";
    EXPECT_EQ(r.status, acts ? 1 : 0) << r.err;
    EXPECT_NE(r.err.find("Tov: error: Path too long: " + value + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(cut)) << "the cut directory was removed";
    EXPECT_FALSE(std::filesystem::exists(missing)) << "the cut directory was made";
    EXPECT_EQ(env.read("treedata.tov"), other + "\n");
    EXPECT_FALSE(env.exists("extra.tov"));
    EXPECT_EQ(env.goScript().find(cut), std::string::npos);
}

const ValueCase kValueCases[] = {
    {"Rmtree", {"-y"}, "-rmtree"},
    {"Remove", {}, "-r"},
    {"Make", {}, "-m", true},
    {"MakeExtra", {}, "-M", true},
    {"Scan", {}, "-S"},
    {"RelativeScan", {}, "+S"},
    {"AppendScan", {}, "-A"},
    {"ExtraScan", {}, "-E"},
    {"Exclude", {}, "-x"},
    {"ExcludeFile", {}, "-xf"},
    {"Relative", {}, "-n"},
    {"RelativeToo", {}, "+n"},
    {"File", {}, "-f"},
    {"FileToo", {}, "+f"},
    {"GoScript", {}, "-G"},
};

INSTANTIATE_TEST_SUITE_P(Options, CutValue, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An exclusion too long to keep is no exclusion of its cut form.
TEST_F(CutPath, ExclusionIsNotCut) {
    std::string top = env.path("cut");
    RunResult r = env.run({"-x", cut + "/more", "-S", top});
    ASSERT_EQ(r.status, 1) << r.err; // the scan ran, the exclusion was refused
    EXPECT_NE(env.read("treedata.tov").find(cut + "\n"), std::string::npos);
}

// The file a directory value leads to must fit too: "+S DIR" writes
// DIR/rtdata.tov and "-n DIR" reads it, and their cut form DIR/rt may be a
// file of the user's.
TEST(CutFile, DerivedFileIsNotCut) {
    CliEnv env;
    std::string dir = dirOfLength(env, "derived", kMaxPath - 3);
    std::string mine = dir + "/rt";
    writeFile(mine, "the user's own file\n");
    makeDirs(dir + "/sub");
    for (const char* option : {"+S", "-n"}) {
        RunResult r = env.run({option, dir, "sub"});
        EXPECT_NE(r.err.find("Tov: error: Path too long: " + dir + "/rtdata.tov\n"),
                  std::string::npos)
            << option << ": " << r.err;
        EXPECT_EQ(readFile(mine), "the user's own file\n") << option;
    }
    // A value whose absolute form does not fit: the go-script stays where it was.
    std::string place = dir.substr(env.home().size() + 1);
    RunResult r = env.run({"-G", place, "-V"}, "", "");
    EXPECT_NE(r.err.find("Tov: error: Path too long: " + dir + "/tov.go\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(env.goScript(), "\n");
}

// Another user's tree-data file whose name does not fit is not read.
TEST(CutFile, OtherUsersFileIsNotCut) {
    CliEnv env;
    std::string users = env.path("u");
    users +=
        "/" + std::string(1024 - users.size() - std::string("/ann/treedata.tov").size() - 1, 'u');
    std::string first = users + "/ann/treedata.tov";
    ASSERT_EQ(first.size(), 1024u);
    env.env["TOVUSERSHOME"] = users;
    RunResult r = env.run({"-u", "ann", "-V"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Tov: error: Path too long: " + first + "\n"), std::string::npos) << r.err;
}

} // namespace
