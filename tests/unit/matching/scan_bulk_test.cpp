// The candidate scan over many lines: patterns of stars alone, the duplicate
// test over big files and across scans, and in other locales.
#include "matching/scan.h"

#include "fixture.h"

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// What the scan must keep of lines that all match: the first of each path,
// compared byte for byte (directories that differ only in case are
// different directories).
struct FirstOfEach {
    std::unordered_set<std::string> seen;
    Lines kept;
    void add(const std::string& line) {
        if (seen.insert(line).second) kept.push_back(line);
    }
};

struct Lists {
    namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
    void scan(const char* pattern, const std::string& file, nameset* banned = nullptr) {
        scanfile(pattern, file.c_str(), 0, perfect.get(), wild.get(), banned, filter.get(), 0, 0,
                 0);
    }
};

struct StarCase {
    const char* name;
    const char* pattern;
    Lines filter = {};
    Lines banned = {};
    Lines wild = {};
};

class StarPatterns : public TempDir, public ::testing::WithParamInterface<StarCase> {};

// Patterns of stars alone keep exactly what the matcher keeps: one star
// every line but the empty one ('**' of the path needs a character), more
// stars a line whose last part is not empty.
TEST_P(StarPatterns, KeepWhatTheMatcherKeeps) {
    const StarCase& c = GetParam();
    std::string tree = write("t.tov", join({"", "/", "c:/", "/a", "/a/b/", "x", "/A", "/a/B"}));
    Lists lists;
    for (const std::string& f : c.filter) addToNamesetArray(textNew(f.c_str()), lists.filter.get());
    namesetPtr banned = namesetNew();
    for (const std::string& b : c.banned) addToNamesetArray(textNew(b.c_str()), banned.get());
    lists.scan(c.pattern, tree, banned.get());
    EXPECT_EQ(items(lists.perfect.get()), Lines{});
    EXPECT_EQ(items(lists.wild.get()), c.wild);
}

const StarCase kStarCases[] = {
    {.name = "OneStar", .pattern = "*", .wild = {"/", "c:/", "/a", "/a/b", "x", "/A", "/a/B"}},
    {.name = "TwoStars", .pattern = "**", .wild = {"/a", "/a/b", "x", "/A", "/a/B"}},
    {.name = "ManyStars", .pattern = "*****", .wild = {"/a", "/a/b", "x", "/A", "/a/B"}},
    {.name = "FilterStillApplies", .pattern = "*", .filter = {"*b*"}, .wild = {"/a/b", "/a/B"}},
    {.name = "BanStillApplies", .pattern = "*", .banned = {"/a"}, .wild = {"/", "c:/", "x"}},
};

INSTANTIATE_TEST_SUITE_P(Scan, StarPatterns, ::testing::ValuesIn(kStarCases),
                         [](const auto& info) { return std::string(info.param.name); });

class BulkScan : public TempDir {};

// Every byte of a path counts for the duplicate test, whatever the length:
// a path with one letter in upper case or one other letter is not a repeat,
// the same path again is.
TEST_F(BulkScan, EveryByteCountsAtEveryLength) {
    Lines file;
    FirstOfEach want;
    for (std::size_t n = 1; n <= 70; ++n) {
        std::string path = "/";
        for (std::size_t i = 1; i < n; ++i) path += static_cast<char>('a' + (n + i) % 26);
        for (std::size_t k = 0; k < n; ++k) {
            std::string upper = path, other = path;
            upper[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[k])));
            other[k] = other[k] == 'q' ? 'r' : 'q';
            for (const std::string& line : {path, upper, other, path}) {
                file.push_back(line);
                want.add(line);
            }
        }
    }
    std::string tree = write("t.tov", join(file));
    Lists lists;
    lists.scan("*", tree);
    EXPECT_EQ(items(lists.wild.get()), want.kept);
}

