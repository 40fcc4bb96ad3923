// The wildcard matcher and the wildness test.
#include "matching/match.h"
#include "matching/matchl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the wildcard matcher and the wildness test through tables of cases, plus a few direct
// calls for what a table does not show. Each matching case goes through dd_match and, with folding
// off, through dd_matchl, and both must agree with the table. The direct calls look beneath these
// at recmatch, whose result has three values where the table expects only 0 or 1. The wildness
// cases likewise run through both dd_iswild and dd_iswildl.
struct MatchCase {
    const char* name;
    const char* pattern;
    const char* string;
    int ignore_case;
    int expected;
};

class DdMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(DdMatch, GivesExpectedResult) {
    const MatchCase& c = GetParam();
    // The entry points take the string first and the pattern second, while recmatch takes the
    // pattern first. Swapping two char pointers would still compile.
    EXPECT_EQ(dd_match(c.string, c.pattern, c.ignore_case), c.expected)
        << "pattern '" << c.pattern << "' string '" << c.string << "'";
    // Without folding the diacritic-insensitive entry point is the same matcher.
    EXPECT_EQ(dd_matchl(c.string, c.pattern, c.ignore_case, 0), c.expected);
}

// In a chained range the end of the first range starts the second, and only the second counts:
// [a-b-c] accepts b and c but not a. An escaped dash can be the low end, so [\--z] runs from 0x2D
// to 0x7A and takes in a (0x61). Two or more stars in a row need at least one character, which is
// why ab** rejects "ab" while ab* accepts it.
const MatchCase kMatchCases[] = {
    // Sets and ranges.
    {"RangeMatches", "[a-c]x", "bx", 0, 1},
    {"NegatedRangeRejects", "[!a-c]x", "bx", 0, 0},
    {"NegatedRangeAccepts", "[!a-c]x", "dx", 0, 1},
    {"CaretNegates", "[^a-c]x", "dx", 0, 1},
    {"EmptySetMatchesNothing", "[]", "]", 0, 0},
    {"EmptySetMatchesNoEmpty", "[]", "", 0, 0},
    {"NegatedEmptySetMatchesAny", "[!]", "q", 0, 1},
    {"NegatedEmptySetNeedsOne", "[!]", "", 0, 0},
    {"TrailingDashTestsNothingA", "[a-]", "a", 0, 0},
    {"TrailingDashTestsNothingDash", "[a-]", "-", 0, 0},
    {"LeadingDashIsMember", "[-a]", "-", 0, 1},
    {"LeadingDashSetHasA", "[-a]", "a", 0, 1},
    {"EscapedCloseIsMember", "[\\]]", "]", 0, 1},
    {"ChainedRangeDropsFirst", "[a-b-c]", "a", 0, 0},
    {"ChainedRangeKeepsSecondB", "[a-b-c]", "b", 0, 1},
    {"ChainedRangeKeepsSecondC", "[a-b-c]", "c", 0, 1},
    {"ReversedRangeIsEmpty", "[c-a]", "b", 0, 0},
    {"RangeEndEscaped", "[a-\\]]", "]", 0, 0},
    {"EscapedLowEnd", "[\\--z]", "a", 0, 1},
    {"RangeIgnoringCase", "[A-C]x", "bX", 1, 1},
    {"RangeRespectingCase", "[A-C]x", "bx", 0, 0},
    {"UnbalancedSet", "[abc", "a", 0, 0},
    {"UnbalancedSetAfterEscape", "[a\\", "a", 0, 0},
    {"LoneBracket", "[", "[", 0, 0},
    {"LoneNegation", "[!", "x", 0, 0},
    {"SetAtStringEnd", "a[b]", "a", 0, 0},
    {"SetThenMore", "x[ab]y", "xby", 0, 1},
    // Stars and question marks.
    {"StarMatchesEmpty", "*", "", 0, 1},
    {"QuestionNeedsOne", "?", "", 0, 0},
    {"QuestionMatchesOne", "?", "z", 0, 1},
    {"DoubleStarNeedsMore", "ab**", "ab", 0, 0},
    {"DoubleStarWithMore", "ab**", "abc", 0, 1},
    {"TripleStarLikeDouble", "ab***", "ab", 0, 0},
    {"TripleStarWithMore", "ab***", "abc", 0, 1},
    {"TrailingStar", "ab*", "ab", 0, 1},
    {"StarsBetween", "a*b*c", "aXbYc", 0, 1},
    {"StarsBetweenMissing", "a*b*c", "aXbY", 0, 0},
    {"StarNeverTriesEmptyEnd", "a*?", "a", 0, 0},
    {"StarThenSet", "*[0-9]", "abc7", 0, 1},
    {"PathPattern", "*proj/src*", "/a/myproj/src", 0, 1},
    // Escapes and case.
    {"EscapedStarIsLiteral", "a\\*b", "a*b", 0, 1},
    {"EscapedStarNotWild", "a\\*b", "axb", 0, 0},
    {"TrailingBackslash", "ab\\", "ab\\", 0, 0},
    {"CaseDiffers", "SRC", "src", 0, 0},
    {"CaseIgnored", "SRC", "src", 1, 1},
    {"WholeStringOnly", "src", "srcx", 0, 0},
    {"EmptyPatternEmptyString", "", "", 0, 1},
    {"EmptyPattern", "", "a", 0, 0},
    {"HighBytesCompareUnsigned", "[\x80-\xff]", "\xe9", 0, 1},
    {"DriveLetter", "[a-z]:*", "C:/x", 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Rules, DdMatch, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A result of 2 means the string ran out before the pattern was satisfied: in a*b*c against "aX"
// no b is left to find. It is not a match, since the table expects 0 from dd_match for ab**
// against "ab". Callers must therefore test for 1 and not for any nonzero value.
TEST(Recmatch, ReportsExhaustedString) {
    EXPECT_EQ(recmatch("ab**", "ab", 0), 2);
    EXPECT_EQ(recmatch("a*b*c", "aX", 0), 2);
    EXPECT_EQ(recmatch("abc", "abd", 0), 0);
    EXPECT_EQ(recmatch("a*c", "abc", 0), 1);
}

// There is no time limit in the code; a matcher that retried every placement of every star would
// simply not finish. The patterns ending in b are the hard ones, because the text holds no b and
// every placement fails.
TEST(Recmatch, ManyStarsEndQuickly) {
    std::string stars(1000, '*');
    std::string text(1023, 'a');
    EXPECT_EQ(dd_match(text.c_str(), stars.c_str(), 0), 1);
    EXPECT_EQ(dd_match(text.c_str(), (stars + "b").c_str(), 0), 0);
    // 500 pairs of star and a need 500 of the 1023 letters, so the pattern matches by itself and
    // fails only through the added b.
    std::string alternating;
    for (int i = 0; i < 500; ++i) alternating += "*a";
    EXPECT_EQ(dd_match(text.c_str(), (alternating + "b").c_str(), 1), 0);
    EXPECT_EQ(dd_match(text.c_str(), alternating.c_str(), 1), 1);
}

TEST(Recmatch, NullArgumentsDoNotMatch) {
    // The pattern * matches even the empty string, so a 0 here shows that null is not treated as
    // an empty string.
    EXPECT_EQ(dd_match(nullptr, "*", 0), 0);
    EXPECT_EQ(dd_match("a", nullptr, 0), 0);
}

struct WildCase {
    const char* name;
    const char* string;
    int expected;
};

class DdIswild : public ::testing::TestWithParam<WildCase> {};

TEST_P(DdIswild, GivesExpectedResult) {
    EXPECT_EQ(dd_iswild(GetParam().string), GetParam().expected);
    EXPECT_EQ(dd_iswildl(GetParam().string), GetParam().expected);
}

// A backslash takes the next character out of consideration: in a\** the first star is escaped and
// the second still makes the string wild. A backslash at the very end has nothing to escape, and a
// closing bracket without an opening one is plain text.
const WildCase kWildCases[] = {
    {"PlainName", "src", 0},
    {"Star", "s*", 1},
    {"Question", "s?c", 1},
    {"Bracket", "[ab]", 1},
    {"EscapedStar", "a\\*b", 0},
    {"EscapedThenStar", "a\\**", 1},
    {"TrailingBackslash", "a\\", 0},
    {"BackslashBeforeEnd", "\\", 0},
    {"Empty", "", 0},
    {"CloseOnly", "a]", 0},
};

INSTANTIATE_TEST_SUITE_P(Rules, DdIswild, ::testing::ValuesIn(kWildCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DdIswildNull, IsNotWild) {
    EXPECT_EQ(dd_iswild(nullptr), 0);
}

} // namespace
