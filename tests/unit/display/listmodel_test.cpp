// The full-screen list without a terminal: page geometry, labels and line
// texts, the key table and the number rule.
#include "display/listmodel.h"
#include "stack/TovStack.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A list of size entries on a screen of lines x cols, drawn once.
ListState opened(int size, int lines = 25, int cols = 80, int use_numbers = 0) {
    // The label kind and list size are set before the geometry is worked out, because page size
    // depends on the first and the visible range on the second. The last argument of listGeometry
    // is 1 after the screen was set and 0 after a key.
    ListState s;
    s.use_numbers = use_numbers;
    s.listSize = size;
    listSetScreen(s, lines, cols);
    listGeometry(s, 1);
    return s;
}

// Feeds keys until the list ends; the finished result, or -99 when it
// did not end.
int press(ListState& s, const std::vector<int>& keys) {
    // The geometry is refreshed after each key that does not end the list, so a later letter or
    // number counts from the page then shown. Keys after the ending one are not fed. The value -99
    // cannot be mistaken for an abort, which is -1.
    for (int k : keys) {
        ListOutcome o = listKey(s, k);
        if (o.action == ListAction::End) return listFinish(s, o.result);
        listGeometry(s, 0);
    }
    return -99;
}

TEST(ListGeometry, ThirtyMatchesOnTwentyFiveLinesOpenOnTheLastPage) {
    // Three of the 25 lines are not used for entries, which leaves 22 rows. The last page is
    // filled completely, so it starts at 30 - 22 = 8.
    ListState s = opened(30);
    EXPECT_EQ(s.scrollHeight, 22);
    EXPECT_EQ(s.perpage, 22);
    EXPECT_EQ(s.top, 8);
    EXPECT_EQ(s.bottom, 29);
    EXPECT_EQ(s.baseRow, 0);
    EXPECT_EQ(listIndicator(s), " w=up x=down ?=help  Page 2/2 ");
    // The indicator is 30 characters long and is placed flush with the right edge, at column 50.
    EXPECT_EQ(listIndicatorColumn(s), 80 - 30);

    // Only the 8 entries above the current top are left for the first page. They are not topped up
    // to 22 but drawn from row 22 - 8 = 14 downwards.
    listKey(s, 'w');
    listGeometry(s, 0);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.bottom, 7);
    EXPECT_EQ(s.baseRow, 14) << "entries 1 to 8 sit at the bottom of the window";
    EXPECT_EQ(listIndicator(s), " w=up x=down ?=help  Page 1/2 ");

    listKey(s, 'w'); // already on the first page
    listGeometry(s, 0);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.bottom, 7);

    listKey(s, LK_NPAGE);
    listGeometry(s, 0);
    EXPECT_EQ(s.top, 8);
    EXPECT_EQ(s.bottom, 29);
    listKey(s, 'x'); // already on the last page
    listGeometry(s, 0);
    EXPECT_EQ(s.bottom, 29);
}

TEST(ListGeometry, PageDownPastTheEndShowsTheLastFullPage) {
    ListState s = opened(50, 13); // 10 rows per page
    // Several page keys may be handled before the geometry is refreshed once. From 40 to 49, four
    // pages up lead to 0 to 9, and four pages down lead back.
    listKey(s, 'w');
    listKey(s, 'w');
    listKey(s, 'w');
    listKey(s, 'w');
    listGeometry(s, 0);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.bottom, 9);
    for (int i = 0; i < 4; ++i) listKey(s, 'z');
    listGeometry(s, 0);
    EXPECT_EQ(s.top, 40);
    EXPECT_EQ(s.bottom, 49);
    EXPECT_EQ(s.baseRow, 0);
}

TEST(ListGeometry, AShortListIsDrawnAtTheBottom) {
    ListState s = opened(3);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.bottom, 2);
    // Three entries in 22 rows start at row 19.
    EXPECT_EQ(s.baseRow, 19);
    EXPECT_EQ(listIndicator(s), " w=up x=down ?=help  Page 1/1 ");
    listKey(s, 'w');
    listGeometry(s, 0);
    EXPECT_EQ(s.baseRow, 19);
}

