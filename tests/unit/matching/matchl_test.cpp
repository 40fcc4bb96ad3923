// The code-page folding tables and diacritic-insensitive matching.
#include "matching/matchl.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

// Each code page's list as published: a base letter followed by the codes
// that count as it.
const std::map<int, std::string> kLists = {
    {437, "A 8E 8F; a 83 84 85 86 A0; C 80; c 87 9B; E 90; e 82 88 89 8A; i 8B 8C 8D A1; N A5; "
          "n A4; O 99; o 93 94 95 A2; U 9A; u 81 96 97 A3; y 98"},
    {850, "A 8E 8F B5 B6 B7 C7; a 83 84 85 86 A0 C6; C 80; c 87; E 90 D2 D3 D4; e 82 88 89 8A; "
          "I D6 D7 D8 DE; i 8B 8C 8D A1 D5; N A5; n A4; O 99 9D E0 E2 E3 E5; "
          "o 93 94 95 9B A2 E4; U 9A E9 EA EB; u 81 96 97 A3; Y ED; y 98 EC"},
    {852, "A 8E A4 B5 B6 C6; a 83 84 A0 A5 C7; C 80 8F AC; c 86 87 9F; D D1 D2; d D0 D4; "
          "E 90 A8 B7 D3; e 82 89 A9 D8; I D6 D7; i 8C A1; L 91 95; l 92 96; N D5 E3; n E4 E5; "
          "O 8A 99 E0 E2; o 8B 93 94 A2; R E8 FC; r EA FD; S 97 B8 E6; s 98 AD E7; T 9B; t 9C; "
          "U 9A DE E9 EB; u 81 85 A3 FB; Y ED; y EC; Z 8D A6 BD; z A7 AB BE"},
    {1250, "A A5 C1 C2 C3 C4; a B9 E1 E2 E3 E4; C C6 C7 C8; c E6 E7 E8; D CF D0; d EF F0; "
           "E C9 CA CB CC; e E9 EA EB EC; I CD CE; i ED EE; L BC C5; l BE E5; N D1 D2; n F1 F2; "
           "O D3 D4 D5 D6; o F3 F4 F5 F6; R C0 D8; r E0 F8; S 8A 8C AA; s 9A 9C BA; T 8D; t 9D; "
           "U D9 DA DB DC; u F9 FA FB FC; Y DD; y FD; Z 8E 8F AF; z 9E 9F BF"},
    {1252, "A C0 C1 C2 C3 C4 C5; a E0 E1 E2 E3 E4 E5; C C7; c E7; D D0; E C8 C9 CA CB; "
           "e E8 E9 EA EB; I CC CD CE CF; i EC ED EE EF; N D1; n F1; O D2 D3 D4 D5 D6 D8; "
           "o F2 F3 F4 F5 F6 F8; S 8A; s 9A; U D9 DA DB DC; u F9 FA FB FC; Y DD; y FD FF; Z 8E; "
           "z 9E"},
    {28591, "A C0 C1 C2 C3 C4 C5; a E0 E1 E2 E3 E4 E5; C C7; c E7; D D0; E C8 C9 CA CB; "
            "e E8 E9 EA EB; I CC CD CE CF; i EC ED EE EF; N D1; n F1; O D2 D3 D4 D5 D6 D8; "
            "o F2 F3 F4 F5 F6 F8; U D9 DA DB DC; u F9 FA FB FC; Y DD; y FD FF"},
    {28592, "A A1 C1 C2 C3 C4; a B1 E1 E2 E3 E4; C C6 C7 C8; c E6 E7 E8; D CF D0; d EF F0; "
            "E C9 CA CB CC; e E9 EA EB EC; I CD CE; i ED EE; L A5 C5; l B5 E5; N D1 D2; n F1 F2; "
            "O D3 D4 D5 D6; o F3 F4 F5 F6; R C0 D8; r E0 F8; S A6 A9 AA; s B6 B9 BA; T AB; t BB; "
            "U D9 DA DB DC; u F9 FA FB FC; Y DD; y FD; Z AC AE AF; z BC BE BF"},
};

// Turns one list into a map from code to base letter. "A 8E 8F; a 83" gives 0x8E and 0x8F the
// letter A and 0x83 the letter a. If a code stood in two groups, the later group would win.
std::map<int, char> parse(const std::string& list) {
    std::map<int, char> expected;
    std::stringstream groups(list);
    std::string group;
    while (std::getline(groups, group, ';')) {
        std::stringstream words(group);
        std::string base, code;
        // The first word of a group is the base letter and the rest are codes. Reading by words
        // also skips the blank that follows each semicolon.
        words >> base;
        while (words >> code) expected[std::stoi(code, nullptr, 16)] = base[0];
    }
    return expected;
}

class FoldTable : public ::testing::TestWithParam<int> {};

