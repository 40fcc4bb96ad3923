// What the full-screen list shows and how its keys act, without a terminal:
// page geometry, line texts, the key table and the number rule. The curses
// side (listcurses.cpp) only draws these texts and feeds keys in.
#pragma once

#include "common/nameset.h"

#include <string>
#include <utility>
#include <vector>

struct TovStack;

// Keys that have no character of their own; the terminal side maps its
// keypad codes onto these. Plain characters are passed as they are.
enum ListKey : int {
    LK_UP = 0x10000,
    LK_DOWN,
    LK_PPAGE,
    LK_NPAGE,
    LK_LEFT,
    LK_RIGHT,
    LK_HOME,
    LK_END,
    LK_ENTER,
    LK_BACKSPACE,
    LK_F1,
    LK_F5,
};

// The state of a running list, apart from its windows.
struct ListState {
    int scrollHeight = 0; // rows of the list window: screen lines - 3
    int scrollWidth = 0;  // screen width
    int use_numbers = 0;  // 0: letter labels; else number labels
    int perpage = 1;      // entries per page (at least 1, capped at 22 or 99)
    int listSize = 0;     // number of entries
    int baseRow = 0;      // list-window row of the first shown entry
    int top = 0;          // first shown entry (display order, from 0)
    int bottom = -1;      // last shown entry; -1 until the first drawing
    int xOffset = 0;      // leading display columns of each path not shown
    int stackStart = 0;   // for the stack: slot of the oldest entry
    int perfect = 0;      // wording of the summary line
    int scrollLimit = 32; // largest xOffset: the longest entry, at least 32
    std::string number;   // digits typed so far (at most 255)
};

// Takes the screen size: scrollHeight, perpage and scrollWidth.
void listSetScreen(ListState& s, int lines, int cols);
// The page geometry: refit = 1 at start and after a resize, 0 after a key.
void listGeometry(ListState& s, int refit);
// Opens the list on the page that holds entry (from 0, pages counted from the
// first entry) instead of on the last page; entry -1 keeps the last page.
// Takes effect through the first listGeometry(s, 1).
void listOpenAt(ListState& s, int entry);
void listPageDown(ListState& s);
void listPageUp(ListState& s);

enum class ListAction {
    Redraw, // the key acted (or was ignored): draw again
    End,    // the list ends with the outcome's result
    Help,   // show the help page, then draw again
    Rebuild // rebuild the windows for the terminal size and draw again
};
struct ListOutcome {
    ListAction action = ListAction::Redraw;
    int result = -1;
};
// One key of the key table.
ListOutcome listKey(ListState& s, int key);
// The result once the list has ended: pending digits decide (their value plus
// top), else the result the ending key gave.
int listFinish(const ListState& s, int result);

// For the stack: the slot of the oldest entry (shown first), given the size.
int listStackStart(int size, int maxsize, int lastadded);
// The slot shown as entry i of the display.
int listStackSlot(const ListState& s, int i);
// The stack's result from a finished list: -1 when it names no entry, else the
// slot, which becomes the stack's current.
int listStackChoose(const ListState& s, TovStack* stack, int result);

// Column where paths begin: after the label.
int listTextColumn(const ListState& s);
// The whole text of the k-th shown line of the page (k from 0): label, the
// part of path (as a person sees it) that the horizontal offset and the width
// leave, and " *" for the stack's current entry when it fits.
std::string listLine(const ListState& s, int k, const char* path, bool current);
// The page indicator and the column it starts at.
std::string listIndicator(const ListState& s);
int listIndicatorColumn(const ListState& s);
// The summary line of a list of matches.
std::string listSummary(const ListState& s);
// The help page for a list window of height rows: (row, text) pairs.
std::vector<std::pair<int, const char*>> listHelpLines(int height);

// Display columns of the longest entry as shown, at least 32 (32 and a report
// for a null list).
int maxLength(const nameset* list);
int maxLengthStack(const TovStack* stack);
