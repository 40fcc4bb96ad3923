/*
 * Holds the logic of the full-screen list as functions over one ListState. listSetScreen derives
 * the page size, listGeometry then settles which entries are shown, and listLine and its
 * companions turn them into text. listKey changes the state for one key and says what the caller
 * must do next; after the last key, listFinish lets typed digits override the result. Positions in
 * the state count from 0, results from 1.
 */
#include "display/listmodel.h"

#include "common/Error.h"
#include "common/visible.h"
#include "stack/TovStack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Labels run from a to v; w, x and z are paging keys.
constexpr int kMaxLetters = 22;
constexpr int kMaxNumbers = 99;
constexpr std::size_t kMaxDigits = 255;

// Row of the first shown entry, so that the page ends on the window's last row.
void placeBaseRow(ListState& s) {
    // A short first page is pushed down to the window's end: with 21 rows and 21 per page, bottom
    // 7 gives row 13, so entries 0 to 7 fill rows 13 to 20.
    s.baseRow =
        s.bottom >= s.perpage - 1 ? s.scrollHeight - s.perpage : s.scrollHeight - s.bottom - 1;
}

// After a digit: whether the number typed so far already names one entry.
bool numberComplete(const ListState& s) {
    // shown is one less than the entries on the page. A digit d is final when no label reaches 10
    // * d: with 19 entries shown is 18, so 2 ends the input (18 <= 18), while 1 waits because 10
    // to 19 exist.
    int shown = s.bottom - s.top;
    if (shown <= 8) return true;
    if (s.number.size() >= 2) return true;
    int d = s.number[0] - '0';
    return s.number.size() == 1 && d >= 2 && d <= 9 && shown <= 10 * d - 2;
}

ListOutcome redraw() {
    return {ListAction::Redraw, -1};
}
ListOutcome end(int result) {
    return {ListAction::End, result};
}

} // namespace

// use_numbers must already be set. perpage stays at least 1 even on a tiny screen because
// listOpenAt divides by it. 60 lines give 57 rows, hence 22 entries with letters or 57 with
// numbers.
void listSetScreen(ListState& s, int lines, int cols) {
    s.scrollHeight = lines - 3;
    s.scrollWidth = cols;
    int cap = s.use_numbers ? kMaxNumbers : kMaxLetters;
    s.perpage = std::clamp(s.scrollHeight, 1, cap);
}

void listGeometry(ListState& s, int refit) {
    int S = s.listSize, P = s.perpage;
    bool fits = S <= P;
    bool valid = s.bottom >= 0 && s.bottom < S;
    if (!refit && valid && !fits) return; // drawn as the keys left it
    // bottom is -1 before the first drawing and can pass the end after a page down; both become
    // the last entry. With 50 entries and 21 per page, bottom 62 becomes 49 and top 29, so the
    // last page is full and overlaps the one before.
    if (!valid || fits) s.bottom = S - 1;
    s.top = std::max(0, s.bottom - P + 1);
    placeBaseRow(s);
}

void listOpenAt(ListState& s, int entry) {
    if (entry < 0 || entry >= s.listSize || s.listSize <= s.perpage) return;
    // Rounds up to the end of the entry's page: entry 30 with 21 per page gives 41.
    s.bottom = std::min(s.listSize - 1, entry / s.perpage * s.perpage + s.perpage - 1);
}

void listPageDown(ListState& s) {
    if (s.bottom >= s.listSize - 1) return;
    s.top = s.bottom + 1;
    s.bottom += s.perpage;
    placeBaseRow(s);
}

void listPageUp(ListState& s) {
    // From bottom 49 with 21 per page this gives 28, then 7, where it stops: the first page may be
    // short.
    if (s.bottom >= s.perpage) {
        s.bottom -= s.perpage;
        s.top = std::max(0, s.top - s.perpage);
    }
    placeBaseRow(s);
}

ListOutcome listKey(ListState& s, int key) {
    if (key >= 'a' && key <= 'v') {
        int position = key - 'a' + 1;
        if (position <= s.scrollHeight) return end(s.top + position);
        return redraw();
    }
    if (key >= '0' && key <= '9') {
        if (s.number.size() >= kMaxDigits) return redraw();
        s.number.push_back(static_cast<char>(key));
        if (numberComplete(s)) return end(-1);
        return redraw();
    }
    switch (key) {
    case LK_BACKSPACE:
    case 8:
    case 127:
        if (!s.number.empty()) s.number.pop_back();
        return redraw();
    case '\r':
    case LK_ENTER:
        return end(-1); // pending digits decide in listFinish
    case 27:
    case 3:
        // Otherwise listFinish would take the pending digits as the choice.
        s.number.clear();
        return end(-1);
    case 'w':
    case LK_UP:
    case LK_PPAGE:
        listPageUp(s);
        return redraw();
    case 'x':
    case 'z':
    case LK_DOWN:
    case LK_NPAGE:
        listPageDown(s);
        return redraw();
    case ',':
    case LK_LEFT:
        s.xOffset = std::max(0, s.xOffset - 1);
        return redraw();
    case '.':
    case LK_RIGHT:
        s.xOffset = std::min(s.scrollLimit, s.xOffset + 1);
        return redraw();
    case '<':
    case '[':
        s.xOffset = std::max(0, s.xOffset - 10);
        return redraw();
    case '>':
    case ']':
        s.xOffset = std::min(s.scrollLimit, s.xOffset + 10);
        return redraw();
    case 1:
    case LK_HOME:
        s.xOffset = 0;
        return redraw();
    case 5:
    case LK_END:
        // Brings the end of the longest entry to mid-screen: limit 100 and width 80 give offset
        // 60.
        s.xOffset = std::max(0, s.scrollLimit - s.scrollWidth / 2);
        return redraw();
    case 12:
    case LK_F5:
        return {ListAction::Rebuild, -1};
    case '?':
    case LK_F1:
        return {ListAction::Help, -1};
    default:
        return redraw();
    }
}

