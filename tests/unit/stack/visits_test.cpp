// The visit log: its lines, ageing, scores, forgetting, and the ranking of
// candidates it gives.
#include "common/nameset.h"
#include "stack/visits.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr long long kNow = 1800000000;

std::vector<std::string> texts(const nameset* list) {
    std::vector<std::string> out;
    for (unsigned long i = 0; i < getSizeOfNamesetArray(list); ++i) {
        const char* e = elementAtNamesetArray(i, list);
        out.emplace_back(e ? e : "<null>");
    }
    return out;
}

namesetPtr listOf(const std::vector<std::string>& paths) {
    namesetPtr list = namesetNew();
    for (const std::string& p : paths) addToNamesetArray(textNew(p.c_str()), list.get());
    return list;
}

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
    std::vector<std::string> left;
    for (const Visit& v : log) left.push_back(v.path);
    EXPECT_EQ(left, (std::vector<std::string>{"/a/bc", "/A/b", "/a"}));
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

TEST(Ranking, VisitedFirstByScoreThenTheRestInOrder) {
    namesetPtr list = listOf({"/a", "/b", "/c", "/d", "/e"});
    // /d recent (x4), /b a day ago (x2), /e twice as often as /b a day ago
    // too: /d 4, /e 4 (tie: list order), /b 2. /x is not a candidate.
    VisitLog log = parseVisitLog("1 1800000000 /d\n"
                                 "1 1799990000 /b\n"
                                 "2 1799990000 /e\n"
                                 "9 1800000000 /x\n");
    EXPECT_EQ(rankByVisits(list.get(), log, kNow), 3u);
    EXPECT_EQ(texts(list.get()), (std::vector<std::string>{"/d", "/e", "/b", "/a", "/c"}));
}

TEST(Ranking, NothingVisitedLeavesTheListAsItIs) {
    namesetPtr list = listOf({"/a", "/b"});
    EXPECT_EQ(rankByVisits(list.get(), parseVisitLog("1 1 /c\n"), kNow), 0u);
    EXPECT_EQ(rankByVisits(list.get(), VisitLog{}, kNow), 0u);
    EXPECT_EQ(texts(list.get()), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(rankByVisits(nullptr, parseVisitLog("1 1 /a\n"), kNow), 0u);
}

TEST(Ranking, NullSlotsAndBytesAboveTheAsciiRange) {
    // Byte order: unsigned bytes, so "\xc3..." after "z".
    namesetPtr list = namesetNew();
    addToNamesetArray(text(), list.get());
    for (const char* p : {"/A", "/a", "/z", "/\xc3\xa9"}) addToNamesetArray(textNew(p), list.get());
    VisitLog log = parseVisitLog("1 1800000000 /\xc3\xa9\n1 1800000000 /A\n");
    EXPECT_EQ(rankByVisits(list.get(), log, kNow), 2u);
    EXPECT_EQ(texts(list.get()),
              (std::vector<std::string>{"/A", "/\xc3\xa9", "<null>", "/a", "/z"}));
}

TEST(Ranking, EntriesByScoreForShowing) {
    VisitLog log = parseVisitLog("1 1 /old\n1 1800000000 /b\n1 1800000000 /a\n");
    std::vector<std::string> order;
    for (const Visit* v : entriesByScore(log, kNow)) order.push_back(v->path);
    EXPECT_EQ(order, (std::vector<std::string>{"/a", "/b", "/old"}));
}

} // namespace
