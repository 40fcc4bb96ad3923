// The terminal side of the tree browser: the curses session, signals, the
// key loop and the help pages. What a key does is decided in browserkeys.cpp.
#include "graphics/browser.h"

#include "common/Error.h"
#include "common/Text.h"
#include "common/visible.h"
#include "display/tovcurses.h"
#include "graphics/browserkeys.h"
#include "graphics/colors.h"
#include "graphics/dirnode.h"
#include "graphics/graphics.h"
#include "graphics/graphmode.h"
#include "graphics/navigation.h"
#include "treedata/treefile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <unistd.h>

// The key decisions use the browserkey constants, while the key loop passes on what the curses
// session reads. If a value differed from the curses header, a key would be taken for another one,
// so the build stops here instead. The function keys are checked at two points, F(1) and F(5).
static_assert(browserkey::DOWN == KEY_DOWN && browserkey::UP == KEY_UP &&
              browserkey::LEFT == KEY_LEFT && browserkey::RIGHT == KEY_RIGHT &&
              browserkey::HOME == KEY_HOME && browserkey::BACKSPACE == KEY_BACKSPACE &&
              browserkey::F(1) == KEY_F(1) && browserkey::F(5) == KEY_F(5) &&
              browserkey::DC == KEY_DC && browserkey::NPAGE == KEY_NPAGE &&
              browserkey::PPAGE == KEY_PPAGE && browserkey::ENTER == KEY_ENTER &&
              browserkey::A1 == KEY_A1 && browserkey::A3 == KEY_A3 && browserkey::C1 == KEY_C1 &&
              browserkey::C3 == KEY_C3 && browserkey::END == KEY_END);

namespace {

// Points at the session that lives on the stack of selectANode, so that helpKey can read from it.
// It is set once the session is open, and endBrowser clears it before that object goes away;
// helpKey may run only in between.
TerminalSession* g_session = nullptr;

// Waits for the key that turns a help page; an interrupt counts as one, a
// resize waits until the help is over.
void helpKey() {
    g_session->readKey(/*help=*/true);
}

void showHelp(WINDOW* window, int height) {
    werase(window);
    // A window too low for the pages gets one short message and still waits for a key, or the
    // message would vanish at the next redraw.
    if (height < HELP_MIN_HEIGHT) {
        tov_mvwaddstr(window, 0, 0, HELP_TOO_SMALL);
        wrefresh(window);
        helpKey();
        return;
    }
    for (const HelpPage& page : browserHelpPages()) {
        werase(window);
        int row = 0;
        for (const char* line : page.lines) tov_mvwaddstr(window, row++, 0, line);
        tov_mvwaddstr(window, page.pressRow, 0, HELP_PRESS_KEY);
        wrefresh(window);
        helpKey();
    }
}

// Hangs every zoomed subtree back in place, so the tree is whole again.
void unzoomAll(dirnode* stack, dirnode* node) {
    // Works from the newest zoom to the oldest. Each record holds the parent, up and down links
    // its subtree had before it was cut off. After zooming to B and then to C inside B, the first
    // pass reattaches C, and only then can the walk up from node reach B for the second pass.
    while (!isEmptyDirnode(stack)) {
        dirnodePtr record =
            removeElementAtDirnode(getSizeOfDirnode(stack) - 1, stack, /*free_child=*/0, 0);
        dirnode* zoomed = endOfRecursionOfDirnodeParent(node);
        zoomed->parent = record->parent;
        zoomed->up = record->up;
        zoomed->down = record->down;
    }
}

// Ends curses mode and puts the tree back together; the windows go.
void endBrowser(TerminalSession& session) {
    // The zooms are undone first, as that walk starts at curNode; without a current node it is
    // skipped. The windows are deleted before the session closes, and their pointers are cleared
    // because tov_cwin outlives the browser.
    TovCwin& w = tov_cwin;
    if (w.curNode) unzoomAll(w.zoomStack.get(), w.curNode);
    if (w.scrollWin) delwin(w.scrollWin);
    if (w.inputWin) delwin(w.inputWin);
    w.scrollWin = w.inputWin = nullptr;
    session.close();
    g_session = nullptr;
}

void redraw(int old_line) {
    const TovCwin& w = tov_cwin;
    if (w.graphics_mode & GRAPH_CENTER)
        dataRefresh(0, 1);
    else
        dataRefresh(old_line - w.curNode->y, 0);
}

} // namespace

