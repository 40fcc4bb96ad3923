// The visit log: its lines, ageing, scores, forgetting, and the ranking of
// candidates it gives.
#include "stack/visits.h"
#include "support/cli_env.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr long long kNow = 1800000000;

TEST(VisitLog, LinesReadAndWrittenBack) {
    // Blank runs between fields, a CRLF line end and a path with blanks are
    // read; the writer gives single blanks and at most two decimals.
    VisitLog log = parseVisitLog("3 1700000000 /a\n"
                                 "  2.5\t1700000001  /b c \r\n"
                                 "1.25 1700000002 /d");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].path, "/b c ");
    EXPECT_DOUBLE_EQ(log[1].count, 2.5);
    EXPECT_EQ(log[2].last, 1700000002);
    EXPECT_EQ(formatVisitLog(log), "3 1700000000 /a\n"
                                   "2.5 1700000001 /b c \n"
                                   "1.25 1700000002 /d\n");
}

TEST(VisitLog, MalformedLinesAreSkippedAndDuplicatesMerged) {
    VisitLog log = parseVisitLog("x 1 /a\n"
                                 "2 /b\n"
                                 "0 5 /zero\n"
                                 "-1 5 /neg\n"
                                 "1. 5 /dot\n"
                                 "inf 5 /inf\n"
                                 "1e5 5 /exp\n"
                                 "99999999999999999999999 5 /huge\n"
                                 "1 99999999999999999999999 /late\n"
                                 "2 5\n"
                                 "2 5 \n"
                                 "\n"
                                 "2 100 /dup\n"
                                 "1.5 50 /dup\n");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/dup");
    EXPECT_DOUBLE_EQ(log[0].count, 3.5);
    EXPECT_EQ(log[0].last, 100);
}

TEST(VisitLog, AddingKeepsOneLinePerDirectoryAndTheLaterTime) {
    VisitLog log;
    addVisits(log, "/a", 1, 200);
    addVisits(log, "/b", 1, 100);
    addVisits(log, "/a", 2, 150);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_DOUBLE_EQ(log[0].count, 3);
    EXPECT_EQ(log[0].last, 200);
}

TEST(VisitLog, AgeingScalesByNineTenthsAndDropsWhatFallsBelowOne) {
    VisitLog log = parseVisitLog("9001 1 /a\n999.5 2 /b\n1.05 3 /c\n");
    ageVisitLog(log);
    EXPECT_EQ(formatVisitLog(log), "8100.9 1 /a\n899.55 2 /b\n");
    // At the limit nothing changes.
    VisitLog full = parseVisitLog("9999 1 /a\n1 2 /b\n");
    ageVisitLog(full);
    EXPECT_EQ(formatVisitLog(full), "9999 1 /a\n1 2 /b\n");
    // An imported sum far above the limit comes down under it.
    VisitLog big = parseVisitLog("50000 1 /a\n");
    ageVisitLog(big);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_LE(big[0].count, kVisitCountLimit);
    EXPECT_GT(big[0].count, kVisitCountLimit * kVisitAgeing);
}

TEST(VisitLog, KeptSortedByPathWhateverOrderItWasWrittenIn) {
    VisitLog log = parseVisitLog("1 5 /b\n2 6 /a\n3 7 /\xc3\xa9\n4 8 /B\n");
    addVisits(log, "/ab", 1, 9);
    EXPECT_EQ(formatVisitLog(log), "4 8 /B\n2 6 /a\n1 9 /ab\n1 5 /b\n3 7 /\xc3\xa9\n");
}

