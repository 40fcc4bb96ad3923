// Drawing the laid-out tree: the coded text of one tree line, the dump of
// "-gd", and the browser's screen record with its redraw and resize.
//
// The line-text functions are free of curses; the window functions live in
// graphcurses.cpp and are the only ones that touch the terminal.
#pragma once

#include "common/Text.h"
#include "graphics/dirnode.h"

#include <csignal>
#include <string>

// Line codes: bytes 1 to 8 of a tree line stand for drawing cells and marks.
inline constexpr char TREE_HLINE = 1;
inline constexpr char TREE_VLINE = 2;
inline constexpr char TREE_LTEE = 3;
inline constexpr char TREE_LLCORNER = 4;
inline constexpr char TREE_TTEE = 5;
inline constexpr char TREE_MARK_ON = 6;
inline constexpr char TREE_MARK_OFF = 7;
inline constexpr char TREE_BLANK = 8;

// The line buffer's size; a wide line that would not fit becomes this text.
inline constexpr std::size_t TREE_LINE_SIZE = 2048;
inline constexpr char TREE_PATH_TOO_LONG[] = "Tov: error: path too long";

// 1 when graphics_mode asks for double-width line cells.
int treeIsCJK(int graphics_mode);

// The coded text of tree line `line`. node ends the line (compact: the line's
// only node); cursor is marked (null: none); fold is assumed for the node the
// first connector leads into, besides that node's own flag. A module buffer
// overwritten by the next call; null for a null node.
char* getTreeLine(const dirnode* node, int line, const int* line_ref, const dirnode* cursor,
                  int fold, const int* graphics_mode);
// Puts the compact prefixes of node and its ancestors in front of dst.
char* getCompactTreeLine(const dirnode* node, int line, const int* line_ref, char* dst, char* tmp);

// The dump rendering of one byte of a line text.
char treeDumpChar(char c);
// The dump rendering of a whole line text.
std::string treeDumpText(const char* line);
// Prints the subtree of node, line by line.
void dumpTree(const dirnode* node, const int* graphics_mode);
inline void dumpTree(const dirnode* node, int graphics_mode) {
    dumpTree(node, &graphics_mode);
}

// Screen columns a line text takes when drawn: codes as the code table says
// (line cells two columns with CJK), names in display columns.
int treeLineColumns(const char* line, int graphics_mode);
// The part of a line text from column skip on that fits in cols columns;
// a character, an escape or a cell is never cut: the columns of one that the
// left edge cuts become blanks, one that would pass the right edge is left
// out.
std::string treeLineSlice(const char* line, int skip, int cols, int graphics_mode);

// ---- the browser's screen ------------------------------------------------
typedef struct _win_st WINDOW;

struct TovCwin {
    WINDOW* scrollWin = nullptr; // the tree: rows 0 .. scrollHeight - 1
    int scrollHeight = 0;        // LINES - 3
    WINDOW* inputWin = nullptr;  // the status window: three rows below
    dirnode* curNode = nullptr;  // the node under the cursor
    char searchText[256] = {};   // '/' or '?' and the typed search text
    int mode = 0;                // 0 navigation, 1 search
    int graphics_mode = 0;       // the browser's working copy of the bits
    dirnodePtr zoomStack;        // a node used only as a list of zoom records
};
extern TovCwin tov_cwin;

// Where dataRefresh puts the cursor row and the horizontal offset; pure, so
// that it is tested without a terminal.
struct TreeView {
    int cursorRow; // screen row of the cursor line
    int top;       // first tree line shown
    int xOffset;   // columns skipped at the start of every row
};
TreeView treeViewGeometry(int cursorRow, int xOffset, int shift, int recentre, int scrollHeight,
                          int cols, const dirnode* cursor);

// Draws tree line `line` into row of window from column `offset` on.
void updateLine(WINDOW* window, const dirnode* reference, int line, int row, const dirnode* cursor,
                int offset);
// Redraws both windows from tov_cwin; shift = old cursor line - new one.
void dataRefresh(int shift, int recentre);
// Rebuilds both windows for the terminal's size and redraws.
void ioResize();
// The SIGWINCH handler: records the event and re-arms itself.
void signalSigwinch(int sig);
// 1 once for every size change that signalSigwinch (or the terminal
// session's own handler) recorded, then 0.
int treeTakeResize();
// Resets the persistent cursor row and offset (a new browser session).
void treeViewReset();