// A file big enough for the scan to size its lists from a sample of it: the
// result is still the first of each path, in file order, also when a second
// file adds to the same list.
TEST_F(BulkScan, BigFilesKeepTheFirstOfEachPath) {
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    Lines made;
    FirstOfEach want;
    std::string first, second;
    for (int i = 0; i < 64000; ++i) {
        std::string line;
        if (i % 9 == 8 && !made.empty()) {
            // A repeat of an earlier path.
            line = made[next() % made.size()];
        } else if (i % 9 == 7 && !made.empty()) {
            // An earlier path in another case: another directory.
            line = made[next() % made.size()];
            for (char& c : line)
                if (next() & 1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else {
            line = "/home/user/p" + std::to_string(next() % 50000) + "/d" + std::to_string(i) +
                   std::string(next() % 40, 'x');
            made.push_back(line);
        }
        want.add(line);
        (i < 60000 ? first : second) += line + "\n";
    }
    Lists lists;
    lists.scan("*", write("one.tov", first));
    lists.scan("*", write("two.tov", second));
    Lines got = items(lists.wild.get());
    ASSERT_EQ(got.size(), want.kept.size());
    EXPECT_TRUE(got == want.kept);
}

// The duplicate test of a later scan sees a list as it is: edited between
// scans, or a new list where an old one was, and with more lists in use than
// the scans keep an index for.
TEST_F(BulkScan, ListsEditedBetweenScansAreTestedAsTheyAre) {
    std::string tree = write("t.tov", "/a\n/b\n/c\n");
    Lists lists;
    lists.scan("*", tree);
    text dropped = removeElementAtNamesetArray(1, lists.wild.get(), 0);
    lists.scan("*", tree);
    EXPECT_EQ(items(lists.wild.get()), (Lines{"/a", "/c", "/b"}));
    text old = putElementAtNamesetArray(textNew("/z"), 0, lists.wild.get());
    lists.scan("*", tree);
    EXPECT_EQ(items(lists.wild.get()), (Lines{"/z", "/c", "/b", "/a"}));

    std::vector<Lists> many(9);
    for (int round = 0; round < 2; ++round)
        for (Lists& l : many) l.scan("*", tree);
    for (Lists& l : many) EXPECT_EQ(items(l.wild.get()), (Lines{"/a", "/b", "/c"}));
    for (int i = 0; i < 20; ++i) {
        Lists fresh;
        fresh.scan("*", tree);
        EXPECT_EQ(items(fresh.wild.get()), (Lines{"/a", "/b", "/c"}));
    }
}

struct LocaleCase {
    const char* name;
    const char* source; // locale source and charmap for localedef
    const char* charmap;
    const char* a;
    const char* b;
    bool same;
};

class OtherLocales : public TempDir, public ::testing::WithParamInterface<LocaleCase> {
  protected:
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        TempDir::TearDown();
    }
};

// The duplicate test compares bytes whatever the locale's case folding, also
// for bytes from 0x80 up and where ASCII letters fold otherwise.
TEST_P(OtherLocales, DuplicatesAreExactInEveryLocale) {
    const LocaleCase& c = GetParam();
    std::string dir = path("locales");
    std::string name = std::string(c.source) + "." + c.charmap;
    std::string cmd = "mkdir -p '" + dir + "' && localedef -i " + c.source + " -f " + c.charmap +
                      " '" + dir + "/" + name + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build " << name;
    setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(LC_ALL, name.c_str())) GTEST_SKIP() << name << " does not load";
    std::string a = std::string("/x/") + c.a + "/long enough to be read in blocks", b = a;
    b.replace(3, std::string(c.a).size(), c.b);
    std::string tree = write("t.tov", join({a, b, std::string("/") + c.a, std::string("/") + c.b}));
    Lists lists;
    lists.scan("*", tree);
    Lines want = c.same ? Lines{a, std::string("/") + c.a}
                        : Lines{a, b, std::string("/") + c.a, std::string("/") + c.b};
    EXPECT_EQ(items(lists.wild.get()), want);
}

const LocaleCase kLocaleCases[] = {
    {"Latin1UmlautCase", "de_DE", "ISO-8859-1", "\xC4rger", "\xE4RGER", false},
    {"Latin1DifferentLetters", "de_DE", "ISO-8859-1", "\xC4rger", "\xD6rger", false},
    {"TurkishDotlessI", "tr_TR", "ISO-8859-9", "FIX", "f\xFDx", false},
    {"Latin1SameBytes", "de_DE", "ISO-8859-1", "\xC4rger", "\xC4rger", true},
};

INSTANTIATE_TEST_SUITE_P(Scan, OtherLocales, ::testing::ValuesIn(kLocaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