TEST(VisitLogFile, ARecordedVisitGivesTheSameFileWhicheverWayItIsWritten) {
    // A log as the tool writes it is changed where it stands; any other
    // (unsorted, a line that does not read, no final line end, a sum that
    // asks for ageing) is read, changed and written whole. Both give the
    // sorted log with the visit counted.
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::string t = std::to_string(kNow);
    const Case cases[] = {
        {"new line in the middle", "1 5 /a\n2 6 /c\n", "1 5 /a\n1 " + t + " /b\n2 6 /c\n"},
        {"new line at the end", "1 5 /a\n", "1 5 /a\n1 " + t + " /b\n"},
        {"new line at the start", "1 5 /c\n", "1 " + t + " /b\n1 5 /c\n"},
        {"empty log", "", "1 " + t + " /b\n"},
        {"counted again", "1 5 /a\n2.5 6 /b\n", "1 5 /a\n3.5 " + t + " /b\n"},
        {"unsorted", "2 6 /c\n1 5 /a\n", "1 5 /a\n1 " + t + " /b\n2 6 /c\n"},
        {"twice", "1 5 /b\n1 6 /b\n", "3 " + t + " /b\n"},
        {"bad line", "1 5 /a\nnonsense\n", "1 5 /a\n1 " + t + " /b\n"},
        {"no final line end", "1 5 /a", "1 5 /a\n1 " + t + " /b\n"},
        {"a later time kept", "1 " + std::to_string(kNow + 99) + " /b\n",
         "2 " + std::to_string(kNow + 99) + " /b\n"},
        // The new visit (0.9 after ageing) goes again at once.
        {"ageing", "9999.5 5 /a\n", "8999.55 5 /a\n"},
    };
    for (const Case& c : cases) {
        tovtest::TempDir dir;
        std::string file = dir.path() + "/visits.tov";
        if (std::string(c.name) != "empty log") tovtest::writeFile(file, c.before);
        recordVisit(file.c_str(), "/b", kNow);
        EXPECT_EQ(tovtest::readFile(file), c.after) << c.name;
        EXPECT_TRUE(tovtest::leftoverTemporaries(dir.path()).empty()) << c.name;
    }
}

TEST(VisitLogFile, AnUnreadableLogIsLeftAlone) {
    tovtest::TempDir dir;
    std::string file = dir.path() + "/visits.tov";
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0); // a directory where the log should be
    testing::internal::CaptureStderr();
    recordVisit(file.c_str(), "/b", kNow);
    forgetVisits(file.c_str(), "/b");
    std::string err = testing::internal::GetCapturedStderr();
    // The visit is reported as not written; forgetting finds no log.
    EXPECT_EQ(err, "Tov: error: Unable to write file " + file + ": Is a directory\n");
    EXPECT_TRUE(readVisitLog(file.c_str()).empty());
}

TEST(VisitLog, ScoreWeightsByAge) {
    struct Case {
        long long age;
        double score;
    };
    for (Case c : {Case{0, 8}, Case{3600, 8}, Case{3601, 4}, Case{86400, 4}, Case{86401, 1},
                   Case{7 * 86400, 1}, Case{7 * 86400 + 1, 0.5}, Case{-50, 8}}) {
        Visit v{2, kNow - c.age, "/a"};
        EXPECT_DOUBLE_EQ(visitScore(v, kNow), c.score) << "age " << c.age;
    }
}

TEST(VisitLog, ForgettingTakesTheDirectoryAndWhatIsBelowIt) {
    VisitLog log = parseVisitLog("1 1 /a/b\n1 1 /a/b/c\n1 1 /a/bc\n1 1 /A/b\n1 1 /a\n");
    EXPECT_TRUE(forgetDirectory(log, "/a/b/"));
    EXPECT_EQ(formatVisitLog(log), "1 1 /A/b\n1 1 /a\n1 1 /a/bc\n");
    EXPECT_FALSE(forgetDirectory(log, "/a/b"));
    // A pattern character is only a character.
    VisitLog wild = parseVisitLog("1 1 /x/[y]\n1 1 /x/y\n");
    forgetDirectory(wild, "/x/[y]");
    ASSERT_EQ(wild.size(), 1u);
    EXPECT_EQ(wild[0].path, "/x/y");
}

