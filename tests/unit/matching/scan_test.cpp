// The candidate scan, the alias scan and the list tests.
#include "matching/scan.h"

#include "fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs scanfile and scanaliasfile over small files written to a temporary directory and compares
// the two result lists, perfect and wild, with the expected entries in file order. The tables hold
// one-call cases, each judged by both lists and by an empty stderr. Tests that need two scans,
// edited lists, error messages or generated input use ScanFiles and pass lists they own, so
// results build up from call to call. The last tests call the list predicates directly and fix
// their return codes and their handling of null arguments. Lists with known contents come from the
// helper below, which keeps the given order, so an index in a test equals the position in the
// braces.
namesetPtr make_set(const Lines& items) {
    namesetPtr set = namesetNew();
    for (const std::string& s : items) addToNamesetArray(textNew(s.c_str()), set.get());
    return set;
}

// The rows name their fields, and designated initializers must follow the declaration order, so a
// new field has to be placed with that in mind. A field left out keeps its default, so a row
// without perfect or wild expects that list to stay empty.
struct ScanCase {
    const char* name;
    Lines file;
    const char* pattern;
    int ignore_case = 0;
    int wild_match_only = 0;
    Lines banned = {};
    Lines filter = {};
    Lines perfect = {};
    Lines wild = {};
};

class Scan : public TempDir, public ::testing::WithParamInterface<ScanCase> {};