int listFinish(const ListState& s, int result) {
    if (s.number.empty()) return result;
    // Digits count from the page's first label: 5 with top 29 is entry 34.
    return std::atoi(s.number.c_str()) + s.top;
}

int listStackStart(int size, int maxsize, int lastadded) {
    // Only a full stack wraps, and there the slot after lastadded is the oldest. With 10 slots,
    // lastadded 3 gives 4 and 9 gives 0.
    if (size <= 0 || size != maxsize) return 0;
    int start = lastadded >= maxsize ? 0 : lastadded + 1;
    return ((start % size) + size) % size;
}

int listStackSlot(const ListState& s, int i) {
    if (s.listSize <= 0) return 0;
    return (s.stackStart + i) % s.listSize;
}

int listStackChoose(const ListState& s, TovStack* stack, int result) {
    if (!stack || result <= 0 || result > s.listSize) return -1;
    // The same rotation as listStackSlot, for a result counted from 1: start 4, size 10 and result
    // 7 give slot 0.
    int slot = (s.stackStart + result - 1) % s.listSize;
    stack->current = slot;
    return slot;
}

int listTextColumn(const ListState& s) {
    // Must match the label widths that listLine prints.
    return s.use_numbers ? 3 : 2;
}

std::string listLine(const ListState& s, int k, const char* path, bool current) {
    char label[16];
    if (s.use_numbers)
        std::snprintf(label, sizeof label, "%2d ", k + 1);
    else
        std::snprintf(label, sizeof label, "%c ", 'a' + k);
    std::string line(label);
    int col = listTextColumn(s);
    int room = std::max(0, s.scrollWidth - 1 - col); // the last column stays empty
    int drawn = 0;
    if (path) {
        // The name is made visible before it is cut, so xOffset counts columns as shown, not bytes
        // of the path.
        std::string part = shownSlice(visibleName(path), s.xOffset, room);
        drawn = shownColumns(part);
        line += part;
    }
    // At width 80 with letters, 74 drawn columns leave room for the marker and 75 do not.
    if (current && col + drawn + 2 < s.scrollWidth - 1) line += " *";
    return line;
}

std::string listIndicator(const ListState& s) {
    int P = std::max(1, s.perpage);
    char buf[96];
    // With 50 entries and 21 per page, bottoms 7, 28 and 49 give pages 1, 2 and 3 of 3.
    std::snprintf(buf, sizeof buf, " w=up x=down ?=help  Page %d/%d ", s.bottom / P + 1,
                  (s.listSize - 1) / P + 1);
    return buf;
}

int listIndicatorColumn(const ListState& s) {
    int col = s.scrollWidth - static_cast<int>(listIndicator(s).size());
    return std::max(0, col);
}

std::string listSummary(const ListState& s) {
    char buf[96];
    std::snprintf(buf, sizeof buf,
                  s.perfect ? "Perfect match for %d directories."
                            : "Wild match for %d directories.",
                  s.listSize);
    return buf;
}

std::vector<std::pair<int, const char*>> listHelpLines(int height) {
    if (height <= 16) return {{0, "Screenheight must be > 20 for help."}};
    static const char* const kHelp[] = {
        "w or <Up>         page up",
        "x or z or <Down>  page down",
        ", or <Left>       scroll 1 left",
        ". or <Right>      scroll 1 right",
        "< or [            scroll 10 left",
        "> or ]            scroll 10 right",
        "CTRL-a or <HOME>  scroll to beginning",
        "CTRL-e or <END>   scroll to end",
        "CTRL-l or F5      redraw screen",
        "CTRL-c or <Esc>   abort",
        "<Enter>           abort",
    };
    std::vector<std::pair<int, const char*>> rows;
    int row = 0;
    for (const char* line : kHelp) rows.emplace_back(row++, line);
    rows.emplace_back(12, "Press any key.");
    return rows;
}

int maxLength(const nameset* list) {
    if (!list) {
        print_error("internal error in maxLength(), list == NULL\n");
        return 32;
    }
    std::size_t longest = 32;
    for (const text& t : list->array)
        if (t) longest = std::max(longest, static_cast<std::size_t>(nameColumns(t.get())));
    // The cap keeps the value within int and leaves headroom for the xOffset + 10 in listKey.
    return static_cast<int>(std::min<std::size_t>(longest, 1 << 20));
}

int maxLengthStack(const TovStack* stack) {
    if (!stack) {
        print_error("internal error in maxLengthStack(), s == NULL\n");
        return 32;
    }
    std::size_t longest = 32;
    for (const text& t : stack->dir)
        if (t) longest = std::max(longest, static_cast<std::size_t>(nameColumns(t.get())));
    return static_cast<int>(std::min<std::size_t>(longest, 1 << 20));
}