TEST(VisitLog, ImportLines) {
    struct Case {
        const char* line;
        bool ok;
        double count;
        long long last;
        const char* path;
    };
    const Case cases[] = {
        {"12.5 /a b", true, 12.5, kNow, "/a b"},
        {"   4.0 /z", true, 4, kNow, "/z"},
        {"12.3:\t/x", true, 12.3, kNow, "/x"},
        {"3 1700000000 /c", true, 3, 1700000000, "/c"},
        {"3\t1700000000\t/c d", true, 3, 1700000000, "/c d"},
        {"7 relative", false, 0, 0, ""},
        {"7 1700000000 relative", false, 0, 0, ""},
        {"/no/score", false, 0, 0, ""},
        {"0 /zero", false, 0, 0, ""},
        {"2 /with\rcr", false, 0, 0, ""},
        {"2", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Visit v;
        bool ok = parseImportLine(c.line, kNow, v);
        EXPECT_EQ(ok, c.ok) << c.line;
        if (!ok || !c.ok) continue;
        EXPECT_DOUBLE_EQ(v.count, c.count) << c.line;
        EXPECT_EQ(v.last, c.last) << c.line;
        EXPECT_EQ(v.path, c.path) << c.line;
    }
}

TEST(VisitLog, OnlyPathsALineFileCanHoldAreRecorded) {
    EXPECT_TRUE(recordablePath("/a b\t\\c*"));
    EXPECT_FALSE(recordablePath(""));
    EXPECT_FALSE(recordablePath("/a\nb"));
    EXPECT_FALSE(recordablePath("/a\rb"));
}

// The positions visitedByScore gives for these sorted texts.
std::vector<std::size_t> visited(std::vector<std::string> texts, const std::string& log) {
    std::vector<SortEntry> entries;
    for (std::string& t : texts) entries.push_back({0, t.data(), t.size()});
    return visitedByScore(SortedTexts(entries), parseVisitLog(log), kNow);
}

TEST(Ranking, VisitedCandidatesByScore) {
    // /d now (x4), /b two hours ago (x2), /e twice two hours ago: /d 4 and /e
    // 4 (equal: candidate order), /b 2. /x is no candidate.
    std::vector<std::string> sorted{"/a", "/b", "/c", "/d", "/e"};
    std::string log = "1 1800000000 /d\n1 1799992800 /b\n2 1799992800 /e\n9 1800000000 /x\n";
    EXPECT_EQ(visited(sorted, log), (std::vector<std::size_t>{3, 4, 1}));
    EXPECT_TRUE(visited(sorted, "1 1 /c/d\n1 1 /\n1 1 /aa\n").empty());
    EXPECT_TRUE(visited(sorted, "").empty());
    EXPECT_TRUE(visited({}, log).empty());
}

TEST(Ranking, ShortAndLongLogsFindTheSame) {
    // A log much shorter than the list is searched for by steps; one about as
    // long by walking both. Bytes are unsigned: "/\xc3..." after "/z".
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) texts.push_back("/d" + std::to_string(10000 + i));
    texts.push_back("/z");
    texts.push_back("/\xc3\xa9");
    const std::vector<std::string>& sorted = texts;
    std::string few = "3 1800000000 /\xc3\xa9\n1 1800000000 /d10007\n2 1800000000 /d11999\n";
    std::string many = few;
    for (int i = 0; i < 2000; i += 3) many += "0.5 1 /d" + std::to_string(10000 + i) + "x\n";
    std::vector<std::size_t> expected{2001, 1999, 7};
    EXPECT_EQ(visited(sorted, few), expected);
    EXPECT_EQ(visited(sorted, many), expected);
}

TEST(Ranking, ManyHitsComeInTheOrderOfTheirScores) {
    // Hundreds of visited candidates, with counts and ages of every kind, in
    // the order of visitScore (equal scores in the candidates' order); big
    // counts too, whose keys leave no room beside the positions.
    std::vector<std::string> texts;
    for (int i = 0; i < 9000; ++i) texts.push_back("/p/" + std::to_string(100000 + i));
    for (double big : {0.0, 1e12}) {
        std::string log;
        unsigned seed = 7;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        for (int i = 0; i < 9000; i += 2) {
            long long age = static_cast<long long>(next() % 4) * 40000 + next() % 3;
            std::string count = std::to_string(next() % 7 + 1) + "." + std::to_string(next() % 100);
            if (big > 0 && i % 10 == 0) count = "999999999999.99";
            log += count + " " + std::to_string(kNow - age) + " /p/" + std::to_string(100000 + i) +
                   "\n";
        }
        VisitLog parsed = parseVisitLog(log);
        std::vector<std::pair<double, std::size_t>> reference;
        for (const Visit& v : parsed.entries)
            reference.emplace_back(
                visitScore(v, kNow),
                static_cast<std::size_t>(std::stoi(std::string(v.path.substr(3)))) - 100000);
        std::stable_sort(reference.begin(), reference.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::size_t> expected;
        for (const auto& r : reference) expected.push_back(r.second);
        EXPECT_EQ(visited(texts, log), expected) << "big counts: " << (big > 0);
    }
}

TEST(Ranking, EntriesByScoreForShowing) {
    VisitLog log = parseVisitLog("1 1 /old\n1 1800000000 /b\n1 1800000000 /a\n");
    std::vector<std::string> order;
    for (const Visit* v : entriesByScore(log, kNow)) order.emplace_back(v->path);
    EXPECT_EQ(order, (std::vector<std::string>{"/a", "/b", "/old"}));
}

} // namespace