TEST_P(FoldTable, MapsExactlyTheListedCodes) {
    const foldtable& table = tov_fold_table(GetParam());
    // at() throws for a code page without a list, so a page added to the instantiation below needs
    // an entry in kLists too.
    std::map<int, char> expected = parse(kLists.at(GetParam()));
    // Walks all 256 codes and not just the listed ones: a code absent from the list must map to
    // itself, so an extra entry in the table fails just like a missing one.
    for (int code = 0; code < 256; ++code) {
        auto it = expected.find(code);
        int want = it == expected.end() ? code : static_cast<unsigned char>(it->second);
        EXPECT_EQ(table[code], want) << "code page " << GetParam() << " code " << std::hex << code;
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, FoldTable,
                         ::testing::Values(437, 850, 852, 1250, 1252, 28591, 28592),
                         [](const auto& info) { return "CP" + std::to_string(info.param); });

TEST(FoldTableChoice, UnlistedCodePagesGetTheIdentity) {
    for (int cp : {0, 819, 65001, 1251, -1}) {
        // Compares addresses, so an unlisted page must return the identity table itself and not
        // another table with equal contents. 65001 is UTF-8, where a character can span several
        // bytes and a table indexed by single bytes cannot fold it.
        EXPECT_EQ(&tov_fold_table(cp), &tov_identity_table()) << cp;
    }
    for (int code = 0; code < 256; ++code) EXPECT_EQ(tov_identity_table()[code], code);
    EXPECT_EQ(&tov_current_fold_table(0), &tov_identity_table());
}

struct FoldCase {
    const char* name;
    int codepage;
    const char* pattern;
    const char* string;
    int ignore_case;
    int expected;
};

class FoldMatch : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldMatch, GivesExpectedResult) {
    const FoldCase& c = GetParam();
    // recmatchl takes the pattern first. Comparing with 1 on both sides counts every other result
    // as no match, so the cases need not say which kind of failure they expect.
    EXPECT_EQ(recmatchl(c.pattern, c.string, c.ignore_case, tov_fold_table(c.codepage)) == 1,
              c.expected == 1);
}

// Folding keeps the case of the base letter. In code page 850, 0x81 becomes u and 0x9A becomes U,
// so "M\x9aLLER" matches MULLER but not Muller unless case is ignored. A range is folded member by
// member: E0 to E9 in 1252 gives a, c and e, plus E6, which is unlisted and stays itself. Folding
// only the two ends would give a to e and wrongly let in b and d. Codes without a base letter,
// such as 0x9F and 0xDF in 1252, match only themselves.
const FoldCase kFoldCases[] = {
    {"Cp850MullerIgnoringCase", 850, "muller", "M\x81ller", 1, 1},
    {"Cp850MULLERIgnoringCase", 850, "muller", "MULLER", 1, 1},
    {"Cp850MullerCaseMatters", 850, "muller", "M\x81ller", 0, 0},
    {"Cp850CapitalUmlautStaysCapital", 850, "Muller", "M\x9aLLER", 0, 0},
    {"Cp850CapitalUmlautAsCapital", 850, "MULLER", "M\x9aLLER", 0, 1},
    {"Cp1252Cafe", 1252, "cafe", "caf\xe9", 0, 1},
    {"Cp437CapitalO", 437, "Ol", "\x99l", 0, 1},
    {"Cp1252SetFolds", 1252, "[e]", "\xe9", 0, 1},
    {"Cp1252RangeMapsA", 1252, "[\xe0-\xe9]", "a", 0, 1},
    {"Cp1252RangeMapsC", 1252, "[\xe0-\xe9]", "c", 0, 1},
    {"Cp1252RangeMapsE", 1252, "[\xe0-\xe9]", "e", 0, 1},
    {"Cp1252RangeSkipsB", 1252, "[\xe0-\xe9]", "b", 0, 0},
    {"Cp1252RangeSkipsD", 1252, "[\xe0-\xe9]", "d", 0, 0},
    {"Cp1252YDiaeresisOnlyItself", 1252, "Y", "\x9f", 1, 0},
    {"Cp1252YDiaeresisMatchesItself", 1252, "\x9f", "\x9f", 0, 1},
    {"Cp1252SharpSOnlyItself", 1252, "s", "\xdf", 1, 0},
    {"Cp1252SharpSMatchesItself", 1252, "\xdf", "\xdf", 0, 1},
    {"Cp1252PatternAccentFolds", 1252, "caf\xe9", "cafe", 0, 1},
    {"Cp819NoFolding", 819, "e", "\xe9", 1, 0},
    {"Cp850StarAcrossAccents", 850, "m*r", "M\x81ller", 1, 1},
    {"Cp850EscapedQuestion", 850, "\\?", "?", 0, 1},
    {"Cp850QuestionNotFolded", 850, "\\?", "\x81", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Rules, FoldMatch, ::testing::ValuesIn(kFoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The syntax characters are never produced or hidden by a table: a pattern
// made only of them and ASCII behaves alike under every table.
TEST(FoldMatchSyntax, SameUnderEveryTable) {
    // All codes in the lists are 0x80 or above, so for these ASCII strings every table should act
    // as the identity. The raw results are compared, without reducing them to match or no match,
    // so the kind of failure must agree as well. Five patterns, six strings and seven code pages
    // make 210 comparisons.
    const char* patterns[] = {"*a?c", "[a-c]*", "\\*x", "[!x]y", "a**"};
    const char* strings[] = {"abc", "bzz", "*x", "qy", "a", "ab"};
    for (int cp : {437, 850, 852, 1250, 1252, 28591, 28592})
        for (const char* p : patterns)
            for (const char* s : strings)
                EXPECT_EQ(recmatchl(p, s, 1, tov_fold_table(cp)),
                          recmatchl(p, s, 1, tov_identity_table()))
                    << cp << " " << p << " " << s;
}

} // namespace
