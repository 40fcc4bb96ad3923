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

// A directory name and the beginning of it that a user types.
struct Typed {
    std::string name;
    std::string typed;
};

class Complete : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::string> names;
        for (const Typed& t : kNames) names.push_back(t.name);
        // Look-alikes that a wildcard left in a completed word would match,
        // or that differ from a name only in a mark or an invalid byte.
        for (const char* n : {"brXet", "aXb", "qXx", "it's Xa", "Ecole", "caf\xe9"})
            names.push_back(n);
        std::vector<std::string> lines = {env.path("odd")};
        for (const std::string& name : names) {
            env.mkdirs({"odd/" + name});
            lines.push_back(env.path("odd/" + name));
        }
        env.writeTreedata(lines);
    }

    std::vector<std::string> complete(const std::string& word) {
        return lines(env.run({"--complete", word}).out);
    }

    // Under the UTF-8 locale of the runs: names stored composed or
    // decomposed, typed in the other letter case, Greek sigma in its three
    // forms.
    const std::vector<Typed> kNames = {
        {"br[ack]et", "br"},
        {"a*b", "a*"},
        {"q?x", "q?"},
        {"it's \"a*b?\" [1]", "it"},
        {"Tax Return", "Ta"},
        // Beginning as an option or a stack move would.
        {"=list", "=l"},
        {"-old", "-o"},
        {"+x1", "+x"},
        {"École", "éc"},
        {"re\xcc\x81sume\xcc\x81", "rés"}, // résumé, decomposed
        {"Σοφία", "σο"},
        {"λόγος", "ΛΌΓΟΣ"},
        {"café", "caf"},
        {"\xe2\x84\xaa"
         "elvin",
         "ke"}, // KELVIN SIGN, composed as K
    };
    CliEnv env;
};

// Every word offered, given back to the search, finds exactly one directory,
// and each name is found by a word offered for its beginning.
TEST_F(Complete, EveryCompletedWordFindsExactlyItsDirectory) {
    for (const auto& [name, start] : kNames) {
        for (const std::string& typed : {start, "odd/" + start}) {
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

// The beginning typed is compared as the search compares names: under a
// UTF-8 locale as characters in composed form, case folded when the typed
// case finds nothing; under another locale as bytes, which offers no name a
// terminal could not show as it is.
TEST_F(Complete, NamesBeginWithTheWordAsTheSearchComparesThem) {
    env.write("alias.tov", "e\xcc\x81te\xcc\x81 " + env.path("odd") + "\n"); // été, decomposed
    struct Row {
        const char* lang;
        std::string typed;
        std::vector<std::string> words;
    };
    const Row rows[] = {
        {"C.UTF-8", "éc", {"École"}},
        {"C.UTF-8", "ÉC", {"École"}},
        {"C.UTF-8", "e", {"Ecole"}},
        {"C.UTF-8", "rés", {"résumé"}}, // offered composed
        {"C.UTF-8", "re", {}},
        {"C.UTF-8", "ΣΟ", {"Σοφία"}},
        {"C.UTF-8", "ςο", {"Σοφία"}},
        {"C.UTF-8", "λόγοσ", {"λόγος"}},
        {"C.UTF-8", "Ke", {"Kelvin"}},
        {"C.UTF-8", "caf", {"café"}},
        {"C.UTF-8", "caf\xc3", {}}, // a stray byte is a character of its own
        {"C.UTF-8", "ét", {"été"}},
        {"C.UTF-8", "Ét", {}}, // alias names keep their case
        {"C", "Ec", {"Ecole"}},
        {"C", "éc", {}},
        {"C", "ca", {}},
        {"C", "ta", {"Tax Return"}},
    };
    for (const Row& row : rows) {
        env.env["LANG"] = row.lang;
        EXPECT_EQ(complete(row.typed), row.words) << row.lang << " " << row.typed;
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
