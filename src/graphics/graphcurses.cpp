// The browser's windows: drawing rows, redrawing, resizing.
#include "common/visible.h"
#include "common/wfixpath.h"
#include "display/display.h"
#include "display/tovcurses.h"
#include "graphics/browser.h"
#include "graphics/colors.h"
#include "graphics/graphics.h"
#include "graphics/graphmode.h"
#include "graphics/navigation.h"

#include <curses.h>
#include <unistd.h>

#include <cstring>

// Draws the tree browser's two curses windows, the tree on top and a three-line input area below
// it, from the state in tov_cwin. dataRefresh works out the visible part of the tree, keeps its
// row and offset for the next call, and has updateLine fetch, cut and render each row. ioResize
// replaces both windows and redraws. Either window pointer may be null on a small screen, so
// drawing tests them first.
TovCwin tov_cwin;

namespace {

// While negative, treeViewGeometry starts the cursor in the middle of the window.
int cursorRow = -1;
int xOffset = 0;

chtype lineCell(char c, int mode) {
    const bool ascii = mode & GRAPH_ASCII;
    switch (c) {
    case TREE_HLINE:
        return ascii ? '-' : ACS_HLINE;
    case TREE_VLINE:
        return ascii ? '|' : ACS_VLINE;
    case TREE_LTEE:
        return ascii ? '|' : ACS_LTEE;
    case TREE_LLCORNER:
        return ascii ? '`' : ACS_LLCORNER;
    case TREE_TTEE:
        return ascii ? '+' : ACS_TTEE;
    default:
        return ' ';
    }
}

// Renders the codes of s (n bytes) at the window's cursor.
void renderCodes(WINDOW* w, const char* s, std::size_t n, int mode) {
    const bool cjk = treeIsCJK(mode);
    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (c >= TREE_HLINE && c <= TREE_BLANK) {
            switch (c) {
            case TREE_MARK_ON:
                wattron(w, A_REVERSE);
                waddch(w, '<');
                break;
            case TREE_MARK_OFF:
                waddch(w, '>');
                wattroff(w, A_REVERSE);
                break;
            case TREE_BLANK:
                waddch(w, ' ');
                // Matches the two columns that treeLineSlice counts for a blank in CJK mode.
                if (cjk) waddch(w, ' ');
                break;
            default:
                waddch(w, lineCell(c, mode));
            }
            ++i;
            continue;
        }
        // A run of name bytes goes out whole, so that multibyte names stay
        // intact.
        std::size_t j = i;
        while (j < n && !(s[j] >= TREE_HLINE && s[j] <= TREE_BLANK)) ++j;
        // The byte at i is no code here, so the run holds at least one byte and the loop advances.
        waddnstr(w, s + i, static_cast<int>(j - i));
        i = j;
    }
}

void createWindows() {
    // With 24 lines the tree gets rows 0 to 20 and the input area starts at row 21; with 3 lines
    // only the input area exists, with fewer neither does.
    tov_cwin.scrollHeight = LINES - 3;
    // newwin takes 0 rows as "to the bottom": a screen without room for the
    // tree gets no tree window at all.
    tov_cwin.scrollWin =
        tov_cwin.scrollHeight > 0 ? newwin(tov_cwin.scrollHeight, COLS, 0, 0) : nullptr;
    tov_cwin.inputWin =
        tov_cwin.scrollHeight >= 0 ? newwin(3, COLS, tov_cwin.scrollHeight, 0) : nullptr;
    if (tov_cwin.graphics_mode & GRAPH_COLOR) {
        if (tov_cwin.scrollWin) colorbox(tov_cwin.scrollWin, TREE_COLOR_SCROLL, 0);
        if (tov_cwin.inputWin) colorbox(tov_cwin.inputWin, TREE_COLOR_INPUT, 0);
    }
    if (tov_cwin.scrollWin) scrollok(tov_cwin.scrollWin, TRUE);
}

} // namespace

void treeViewReset() {
    cursorRow = -1;
    xOffset = 0;
}