TEST(ListGeometry, ResizeKeepsTheLastShownEntry) {
    ListState s = opened(30);
    listKey(s, 'w'); // entries 0..7
    listGeometry(s, 0);
    // Entry 7 stays the last one shown: 8 entries in 9 rows leave one row free above them.
    listSetScreen(s, 12, 60); // 9 rows
    listGeometry(s, 1);
    EXPECT_EQ(s.bottom, 7);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.baseRow, 1);
    // The window now has 57 rows, but letter labels still allow only 22 entries a page, so 30
    // entries need two pages and the position is kept.
    listSetScreen(s, 60, 60); // 22 rows per page: still two pages
    listGeometry(s, 1);
    EXPECT_EQ(s.bottom, 7);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.baseRow, 57 - 8);
    // Number labels lift the cap of 22. All 30 entries fit into 57 rows, so the old bottom entry 7
    // is given up and the whole list is shown.
    s.use_numbers = 1;
    listSetScreen(s, 60, 60); // 57 rows: everything fits, refit to the end
    listGeometry(s, 1);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.bottom, 29);
    EXPECT_EQ(s.baseRow, 57 - 30);
}

TEST(ListGeometry, PerPageIsCappedByTheLabelKind) {
    // Letters stop at 22 entries because w, x, y and z are not labels. Numbers follow the rows, 60
    // - 3 = 57, up to the 99 that two digits can hold.
    EXPECT_EQ(opened(200, 60).perpage, 22);
    EXPECT_EQ(opened(200, 60, 80, 1).perpage, 57);
    EXPECT_EQ(opened(200, 150, 80, 1).perpage, 99);
    ListState tiny = opened(5, 3); // after a resize to 3 lines: no rows, no crash
    // The page size is held at 1 even without any rows, so dividing by it to get a page number
    // stays defined.
    EXPECT_EQ(tiny.perpage, 1);
    EXPECT_FALSE(listIndicator(tiny).empty());
}

// One key sequence and its outcome. The result is the entry number counted from 1 over the whole
// list, not over the page: with top at 8, the letter a gives 9 and the number 12 gives 20. A digit
// ends the list at once when no longer number could be on the page: with 22 shown, 3 ends because
// 30 is too large, while 2 waits for 20 to 22. Enter finishes a pending number and aborts when
// there is none.
struct KeyCase {
    const char* name;
    int size;
    int use_numbers;
    std::vector<int> keys;
    int expected; // -99: still running
};

class ListKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ListKeys, EndWithTheResult) {
    const KeyCase& c = GetParam();
    ListState s = opened(c.size, 25, 80, c.use_numbers);
    EXPECT_EQ(press(s, c.keys), c.expected);
}