// Both lists are compared whole, so an extra entry, a missing one or a changed order fails. The
// empty stderr is part of each case: even the line with a zero byte and the unbalanced bracket
// must pass without a message.
TEST_P(Scan, CollectsTheExpectedMatches) {
    const ScanCase& c = GetParam();
    std::string tree = write("treedata.tov", join(c.file));
    namesetPtr perfect = namesetNew(), wild = namesetNew();
    namesetPtr banned = make_set(c.banned), filter = make_set(c.filter);
    std::string err = capture_stderr([&] {
        scanfile(c.pattern, tree.c_str(), c.ignore_case, perfect.get(), wild.get(), banned.get(),
                 filter.get(), /*relative=*/0, c.wild_match_only, /*ignore_diacritics=*/0);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(items(perfect.get()), c.perfect);
    EXPECT_EQ(items(wild.get()), c.wild);
}

const ScanCase kScanCases[] = {
    {.name = "TrailingSlashRemoved",
     .file = {"/a/src/", "c:/", "/"},
     .pattern = "src",
     .perfect = {"/a/src"}},
    {.name = "DriveRootKeepsSlash",
     .file = {"/a/src/", "c:/", "/"},
     .pattern = "c:/",
     .perfect = {"c:/"}},
    {.name = "PerfectEndsWild",
     .file = {"/x/srcfoo", "/y/src", "/z/srcbar"},
     .pattern = "src",
     .perfect = {"/y/src"},
     .wild = {"/x/srcfoo"}},
    {.name = "CaseIgnored",
     .file = {"/a/src"},
     .pattern = "SRC",
     .ignore_case = 1,
     .perfect = {"/a/src"}},
    {.name = "CaseRespected", .file = {"/a/src"}, .pattern = "SRC"},
    {.name = "WildPatternFillsWildOnly",
     .file = {"/a/src", "/b/sec", "/c/sic/x"},
     .pattern = "s?c",
     .wild = {"/a/src", "/b/sec"}},
    {.name = "WildMatchOnly",
     .file = {"/a/src", "/a/srcfoo", "/b/xsrc"},
     .pattern = "src",
     .wild_match_only = 1,
     .wild = {"/a/src", "/a/srcfoo"}},
    {.name = "EscapedStarIsLiteral",
     .file = {"/a/axb", "/a/a*b", "/a/a*bc"},
     .pattern = "a\\*b",
     .perfect = {"/a/a*b"}},
    {.name = "BanCoversBelow",
     .file = {"/home/x/src", "/home/x/y/src", "/home/xy/src"},
     .pattern = "src",
     .banned = {"/home/x/src", "/home/x/y"},
     .perfect = {"/home/xy/src"}},
    {.name = "BanWithWildcard",
     .file = {"/home/x", "/home/x/y", "/home/xy"},
     .pattern = "*",
     .banned = {"/home/x*"}},
    {.name = "BanExactOnly",
     .file = {"/home/x", "/home/x/y", "/home/xy"},
     .pattern = "*",
     .banned = {"/home/x"},
     .wild = {"/home/xy"}},
    {.name = "FilterKeepsMatching",
     .file = {"/a/work/src", "/b/src", "/c/WORKS/src"},
     .pattern = "src",
     .filter = {"*work*"},
     .perfect = {"/a/work/src", "/c/WORKS/src"}},
    {.name = "DuplicatesIgnoringCase",
     .file = {"/a/src", "/A/SRC", "/b/src", "/a/src"},
     .pattern = "src",
     .perfect = {"/a/src", "/b/src"}},
    {.name = "TrailingComponents",
     .file = {"/a/myproj/src", "/a/other/src", "/proj/src/x"},
     .pattern = "proj/src",
     .perfect = {"/a/myproj/src"}},
    {.name = "WildComponentsPlainLastPart",
     .file = {"/a/pq/src", "/a/qq/src", "/a/pq/srcx"},
     .pattern = "p*/src",
     .perfect = {"/a/pq/src"}},
    {.name = "DrivePattern",
     .file = {"c:/work/src", "d:/work/src", "/work/src"},
     .pattern = "c:/src",
     .perfect = {"c:/work/src"}},
    {.name = "EmptyLinesNeverMatch", .file = {"", "/a", ""}, .pattern = "*", .wild = {"/a"}},
    {.name = "BinaryLines",
     .file = {std::string("/a/s\0rc", 7), "\x01\xff/src\x80", "/ok/src"},
     .pattern = "src",
     .perfect = {"/ok/src"},
     .wild = {"\x01\xff/src\x80"}},
    {.name = "UnbalancedBracket", .file = {"/a/[abc", "/a/b"}, .pattern = "[abc"},
};

// The row name becomes the test's name, so it must be unique in the table and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, Scan, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ScanFiles : public TempDir {};

// The state that ends wild collection is the perfect list itself, not something kept per file.
// /a/src comes first in one.tov, so /x/srcfoo after it is dropped, and because the list is already
// filled when two.tov is opened, /y/srcbar is dropped as well. /A/SRC fails the case-sensitive
// match.
TEST_F(ScanFiles, ListsAreSharedAcrossFiles) {
    std::string one = write("one.tov", "/a/src\n/x/srcfoo\n");
    std::string two = write("two.tov", "/A/SRC\n/b/src\n/y/srcbar\n");
    namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
    // A null ban list is accepted and bans nothing.
    scanfile("src", one.c_str(), 0, perfect.get(), wild.get(), nullptr, filter.get(), 0, 0, 0);
    scanfile("src", two.c_str(), 0, perfect.get(), wild.get(), nullptr, filter.get(), 0, 0, 0);
    EXPECT_EQ(items(perfect.get()), (Lines{"/a/src", "/b/src"}));
    EXPECT_EQ(items(wild.get()), Lines{});
}

// scanfile has to judge duplicates by what the list holds now, not by what it added itself. Once
// index 0 is replaced, /a/x is gone from the list and may be added again, while /c/x, put there
// from outside, counts as present. The comparison respects case, so /D/X does not keep /d/x out.
TEST_F(ScanFiles, DuplicateTestFollowsEditsOfTheList) {
    std::string tree = write("t.tov", "/a/x\n/b/x\n");
    namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
    scanfile("x", tree.c_str(), 0, perfect.get(), wild.get(), nullptr, filter.get(), 0, 0, 0);
    ASSERT_EQ(items(perfect.get()), (Lines{"/a/x", "/b/x"}));
    // Another module replaces and appends entries between two scans.
    putElementAtNamesetArray(textNew("/c/x"), 0, perfect.get());
    addToNamesetArray(textNew("/D/X"), perfect.get());
    std::string more = write("u.tov", "/a/x\n/c/x\n/d/x\n/e/x\n");
    scanfile("x", more.c_str(), 0, perfect.get(), wild.get(), nullptr, filter.get(), 0, 0, 0);
    EXPECT_EQ(items(perfect.get()), (Lines{"/c/x", "/b/x", "/D/X", "/a/x", "/d/x", "/e/x"}));
    // A fresh list at perhaps the same address starts afresh.
    perfect.reset();
    // The old list is freed before the new one is made, so the allocator may return the same
    // address. A record of seen names tied to the address alone would then wrongly skip entries;
    // the four lines of u.tov must come back in file order.
    perfect = namesetNew();
    scanfile("x", more.c_str(), 0, perfect.get(), wild.get(), nullptr, filter.get(), 0, 0, 0);
    EXPECT_EQ(items(perfect.get()), (Lines{"/a/x", "/c/x", "/d/x", "/e/x"}));
}

// The index runs modulo 2500, so each directory stands twice in the file, and two scans offer it
// four times. The count must still be 2500. Ignoring case is needed here because the pattern is
// src and the lines end in Src.
TEST_F(ScanFiles, ManyCandidatesStayUnique) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += "/d" + std::to_string(i % 2500) + "/Src\n";
    std::string tree = write("many.tov", bytes);
    namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
    scanfile("src", tree.c_str(), 1, perfect.get(), wild.get(), nullptr, filter.get(), 0, 0, 0);
    scanfile("src", tree.c_str(), 1, perfect.get(), wild.get(), nullptr, filter.get(), 0, 0, 0);
    EXPECT_EQ(getSizeOfNamesetArray(perfect.get()), 2500u);
}

TEST_F(ScanFiles, RelativeFileGetsItsDirectoryInFront) {
    std::string rt = write("data/rtdata.tov", "\nproj\nproj/src\nsrc\n");
    namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
    // The ban names the full path, so it takes effect only if scanfile compares bans after the
    // directory has been put in front. The line src becomes the banned path and drops out, which
    // leaves proj/src as the single result.
    namesetPtr banned = make_set({dir_ + "/data/src"});
    scanfile("src", rt.c_str(), 0, perfect.get(), wild.get(), banned.get(), filter.get(),
             /*relative=*/1, 0, 0);
    EXPECT_EQ(items(perfect.get()), Lines{dir_ + "/data/proj/src"});
    scanfile("", rt.c_str(), 0, perfect.get(), wild.get(), nullptr, filter.get(), 1, 0, 0);
    EXPECT_EQ(getSizeOfNamesetArray(wild.get()), 0u);
}

TEST_F(ScanFiles, UnreadableFileIsReportedAndAddsNothing) {
    namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
    std::string missing = path("none.tov");
    std::string err = capture_stderr([&] {
        scanfile("src", missing.c_str(), 0, perfect.get(), wild.get(), nullptr, filter.get(), 0, 0,
                 0);
    });
    // The text after the file name is the system's own wording for a missing file, so this
    // comparison depends on English messages.
    EXPECT_EQ(err, "Tov: error: Unable to read file " + missing + ": No such file or directory\n");
    EXPECT_TRUE(isEmptyNamesetArray(perfect.get()));
}

// A cut line is reported and left out: its cut form may be another directory.
TEST_F(ScanFiles, TooLongLineIsReportedAndSkipped) {
    // The name has 3 + 1020 + 2 = 1025 characters and is reported as length 1026. The pattern s*
    // is chosen because it would also match the name after a cut; with src a cut name would fail
    // to match anyway and the test would prove nothing.
    std::string long_name = "/a/" + std::string(1020, 's') + "rc";
    std::string tree = write("t.tov", long_name + "\n/b/src\n");
    namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
    std::string err = capture_stderr([&] {
        scanfile("s*", tree.c_str(), 0, perfect.get(), wild.get(), nullptr, filter.get(), 0, 0, 0);
    });
    // Only this part of the message is fixed, so the words around it may change without breaking
    // the test.
    EXPECT_NE(err.find("file: " + tree + ", line: 1, length: 1026\n"), std::string::npos) << err;
    EXPECT_EQ(items(wild.get()), (Lines{"/b/src"}));
}

// A matcher that retries each star separately would need an enormous number of steps for 1000
// stars. No time limit is checked, so a slow matcher shows up as a test that hangs rather than as
// a failed comparison.
TEST_F(ScanFiles, ManyStarsAndHugeLinesEndQuickly) {
    std::string tree = write("t.tov", std::string(100000, 'a') + "\n/b/aaa\n");
    namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
    std::string stars(1000, '*');
    // The report about the cut line is expected here and only kept out of the test output; its
    // text is not compared.
    capture_stderr([&] {
        scanfile(stars.c_str(), tree.c_str(), 1, perfect.get(), wild.get(), nullptr, filter.get(),
                 0, 0, 0);
    });
    EXPECT_EQ(getSizeOfNamesetArray(wild.get()), 1u); // the cut line is left out
}

// A relative tree-data file (a stick's, an unpacked archive's) is written by
// others: a line that would leave the file's directory is never a candidate,
// whether the file's directory goes in front or the lines are taken as they
// stand, and neither is one that does not fit once the directory is in front.
TEST_F(ScanFiles, RelativeLinesNeverLeaveTheirDirectory) {
    std::string stick = path("stick");
    // With its last component this line has 1007 characters, which fits alone. The case with the
    // directory in front relies on the temporary path being long enough to push the joined name
    // over the limit.
    std::string longLine = std::string(1000, 'l') + "/secret";
    // Dots count only when they form a whole component: ..x/secret and x../secret are ordinary
    // names and stay, while ../secret and a/../../secret climb out and /etc/secret is absolute.
    std::string file = write("stick/rtdata.tov",
                             join({"", "ok/secret", "../secret", "a/../../secret", "/etc/secret",
                                   "a/..", "..x/secret", "x../secret", longLine}));
    // The lists are made anew in each round, so the results of one mode cannot hide or add to
    // those of the other.
    for (int relative : {1, RELATIVE_AS_IS}) {
        namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
        scanfile("secret", file.c_str(), 0, perfect.get(), wild.get(), nullptr, filter.get(),
                 relative, 0, 0);
        std::string in = relative == 1 ? stick + "/" : "";
        Lines want{in + "ok/secret", in + "..x/secret", in + "x../secret"};
        // Without the directory in front, the long line still fits.
        if (relative != 1) want.push_back(longLine);
        EXPECT_EQ(items(perfect.get()), want) << relative;
    }
}

// The rule works on components and does not resolve the path: a/../b is refused although it would
// end below the directory, while ./a and the three dots in a/.../b pass. An empty line passes too.
// The length is given separately, without the final zero.
TEST(ListTests, RelativeLineStaysBelow) {
    for (const char* ok : {"", "a", "a/b", "..a", "a..", "a/.../b", "./a"})
        EXPECT_TRUE(relativeLineStaysBelow(ok, std::strlen(ok))) << ok;
    for (const char* bad : {"..", "../a", "a/..", "a/../b", "/a", "/", "a/b/.."})
        EXPECT_FALSE(relativeLineStaysBelow(bad, std::strlen(bad))) << bad;
}

// The rows are filled by position, so changing the order of these fields changes the meaning of
// the table. The alias is a bare pointer and needs text that outlives the table, whereas the file
// content is copied.
struct AliasCase {
    const char* name;
    std::string file;
    const char* alias;
    int wild_match_only;
    Lines perfect;
    Lines wild;
};

class Alias : public TempDir, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(Alias, AddsTheNamedDirectories) {
    const AliasCase& c = GetParam();
    std::string file = write("alias.tov", c.file);
    namesetPtr perfect = namesetNew(), wild = namesetNew();
    std::string err = capture_stderr([&] {
        // Unlike scanfile, this call takes the mode flag last and has no switch for case: alias
        // names are compared with case respected.
        scanaliasfile(c.alias, file.c_str(), perfect.get(), wild.get(), c.wild_match_only);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(items(perfect.get()), c.perfect);
    EXPECT_EQ(items(wild.get()), c.wild);
}

// Each line covers one format rule: leading blanks and runs of blanks are skipped, a name without
// a directory gives nothing, a tab belongs to the name, and blanks at the end belong to the
// directory. /Home/Me/Projects is kept beside /home/me/projects because the two differ in case.
const std::string kAliases = "  pr   /home/me/projects\npr\nPR /upper\npr /tmp\n\tpr /tab\n"
                             "pr /Home/Me/Projects\ndoc /d  \n";
const std::string kLongName(300, 'n');
// A name in the file counts only up to 255 characters, so the 300 in the file are found by this
// shorter one. It must be defined before the table and stay alive, because the table stores its
// c_str pointer.
const std::string kLongNameCut(255, 'n');

const AliasCase kAliasCases[] = {
    {"ByName", kAliases, "pr", 0, {"/home/me/projects", "/tmp", "/Home/Me/Projects"}, {}},
    {"LeadingSlashIgnored",
     kAliases,
     "/pr",
     0,
     {"/home/me/projects", "/tmp", "/Home/Me/Projects"},
     {}},
    {"CaseSensitive", kAliases, "PR", 0, {"/upper"}, {}},
    {"TrailingBlanksKept", kAliases, "doc", 0, {"/d  "}, {}},
    {"TabIsOrdinary", kAliases, "\tpr", 0, {"/tab"}, {}},
    {"WildOnly", kAliases, "pr", 1, {}, {"/home/me/projects", "/tmp", "/Home/Me/Projects"}},
    {"RepeatSkipped", "pr /a\npr /b\npr /a\n", "pr", 0, {"/a", "/b"}, {}},
    {"Utf8MarkSkipped", "\xEF\xBB\xBFpr /x\r\n", "pr", 0, {"/x"}, {}},
    {"LongNameCut", kLongName + " /long\n", kLongNameCut.c_str(), 0, {"/long"}, {}},
    {"Missing", "", "pr", 0, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Format, Alias, ::testing::ValuesIn(kAliasCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing alias file is normal and gives no message, unlike a missing tree file in scanfile. A
// file that starts with the UTF-16 byte order mark is refused with an error and adds nothing.
TEST_F(ScanFiles, MissingAliasFileIsSilentAndUtf16Refused) {
    namesetPtr perfect = namesetNew(), wild = namesetNew();
    std::string err = capture_stderr(
        [&] { scanaliasfile("pr", path("none").c_str(), perfect.get(), wild.get(), 0); });
    EXPECT_EQ(err, "");
    // The length 6 is given because the text holds zero bytes; without it the string would end
    // after the p.
    std::string utf16 = write("a16.tov", std::string("\xFF\xFEp\0r\0", 6));
    err = capture_stderr([&] { scanaliasfile("pr", utf16.c_str(), perfect.get(), wild.get(), 0); });
    EXPECT_EQ(err, "Tov: error: Alias file in UTF-16 format is not supported.\n");
    EXPECT_TRUE(isEmptyNamesetArray(perfect.get()));
}

// The result is 1 for a path that is in the list and 0 otherwise. A null path and a null list both
// count as not found.
TEST(ListTests, CheckDoubleMatch) {
    namesetPtr set = make_set({"/a/Src", "/b"});
    // Directories that differ only in case are different directories.
    EXPECT_EQ(check_double_match("/a/Src", set.get()), 1);
    EXPECT_EQ(check_double_match("/A/SRC", set.get()), 0);
    EXPECT_EQ(check_double_match("/a/src2", set.get()), 0);
    EXPECT_EQ(check_double_match(nullptr, set.get()), 0);
    EXPECT_EQ(check_double_match("/b", nullptr), 0);
}

// The result says whether to drop the path: 1 means that no filter entry matches, 0 means keep it.
// One matching entry is enough, case is ignored, and an empty or null filter keeps everything.
TEST(ListTests, CheckFilter) {
    namesetPtr empty = namesetNew();
    namesetPtr filter = make_set({"*work*", "/tmp/*"});
    EXPECT_EQ(check_filter("/x", empty.get()), 0);
    EXPECT_EQ(check_filter("/x", nullptr), 0);
    EXPECT_EQ(check_filter("/a/WORK/b", filter.get()), 0);
    EXPECT_EQ(check_filter("/tmp/q", filter.get()), 0);
    EXPECT_EQ(check_filter("/home/q", filter.get()), 1);
}

// The result is the index of the entry that covers the path, or -1, so index 0 is a hit and must
// not be read as false. An entry covers itself and what lies below it, with case ignored: /var/log
// is found through /Var at index 2.
TEST(ListTests, PathInNameset) {
    namesetPtr set = make_set({"/home/x", "/opt/*/cache", "/Var"});
    // This leaves a null slot in the middle of the list. The search has to step over it, which is
    // why the same pattern, appended again, is found at index 3 and not at 1.
    putElementAtNamesetArray(nullptr, 1, set.get());
    addToNamesetArray(textNew("/opt/*/cache"), set.get());
    EXPECT_EQ(pathInNameset("/home/x", set.get()), 0);
    EXPECT_EQ(pathInNameset("/home/x/y/z", set.get()), 0);
    EXPECT_EQ(pathInNameset("/home/xy", set.get()), -1);
    EXPECT_EQ(pathInNameset("/var/log", set.get()), 2);
    EXPECT_EQ(pathInNameset("/opt/app/cache/1", set.get()), 3);
    EXPECT_EQ(pathInNameset(nullptr, set.get()), -1);
    EXPECT_EQ(pathInNameset("/home/x", nullptr), -1);
}

} // namespace