int treeTakeResize() {
    return tov_takeResize();
}

void signalSigwinch(int sig) {
    tov_noteResize();
    // Some systems reset a handler to the default once it has run, so it is installed again for
    // the next resize.
    std::signal(sig, signalSigwinch);
}

void updateLine(WINDOW* window, const dirnode* reference, int line, int row, const dirnode* cursor,
                int offset) {
    if (!window) return;
    dirnode* ref = const_cast<dirnode*>(reference);
    // The wide layout builds a line from its right end back through the parents, so it has to
    // start at the last node of the level.
    dirnode* end = getLastNodeInSameLevel(getAnyNodeInLevel(ref, line));
    if (!end) return;
    int L = line;
    const char* s = getTreeLine(end, L, &L, cursor, 0, &tov_cwin.graphics_mode);
    if (!s) return;
    wmove(window, row, 0);
    if (offset < 0) offset = 0;
    if (COLS <= 1) return;
    // The last column stays free: filling it on the bottom row would scroll the window.
    const std::string part = treeLineSlice(s, offset, COLS - 1, tov_cwin.graphics_mode);
    renderCodes(window, part.data(), part.size(), tov_cwin.graphics_mode);
    // The cut may drop the closing mark of the cursor's name, which would leave the following rows
    // in reverse.
    wattroff(window, A_REVERSE);
}

void dataRefresh(int shift, int recentre) {
    TovCwin& w = tov_cwin;
    TreeView v =
        treeViewGeometry(cursorRow, xOffset, shift, recentre, w.scrollHeight, COLS, w.curNode);
    cursorRow = v.cursorRow;
    xOffset = v.xOffset;
    if (w.scrollWin) werase(w.scrollWin);
    if (w.inputWin) werase(w.inputWin);
    if (w.scrollWin && w.curNode)
        for (int r = 0; r < w.scrollHeight; ++r)
            updateLine(w.scrollWin, w.curNode, v.top + r, r, w.curNode, xOffset);
    if (w.inputWin) {
        for (int c = 0; c < COLS; ++c) mvwaddch(w.inputWin, 0, c, '-');
        pathbuf path(getZoomStackPath(w.zoomStack.get()));
        if (w.curNode) path.append(getNodeFullPath(w.curNode));
        tov_fixstored(path);
        if (COLS > 1 && wmove(w.inputWin, 1, 0) != ERR)
            tov_waddname(w.inputWin, path.view(), 0, COLS - 1);
        if (w.graphics_mode & GRAPH_CJK) mvwaddstr(w.inputWin, 2, COLS - 3, "C");
        if (w.graphics_mode & GRAPH_ALT_NAV) mvwaddstr(w.inputWin, 2, COLS - 2, "A");
        if (w.mode == 0) {
            tov_mvwaddstr(w.inputWin, 2, 0, "/ = search forward,  ? = search backward,  : = help");
        } else {
            tov_mvwaddstr(w.inputWin, 2, 0, "Search: ");
            // The prompt takes 8 columns and the last one stays free, hence 9. The text is read up
            // to 256 bytes even without a terminator.
            tov_waddname(w.inputWin, std::string_view(w.searchText, strnlen(w.searchText, 256)), 0,
                         std::max(0, COLS - 9));
        }
    }
    if (w.scrollWin) wrefresh(w.scrollWin);
    // Refreshed last, so the terminal's cursor ends up in the input area.
    if (w.inputWin) wrefresh(w.inputWin);
}

void ioResize() {
    tov_takeTerminalSize();
    if (tov_cwin.scrollWin) delwin(tov_cwin.scrollWin);
    if (tov_cwin.inputWin) delwin(tov_cwin.inputWin);
    tov_cwin.scrollWin = nullptr;
    tov_cwin.inputWin = nullptr;
    createWindows();
    // Has to precede dataRefresh, since a later refresh of stdscr could paint over the new
    // windows.
    refresh();
    // Recentres because the kept row may lie outside the new height.
    dataRefresh(0, 1);
}
