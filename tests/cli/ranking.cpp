// Ranking by use end to end: the visits each kind of run counts, ageing,
// the three kinds of TOVRANK value, the lists in ranked order, import,
// "--ranks", and the log following the stale-path cleanup.
#include "support/cli_env.h"

#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

std::string realDir(const std::string& p) {
    char buf[4096];
    return ::realpath(p.c_str(), buf) ? buf : p;
}

long long now() {
    return static_cast<long long>(std::time(nullptr));
}

class Ranking : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = realDir(env_.home());
        env_.mkdirs({"a/src", "b/src", "c/src", "d/src"});
        env_.writeTreedata({p("a/src"), p("b/src"), p("c/src"), p("d/src")});
    }
    std::string p(const std::string& rel) const { return home_ + "/" + rel; }
    RunResult run(const std::string& rank, const std::vector<std::string>& args,
                  const std::string& input = "", const std::string& cwd = "") {
        if (rank.empty())
            env_.env.erase("TOVRANK");
        else
            env_.env["TOVRANK"] = rank;
        return env_.run(args, input, cwd);
    }
    std::string visits() const { return env_.exists("visits.tov") ? env_.read("visits.tov") : ""; }
    // "COUNT PATH" for each line of the log (the time left out).
    std::vector<std::string> counts() const {
        std::vector<std::string> out;
        for (const std::string& l : tovtest::lines(visits())) {
            std::size_t a = l.find(' '), b = l.find(' ', a + 1);
            out.push_back(l.substr(0, a) + " " + l.substr(b + 1));
        }
        return out;
    }
    // A log line for dir visited count times, age seconds ago.
    std::string line(const std::string& count, long long age, const std::string& rel) const {
        return count + " " + std::to_string(now() - age) + " " + p(rel) + "\n";
    }
    std::string dump(const std::vector<std::string>& rels) const {
        std::string out;
        for (const std::string& r : rels) out += p(r) + "\n";
        return out;
    }
    std::string cd(const std::string& rel) const { return "cd " + p(rel) + "\n"; }
    CliEnv env_;
    std::string home_;
};

TEST_F(Ranking, EveryRunThatGoesSomewhereCountsOneVisit) {
    run("list", {"a/src"});                     // a search, one match
    run("list", {"-o", "src"}, "2\n");          // a choice in the list
    run("list", {"-c", p("c/src")});            // a direct change
    run("list", {"-"});                         // a stack move (to b/src)
    run("list", {"-j", "src"}, "", p("a/src")); // just-go: the next after a/src
    run("list", {"-od", "src"});                // no destination: no visit
    EXPECT_EQ(counts(),
              (std::vector<std::string>{"1 " + p("a/src"), "3 " + p("b/src"), "1 " + p("c/src")}));
    std::string first = tovtest::lines(visits())[0];
    long long t = std::stoll(first.substr(first.find(' ') + 1));
    EXPECT_LE(std::llabs(t - now()), 5) << first;
}

TEST_F(Ranking, TheCanonicalDirectoryIsCounted) {
    ASSERT_EQ(::symlink(p("d").c_str(), p("link").c_str()), 0);
    env_.writeTreedata({p("link/src")});
    run("list", {"src"});
    EXPECT_EQ(env_.goScript(), cd("d/src"));
    EXPECT_EQ(counts(), (std::vector<std::string>{"1 " + p("d/src")}));
}

