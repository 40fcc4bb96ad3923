// "tov --complete WORD": the words the shells' completions offer, and that a
// completed word, given back to the tool, finds exactly its directory.
#include "support/cli_env.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

class Complete : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const std::string& name : kNames) env.mkdirs({"odd/" + name});
        // Look-alikes that a wildcard left in a completed word would match.
        env.mkdirs({"odd/brXet", "odd/aXb", "odd/qXx", "odd/it's Xa"});
        std::vector<std::string> lines = {env.path("odd")};
        for (const std::string& name : kNames) lines.push_back(env.path("odd/" + name));
        for (const char* n : {"brXet", "aXb", "qXx", "it's Xa"})
            lines.push_back(env.path(std::string("odd/") + n));
        env.writeTreedata(lines);
    }

    std::vector<std::string> complete(const std::string& word) {
        return lines(env.run({"--complete", word}).out);
    }

    // The last three begin as an option or a stack move would.
    const std::vector<std::string> kNames = {"br[ack]et",  "a*b",   "q?x",  "it's \"a*b?\" [1]",
                                             "Tax Return", "=list", "-old", "+x1"};
    CliEnv env;
};

// Every word offered, given back to the search, finds exactly one directory,
// and each name is found by a word offered for its beginning.
TEST_F(Complete, EveryCompletedWordFindsExactlyItsDirectory) {
    for (const std::string& name : kNames) {
        for (const std::string& typed : {name.substr(0, 2), "odd/" + name.substr(0, 2)}) {
            std::vector<std::string> found;
            for (const std::string& word : complete(typed)) {
                RunResult r = env.run({"-GN", "-od", word});
                ASSERT_EQ(lines(r.out).size(), 1u) << typed << " -> " << word << ": " << r.out;
                found.push_back(r.out);
            }
            EXPECT_NE(std::find(found.begin(), found.end(), env.path("odd/" + name) + "\n"),
                      found.end())
                << typed;
        }
    }
}

TEST_F(Complete, WildcardCharactersAreWrittenAsSets) {
    EXPECT_EQ(complete("odd/br"), (std::vector<std::string>{"odd/brXet", "odd/br[[]ack]et"}));
    EXPECT_EQ(complete("q?"), (std::vector<std::string>{"qXx", "q[?]x"}));
}

// Completion reads the alias file as the search does: only the blank
// separates, a line cut at the length limit is no alias, and only names the
// search finds as written are offered.
TEST_F(Complete, AliasNamesAreThoseTheSearchFinds) {
    env.write("alias.tov", "web\t" + env.path("odd") + "\nwork " + env.path("odd") + "\n" +
                               "wide /" + std::string(1100, 'w') + "\n" +
                               // The search drops a leading '/' of an alias.
                               "/wx " + env.path("odd") + "\n" +
                               // Read as a stack move, never as the alias.
                               "=w " + env.path("odd") + "\n");
    EXPECT_EQ(complete("w"), std::vector<std::string>{"work"});
    EXPECT_EQ(complete("=w"), std::vector<std::string>{});
    EXPECT_EQ(complete(""), std::vector<std::string>{"work"});
}

TEST_F(Complete, NeverScansWritesOrMoves) {
    env.write("stack.tov", "0 0\n" + env.path("odd") + "\n");
    RunResult r = env.run({"--complete", "Tax"});
    EXPECT_EQ(r.out, "Tax Return\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(env.exists("tov.go"));
    EXPECT_EQ(env.read("stack.tov"), "0 0\n" + env.path("odd") + "\n");
    ::unlink(env.path("treedata.tov").c_str());
    r = env.run({"--complete", "Tax"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(env.exists("treedata.tov"));
    EXPECT_FALSE(env.exists("tov.go"));
}

TEST_F(Complete, BannedAndHostileNamesAreNotOffered) {
    env.mkdirs({"odd/es\x1b[2Jc", "odd/esc"});
    env.writeTreedata(
        {env.path("odd/es\x1b[2Jc"), env.path("odd/esc"), env.path("odd/Tax Return")});
    env.write("ban.tov", env.path("odd/Tax Return") + "\n");
    EXPECT_EQ(complete("es"), std::vector<std::string>{"esc"});
    EXPECT_EQ(complete("Tax"), std::vector<std::string>{});
}

} // namespace
