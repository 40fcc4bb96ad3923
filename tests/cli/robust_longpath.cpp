// Paths at the length limit: a destination is always written whole, and a
// path that had to be cut to fit is never entered or recorded in place of
// the one that was meant (the cut form may well name another, existing
// directory).
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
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
    EXPECT_EQ(r.status, 0) << r.err;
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

} // namespace