// 30 entries on 25 lines: the page shows entries 9..30, top is 8.
INSTANTIATE_TEST_SUITE_P(
    Table, ListKeys,
    ::testing::Values(KeyCase{"LetterB", 3, 0, {'b'}, 2},
                      KeyCase{"LetterBeyondTheListIsReturned", 3, 0, {'k'}, 11},
                      KeyCase{"LetterOnSecondPage", 30, 0, {'a'}, 9},
                      KeyCase{"LetterAfterPageUp", 30, 0, {'w', 'h'}, 8},
                      KeyCase{"UpperCaseAndYAreIgnored", 30, 0, {'A', 'y', 'W'}, -99},
                      KeyCase{"FourEndsAtOnce", 30, 1, {'4'}, 12},
                      KeyCase{"TwoWaitsWithTwentyTwoShown", 30, 1, {'2'}, -99},
                      KeyCase{"ThreeEndsWithTwentyTwoShown", 30, 1, {'3'}, 11},
                      KeyCase{"OneThenTwo", 30, 1, {'1', '2'}, 20},
                      KeyCase{"OneThenEnter", 30, 1, {'1', '\r'}, 9},
                      KeyCase{"OneBackspaceEnterAborts", 30, 1, {'1', LK_BACKSPACE, '\r'}, -1},
                      KeyCase{"OneDelEnterAborts", 30, 1, {'1', 127, LK_ENTER}, -1},
                      KeyCase{"DigitsAlsoWorkWithLetters", 30, 0, {'1', '5'}, 23},
                      KeyCase{"PendingNumberBeatsALetter", 30, 0, {'1', 'c'}, 9},
                      KeyCase{"FewEntriesAnyDigitEnds", 5, 1, {'3'}, 3},
                      KeyCase{"ZeroOnTheFirstPageIsNoChoice", 5, 1, {'0'}, 0},
                      KeyCase{"EscAborts", 30, 1, {'1', 27}, -1},
                      KeyCase{"CtrlCAborts", 3, 0, {3}, -1},
                      KeyCase{"BareEnterAborts", 3, 0, {'\r'}, -1},
                      KeyCase{"LineFeedIsNotEnter", 3, 0, {'\n'}, -99}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit for letters is the page size, not the number of entries: 7 rows allow a to g, so g
// gives 7 although the list holds 3 entries. The caller has to check the result against the list.
TEST(ListKeys, LettersBeyondTheWindowAreIgnored) {
    ListState s = opened(3, 10); // 7 rows
    EXPECT_EQ(press(s, {'h'}), -99);
    EXPECT_EQ(press(s, {'g'}), 7);
}

TEST(ListKeys, ActionsThatDoNotMoveTheList) {
    ListState s = opened(3);
    EXPECT_EQ(listKey(s, '?').action, ListAction::Help);
    EXPECT_EQ(listKey(s, LK_F1).action, ListAction::Help);
    // 12 is the control code that CTRL-l sends.
    EXPECT_EQ(listKey(s, 12).action, ListAction::Rebuild);
    EXPECT_EQ(listKey(s, LK_F5).action, ListAction::Rebuild);
    EXPECT_EQ(listKey(s, 'Q').action, ListAction::Redraw);
}

TEST(ListLine, LabelsAndHorizontalScroll) {
    std::string path(100, 'x');
    for (int i = 0; i < 100; ++i) path[i] = static_cast<char>('0' + i % 10);
    ListState s = opened(3);
    // Scrolling to the right is bounded by this field, which opened() leaves unset.
    s.scrollLimit = 100;
    // The label takes 2 of the 80 columns and the last column stays free, which leaves 77 for the
    // path.
    EXPECT_EQ(listLine(s, 0, path.c_str(), false), "a " + path.substr(0, 77));
    listKey(s, '>');
    EXPECT_EQ(s.xOffset, 10);
    EXPECT_EQ(listLine(s, 1, path.c_str(), false), "b " + path.substr(10, 77));
    // The comma moves back by one column, where '>' moved forward by ten: 10 becomes 8 after two
    // presses.
    listKey(s, ',');
    listKey(s, ',');
    EXPECT_EQ(s.xOffset, 8);
    listKey(s, LK_RIGHT);
    EXPECT_EQ(s.xOffset, 9);
    listKey(s, 5); // CTRL-e
    EXPECT_EQ(s.xOffset, 60);
    listKey(s, ']');
    listKey(s, ']');
    listKey(s, ']');
    listKey(s, ']');
    listKey(s, ']');
    EXPECT_EQ(s.xOffset, 100) << "not beyond the scroll limit";
    EXPECT_EQ(listLine(s, 2, path.c_str(), false), "c ") << "a path no longer than the offset";
    listKey(s, '[');
    EXPECT_EQ(s.xOffset, 90);
    listKey(s, 1); // CTRL-a
    EXPECT_EQ(s.xOffset, 0);
    // At offset 0 both the large and the small step to the left have no effect, so the offset
    // cannot become negative.
    listKey(s, '<');
    listKey(s, LK_LEFT);
    EXPECT_EQ(s.xOffset, 0);
}

TEST(ListLine, NumberLabelsAndTheStackMarker) {
    ListState s = opened(12, 25, 80, 1);
    // Numbers are right-aligned in two columns and followed by a blank, so the text starts at
    // column 3 instead of 2.
    EXPECT_EQ(listTextColumn(s), 3);
    EXPECT_EQ(listLine(s, 0, "/a", false), " 1 /a");
    EXPECT_EQ(listLine(s, 11, "/a", true), "12 /a *");
    std::string long74(74, 'p'); // 3 + 74 + 2 = 79: no room for the marker
    EXPECT_EQ(listLine(s, 0, long74.c_str(), true), " 1 " + long74);
    std::string long73(73, 'p');
    EXPECT_EQ(listLine(s, 0, long73.c_str(), true), " 1 " + long73 + " *");
    // A null entry still gets its label, so the numbering on the screen stays in step with the
    // list.
    EXPECT_EQ(listLine(s, 0, nullptr, false), " 1 ");
}

// A name is shown as a person sees it and scrolled by display columns; an
// escape that the left edge cuts becomes blanks, one that does not fit at the
// right edge is left out.
TEST(ListLine, NamesShownAndScrolledWhole) {
    // A screen of 12 columns leaves 9 for the name after the label and the free last column. The
    // name below takes 2 + 4 + 2 = 8 and is shown whole.
    ListState s = opened(3, 25, 12);
    s.scrollLimit = 100;
    EXPECT_EQ(listLine(s, 0,
                       "ab\x1b"
                       "cd",
                       false),
              "a ab\\x1bcd");
    s.xOffset = 3; // inside the escape, which takes columns 2 to 5
    EXPECT_EQ(listLine(s, 0,
                       "ab\x1b"
                       "cd",
                       false),
              "a    cd");
    s.xOffset = 0; // 9 columns of room: the second escape does not fit
    EXPECT_EQ(listLine(s, 0, "a\bb\b", false), "a a\\x08b");
}

TEST(ListLine, SummaryAndNarrowIndicator) {
    ListState s = opened(30);
    s.perfect = 1;
    EXPECT_EQ(listSummary(s), "Perfect match for 30 directories.");
    s.perfect = 0;
    EXPECT_EQ(listSummary(s), "Wild match for 30 directories.");
    // The indicator is wider than 20 columns; its start is held at 0 instead of going negative.
    ListState narrow = opened(30, 25, 20);
    EXPECT_EQ(listIndicatorColumn(narrow), 0);
}

TEST(ListHelp, NeedsSeventeenRows) {
    // With too few rows the help shrinks to a single message instead of being cut off.
    auto small = listHelpLines(16);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_STREQ(small[0].second, "Screenheight must be > 20 for help.");
    auto help = listHelpLines(17);
    ASSERT_EQ(help.size(), 12u);
    EXPECT_STREQ(help[0].second, "w or <Up>         page up");
    EXPECT_STREQ(help[10].second, "<Enter>           abort");
    EXPECT_EQ(help[11].first, 12);
    EXPECT_STREQ(help[11].second, "Press any key.");
}

TEST(ListStack, RingOrderFromTheOldest) {
    // The arguments are the number of entries, the capacity and the slot added last. Only a full
    // ring starts elsewhere than at slot 0: the oldest entry then follows the newest, so newest 0
    // gives 1 and newest 2 wraps to 0. A newest slot outside the ring, such as 7, also gives 0.
    EXPECT_EQ(listStackStart(3, 10, 2), 0) << "not full: slot 0 first";
    EXPECT_EQ(listStackStart(3, 3, 0), 1);
    EXPECT_EQ(listStackStart(3, 3, 2), 0);
    EXPECT_EQ(listStackStart(3, 3, 7), 0);

    TovStackPtr st = TovStackNew(3);
    ListState s = opened(3);
    // With the start at slot 1 the three positions map to slots 1, 2 and 0.
    s.stackStart = 1;
    EXPECT_EQ(listStackSlot(s, 0), 1);
    EXPECT_EQ(listStackSlot(s, 2), 0);
    // The choice counts from 1 in the order shown, so 3 means position 2, which is slot 0. A valid
    // choice also moves the stack's current entry; an invalid one returns -1 and leaves it alone.
    EXPECT_EQ(listStackChoose(s, st.get(), 3), 0);
    EXPECT_EQ(st->current, 0);
    EXPECT_EQ(listStackChoose(s, st.get(), 1), 1);
    EXPECT_EQ(st->current, 1);
    EXPECT_EQ(listStackChoose(s, st.get(), 4), -1);
    EXPECT_EQ(listStackChoose(s, st.get(), 0), -1);
    EXPECT_EQ(listStackChoose(s, st.get(), -1), -1);
    EXPECT_EQ(st->current, 1);
}

TEST(ListScrollLimit, LongestEntryButAtLeast32) {
    namesetPtr list = namesetNew();
    EXPECT_EQ(maxLength(list.get()), 32);
    addToNamesetArray(textNew(std::string(50, 'a').c_str()), list.get());
    // A null slot has no length and must not disturb the maximum.
    addToNamesetArray(nullptr, list.get());
    EXPECT_EQ(maxLength(list.get()), 50);
    TovStackPtr st = TovStackNew(10);
    addToTovStackDir(textNew(std::string(40, 'a').c_str()), st.get());
    EXPECT_EQ(maxLengthStack(st.get()), 40);

    // A null list or stack is reported on standard error, yet the lower bound of 32 is still
    // returned, so callers get a usable limit.
    testing::internal::CaptureStderr();
    EXPECT_EQ(maxLength(nullptr), 32);
    EXPECT_EQ(maxLengthStack(nullptr), 32);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tov: error: internal error in maxLength(), list == NULL\n"
              "Tov: error: internal error in maxLengthStack(), s == NULL\n");
}

} // namespace