// Gives null when there is no tree, when the current directory cannot be had or is not in the
// tree, when the screen cannot be set up, and when the user leaves without choosing.
char* selectANode(dirnode* root, int use_HOME, int ignore_case, int& graphics_mode,
                  int ignore_diacritics) {
    TovCwin& w = tov_cwin;
    w.mode = 0;
    w.graphics_mode = graphics_mode;
    if (!root) return nullptr;

    pathbuf cwd;
    if (!getCurPath(cwd.data(), pathbuf::capacity, use_HOME)) return nullptr;
    // The search works on a copy so that cwd stays whole for the two messages that name it.
    pathbuf lookup(cwd.view()); // cut up by the search
    w.curNode = searchNodeForDir(lookup.data(), root, nullptr);
    if (!w.curNode) {
        print_error("Cannot find the current path %s in the directory tree.\n",
                    shownName(stderr, cwd.view()).c_str());
        return nullptr;
    }
    w.zoomStack = dirnodeNew(nullptr, nullptr, nullptr);

    TerminalSession session;
    if (!session.open()) {
        print_error("%s", "Error opening terminal, falling back to stdout interface.\n");
        return nullptr;
    }
    g_session = &session;
    session.onRebuild(ioResize);
    if (graphics_mode & GRAPH_COLOR) initcolor();

    // Three rows are kept for the input window: 24 lines give 21 rows of tree, with the input at
    // row 21. With three lines or fewer no window is requested, since newwin takes a height of 0
    // as "down to the bottom of the screen".
    w.scrollHeight = LINES - 3;
    w.scrollWin = w.scrollHeight > 0 ? newwin(w.scrollHeight, COLS, 0, 0) : nullptr;
    w.inputWin = w.scrollHeight > 0 ? newwin(3, COLS, w.scrollHeight, 0) : nullptr;
    if (!w.scrollWin) {
        // Curses mode ends before the message is printed, so that it appears on the normal screen.
        endBrowser(session);
        print_error("%s", "error creating scroll window.\n");
        return nullptr;
    }
    if (graphics_mode & GRAPH_COLOR) {
        colorbox(w.scrollWin, TREE_COLOR_SCROLL, 0);
        colorbox(w.inputWin, TREE_COLOR_INPUT, 0);
    }
    scrollok(w.scrollWin, TRUE);
    w.searchText[0] = '\0';
    refresh();
    treeViewReset();
    dataRefresh(0, 1);

    BrowserState state;
    state.lastLine = getLastDescendant(w.curNode)->y;
    state.ignoreCase = ignore_case;
    state.ignoreDiacritics = ignore_diacritics;

    dirnode* selected = nullptr;
    for (;;) {
        int key = session.readKey();
        if (key == TOV_KEY_GONE) break; // end of input, the terminal gone, or a signal to end
        // Taken before the key is handled, because the handler can move curNode and redraw needs
        // the line it came from.
        int old_line = w.curNode->y;
        BrowserStep step = browserHandleKey(state, key);
        if (step == BrowserStep::Select) {
            selected = w.curNode;
            break;
        }
        if (step == BrowserStep::Abort) break;
        if (step == BrowserStep::Lost) {
            endBrowser(session);
            print_error("Cannot find the current path %s in the directory tree.\n",
                        shownName(stderr, cwd.view()).c_str());
            return nullptr;
        }
        // The help is written into the tree's own window; this step then also goes through redraw
        // below.
        if (step == BrowserStep::Help) showHelp(w.scrollWin, w.scrollHeight);
        if (step == BrowserStep::Redraw)
            ioResize();
        else
            redraw(old_line);
    }

    // Has to come before endBrowser, which empties the zoom stack this path is built from.
    char* result = selected ? browserResultPath(w.zoomStack.get(), selected, use_HOME) : nullptr;
    endBrowser(session);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // A selection without a path means it did not fit; the limit shown leaves one place for the
    // closing null character.
    if (selected && !result)
        print_error("The path of the selected directory is longer than %zu characters.\n",
                    TOV_MAXPATH - 1);
    return result;
}