TEST_F(Ranking, ANameALineFileCannotHoldIsNotRecorded) {
    for (const char* name : {"new\nline", "carriage\rreturn"}) {
        env_.mkdirs({name});
        RunResult r = run("list", {"-c", p(name)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(visits(), "") << name;
    }
}

TEST_F(Ranking, OffTheLogIsNeitherReadNorWritten) {
    // A log that would reorder the list if it were read.
    std::string log = line("5", 0, "d/src") + line("3", 0, "b/src");
    env_.write("visits.tov", log);
    for (const char* rank : {"", "unset"}) {
        if (std::string(rank) == "unset")
            env_.env.erase("TOVRANK");
        else
            env_.env["TOVRANK"] = rank;
        RunResult r = env_.run({"-od", "src"});
        EXPECT_EQ(r.out, dump({"a/src", "b/src", "c/src", "d/src"}));
        EXPECT_EQ(r.err, "");
        r = env_.run({"-o", "src"}, "4\n");
        EXPECT_EQ(r.out.substr(0, 3 + p("a/src").size()), "1  " + p("a/src"));
        env_.run({"a/src"});
        env_.run({"-c", p("c/src")});
        env_.run({"-"});
        EXPECT_EQ(visits(), log);
    }
    std::remove(env_.path("visits.tov").c_str());
    env_.env.erase("TOVRANK");
    env_.run({"a/src"});
    EXPECT_FALSE(env_.exists("visits.tov"));
}

TEST_F(Ranking, ListPutsTheVisitedFirstByScore) {
    // c: 3 visits two days ago (1.5); d: 1 visit now (4); b: 1 visit two
    // hours ago (2).
    env_.write("visits.tov",
               line("3", 2 * 86400, "c/src") + line("1", 10, "d/src") + line("1", 7200, "b/src"));
    RunResult r = run("list", {"-od", "src"});
    EXPECT_EQ(r.out, dump({"d/src", "b/src", "c/src", "a/src"}));
    EXPECT_EQ(r.err, "");
    // The numbered list counts in that order, and the answer names that entry.
    r = run("list", {"-o", "src"}, "2\n");
    EXPECT_EQ(r.out, "1  " + p("d/src") + "\n2  " + p("b/src") + "\n3  " + p("c/src") + "\n4  " +
                         p("a/src") +
                         "\n\nPerfect match for 4 directories.\n"
                         "Please choose one (<Enter> to abort): -> " +
                         p("b/src") + "\n");
    EXPECT_EQ(env_.goScript(), cd("b/src"));
    // That visit made b the best (2 visits now: 8). Without a terminal the
    // full-screen list falls back to the same ranked list.
    r = run("list", {"src"}, "1\n");
    EXPECT_EQ(env_.goScript(), cd("b/src"));
    // Wild matches are ranked too.
    r = run("list", {"-od", "sr"});
    EXPECT_EQ(r.out, dump({"b/src", "d/src", "c/src", "a/src"}));
}

TEST_F(Ranking, GoTakesTheBestVisitedCandidate) {
    env_.write("visits.tov", line("1", 7200, "b/src") + line("2", 10, "c/src"));
    RunResult r = run("go", {"src"});
    EXPECT_EQ(r.out, "-> " + p("c/src") + "\n");
    EXPECT_EQ(env_.goScript(), cd("c/src"));
    EXPECT_EQ(counts(), (std::vector<std::string>{"1 " + p("b/src"), "3 " + p("c/src")}));

    // The lists on standard output stay lists, in ranked order.
    r = run("go", {"-od", "src"});
    EXPECT_EQ(r.out, dump({"c/src", "b/src", "a/src", "d/src"}));
    r = run("go", {"-o", "src"}, "\n");
    EXPECT_EQ(r.out.substr(0, 3 + p("c/src").size()), "1  " + p("c/src"));
    // Just-go takes the next after the current directory in byte order.
    run("go", {"-j", "src"}, "", p("c/src"));
    EXPECT_EQ(env_.goScript(), cd("d/src"));
    // The tree browser's dump shows the tree.
    r = run("go", {"-gd", "src"});
    EXPECT_NE(r.out.find("src"), std::string::npos);
    EXPECT_EQ(env_.goScript(), "\n");
}

TEST_F(Ranking, GoWithoutAVisitedCandidateAsksAsTheListDoes) {
    env_.write("visits.tov", line("4", 10, "elsewhere"));
    RunResult r = run("go", {"src"}, "3\n");
    EXPECT_EQ(r.err, "Tov: error: Error opening terminal, falling back to stdout interface.\n");
    EXPECT_EQ(r.out.substr(0, 3 + p("a/src").size()), "1  " + p("a/src"));
    EXPECT_EQ(env_.goScript(), cd("c/src"));
}

TEST_F(Ranking, AnUnknownValueWarnsOnceAndRanksAsList) {
    env_.write("visits.tov", line("1", 10, "d/src"));
    RunResult r = run("yes please", {"-od", "src"});
    EXPECT_EQ(r.err, "Tov: error: TOVRANK=yes please is not known, ranking as for \"list\" "
                     "(accepted values: list, go)\n");
    EXPECT_EQ(r.out, dump({"d/src", "a/src", "b/src", "c/src"}));
    // A control character in the value reaches the terminal only as text.
    r = run("\x1b[2J", {"-od", "nothing-matches"});
    EXPECT_EQ(r.err, "Tov: error: TOVRANK=\\x1b[2J is not known, ranking as for \"list\" "
                     "(accepted values: list, go)\n");
}

TEST_F(Ranking, VerboseSaysWhetherRankingIsOn) {
    RunResult off = run("", {"-v", "-od", "nothing"});
    EXPECT_EQ(off.out.find("ranking"), std::string::npos) << off.out;
    RunResult on = run("go", {"-v", "-od", "nothing"});
    EXPECT_NE(on.out.find("Tov: ranking by use is on (go), visits in \"" + env_.home() +
                          "/visits.tov\"\n"),
              std::string::npos)
        << on.out;
}

TEST_F(Ranking, AgeingKeepsTheCountsUnderTenThousand) {
    long long t = now() - 100;
    env_.write("visits.tov", "9000 " + std::to_string(t) + " " + p("a/src") + "\n999.5 " +
                                 std::to_string(t) + " " + p("b/src") + "\n1.05 " +
                                 std::to_string(t) + " " + p("c/src") + "\n");
    run("list", {"a/src"});
    // 9001, 999.5 and 1.05 add up to more than 10 000: each is multiplied by
    // 0.9 and c (0.95) goes.
    EXPECT_EQ(counts(), (std::vector<std::string>{"8100.9 " + p("a/src"), "899.55 " + p("b/src")}));
    // b keeps its time, a has the new one.
    EXPECT_NE(visits().find("899.55 " + std::to_string(t) + " "), std::string::npos);
}

TEST_F(Ranking, ImportMergesScoresAndFullLines) {
    long long old = now() - 30 * 86400;
    env_.write("visits.tov", "2 " + std::to_string(old) + " " + p("a/src") + "\n");
    env_.write("other.txt", "  12.5 " + p("b/src") + "\n" + // SCORE PATH
                                "3 " + std::to_string(old + 5) + " " + p("a/src") + "\n" + // full
                                "4 " + std::to_string(old - 5) + " " + p("a/src") + "\n" +
                                "not a line\n\n" + "7 " + p("link") + "\n");
    ASSERT_EQ(::symlink(p("c/src").c_str(), p("link").c_str()), 0);
    RunResult r = run("", {"--import-visits", env_.path("other.txt")});
    EXPECT_EQ(r.out, "Tov: 4 lines of " + env_.path("other.txt") + " merged into " + env_.home() +
                         "/visits.tov\n");
    EXPECT_EQ(r.err, "Tov: error: 1 line of " + env_.path("other.txt") +
                         " is neither SCORE PATH nor COUNT LAST-TIME PATH\n");
    EXPECT_EQ(env_.goScript(), "\n");
    // a: 2 + 3 + 4 with the latest of the three times; b and the link's
    // target (c) visited now.
    EXPECT_EQ(counts(), (std::vector<std::string>{"9 " + p("a/src"), "12.5 " + p("b/src"),
                                                  "7 " + p("c/src")}));
    EXPECT_NE(visits().find("9 " + std::to_string(old + 5) + " " + p("a/src")), std::string::npos);

    r = run("", {"--import-visits", env_.path("missing.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Tov: error: Unable to read file " + env_.path("missing.txt") +
                         ": No such file or directory\n");
    // Through a pipe, as another jumper's list is handed over.
    r = env_.sh(tovtest::shq(tovtest::tovBinary()) + " --import-visits /dev/stdin <<'EOF'\n1 " +
                p("d/src") + "\nEOF\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(counts().back(), "1 " + p("d/src"));
}

TEST_F(Ranking, RanksShowsTheLogHighestFirst) {
    env_.write("visits.tov", line("3", 2 * 86400, "c/src") + line("1", 10, "d/src") +
                                 line("1.5", 7200, "b/src") + line("1", 30 * 86400, "a/src"));
    RunResult r = run("list", {"--ranks"});
    EXPECT_EQ(r.out, "    4.00 " + p("d/src") + "\n    3.00 " + p("b/src") + "\n    1.50 " +
                         p("c/src") + "\n    0.25 " + p("a/src") + "\n");
    EXPECT_EQ(env_.goScript(), "\n");
    // What it prints imports again.
    env_.write("ranks.txt", r.out);
    std::remove(env_.path("visits.tov").c_str());
    run("list", {"--import-visits", env_.path("ranks.txt")});
    EXPECT_EQ(counts(), (std::vector<std::string>{"0.25 " + p("a/src"), "3 " + p("b/src"),
                                                  "1.5 " + p("c/src"), "4 " + p("d/src")}));
}

TEST_F(Ranking, TheStaleCleanupTakesTheLogAlong) {
    env_.mkdirs({"gone/src/deep"});
    env_.writeTreedata({p("a/src"), p("gone/src"), p("gone/src/deep")});
    std::string keep = line("2", 10, "a/src") + line("1", 10, "a/src/x");
    std::string stale = line("5", 10, "gone/src") + line("1", 10, "gone/src/deep");
    ASSERT_EQ(::rmdir(p("gone/src/deep").c_str()), 0);
    ASSERT_EQ(::rmdir(p("gone/src").c_str()), 0);
    // With -k both files keep the path.
    env_.write("visits.tov", keep + stale);
    RunResult r = run("go", {"-k", "src"});
    EXPECT_NE(r.out.find("Cannot change to " + p("gone/src")), std::string::npos) << r.out;
    EXPECT_EQ(visits(), keep + stale);
    r = run("go", {"src"});
    EXPECT_NE(r.out.find("Cannot change to " + p("gone/src")), std::string::npos) << r.out;
    EXPECT_EQ(visits(), keep);
    EXPECT_EQ(env_.read("treedata.tov"), p("a/src") + "\n");
}

} // namespace
