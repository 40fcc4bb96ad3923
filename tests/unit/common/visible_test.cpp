/*
 * Checks how a name made of arbitrary bytes is turned into text that can be printed, how many
 * columns that text takes, and how a window is cut out of it. Two tables drive the tests: the
 * first goes from raw name to shown form and width, the second takes text that is already in shown
 * form and slices it. Both rely on the same units: a plain character, a four-column escape such as
 * \x1b, a doubled backslash, or a character with its combining marks.
 */
#include "common/visible.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ShownCase {
    const char* label;
    std::string name;
    std::string utf8;  // shown under a UTF-8 locale
    std::string plain; // shown under any other locale
    int columns;       // display columns under UTF-8
};

// Widths add up per unit: "Escape" is 1 for the a, 4 for \x1b, 4 for "]0;t" and 4 for \x07, so 13.
// Wide characters count 2 and combining marks 0. A backslash is doubled so that a name containing
// the characters \x07 differs from one containing that byte. Some literals are split because a C++
// hex escape would swallow a following hex digit, as in \xff followed by b.
const ShownCase kShown[] = {
    {"Ascii", "src", "src", "src", 3},
    {"Escape", "a\x1b]0;t\x07", "a\\x1b]0;t\\x07", "a\\x1b]0;t\\x07", 13},
    {"NewlineTabReturn", "a\nb\tc\r", "a\\x0ab\\x09c\\x0d", "a\\x0ab\\x09c\\x0d", 15},
    {"Backspace", "abc\b\b\bxyz", "abc\\x08\\x08\\x08xyz", "abc\\x08\\x08\\x08xyz", 18},
    {"DrawingCodes",
     "\x06"
     "evil\x07",
     "\\x06evil\\x07", "\\x06evil\\x07", 12},
    {"Delete", "x\x7f", "x\\x7f", "x\\x7f", 5},
    {"Backslash", "a\\x07", "a\\\\x07", "a\\\\x07", 6},
    {"Accented", "na\xc3\xafve", "na\xc3\xafve", "na\\xc3\\xafve", 5},
    {"Wide", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac",
     "\\xe6\\x97\\xa5\\xe6\\x9c\\xac", 4},
    {"Combining", "cafe\xcc\x81", "cafe\xcc\x81", "cafe\\xcc\\x81", 4},
    {"C1",
     "a\xc2\x9b"
     "2J",
     "a\\xc2\\x9b2J", "a\\xc2\\x9b2J", 11},
    {"InvalidByte",
     "a\xff"
     "b",
     "a\\xffb", "a\\xffb", 6},
    {"Truncated", "a\xe6\x97", "a\\xe6\\x97", "a\\xe6\\x97", 9},
    {"Overlong", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf", 8},
    {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80", 12},
    // Characters that draw nothing but turn the text around or hide between
    // letters: "s<ZWSP>rc" would look like "src".
    {"ZeroWidthSpace", "s\xe2\x80\x8brc", "s\\xe2\\x80\\x8brc", "s\\xe2\\x80\\x8brc", 15},
    {"RightToLeftOverride", "a\xe2\x80\xaetxt", "a\\xe2\\x80\\xaetxt", "a\\xe2\\x80\\xaetxt", 16},
    {"Isolate", "\xe2\x81\xa6x", "\\xe2\\x81\\xa6x", "\\xe2\\x81\\xa6x", 13},
    {"ByteOrderMark", "\xef\xbb\xbfsrc", "\\xef\\xbb\\xbfsrc", "\\xef\\xbb\\xbfsrc", 15},
    {"SoftHyphen",
     "a\xc2\xad"
     "b",
     "a\\xc2\\xadb", "a\\xc2\\xadb", 10},
    {"LineSeparator",
     "a\xe2\x80\xa8"
     "b",
     "a\\xe2\\x80\\xa8b", "a\\xe2\\x80\\xa8b", 14},
};

class Shown : public testing::TestWithParam<ShownCase> {};

TEST_P(Shown, EscapesWhatATerminalWouldActOn) {
    const ShownCase& c = GetParam();
    EXPECT_EQ(visibleName(c.name, true), c.utf8);
    EXPECT_EQ(visibleName(c.name, false), c.plain);
    EXPECT_EQ(nameColumns(c.name, true), c.columns);
    // Counting from the raw name and counting from its shown form have to agree, or cursor
    // positions and slices would drift apart.
    EXPECT_EQ(shownColumns(visibleName(c.name, true)), c.columns);
    EXPECT_EQ(nameColumns(c.name, false), shownColumns(c.plain));
    // The shown form holds no control byte at all.
    for (const std::string* s : {&c.utf8, &c.plain})
        for (unsigned char ch : *s) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << c.label;
}

// The label becomes part of the test name, so it must be unique within the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Names, Shown, testing::ValuesIn(kShown),
                         [](const auto& info) { return std::string(info.param.label); });

struct SliceCase {
    const char* label;
    std::string shown;
    int skip;
    int cols;
    std::string slice;
};

// In "a\\x1bz" the a is column 0, the escape columns 1 to 4 and z column 5. Skipping 2 leaves
// three columns of the escape, shown as three blanks to keep z in its place. With a width of 3
// from column 0 the escape does not fit and is dropped, so the result may be narrower than asked.
const SliceCase kSlices[] = {
    {"Ascii", "abcdef", 2, 3, "cde"},
    {"EscapeWhole", "a\\x1bz", 1, 4, "\\x1b"},
    {"EscapeCutLeft", "a\\x1bz", 2, 4, "   z"},
    {"EscapeCutRight", "a\\x1bz", 0, 3, "a"},
    {"WideCutLeft", "\xe6\x97\xa5\xe6\x9c\xac", 1, 4, " \xe6\x9c\xac"},
    {"WideCutRight",
     "a\xe6\x97\xa5"
     "b",
     0, 2, "a"},
    {"CombiningStays", "cafe\xcc\x81!", 3, 1, "e\xcc\x81"},
    {"BackslashPair", "a\\\\b", 1, 2, "\\\\"},
    {"PastTheEnd", "abc", 5, 3, ""},
    {"NoRoom", "abc", 0, 0, ""},
};

class Slice : public testing::TestWithParam<SliceCase> {};

TEST_P(Slice, NeverSplitsAUnit) {
    const SliceCase& c = GetParam();
    std::string got = shownSlice(c.shown, c.skip, c.cols);
    EXPECT_EQ(got, c.slice);
    EXPECT_LE(shownColumns(got), c.cols);
}

INSTANTIATE_TEST_SUITE_P(Texts, Slice, testing::ValuesIn(kSlices),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
