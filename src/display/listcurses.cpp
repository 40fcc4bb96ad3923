// The terminal side of the full-screen list: opening and restoring the
// terminal, drawing the texts of listmodel, reading keys.
#include "display/listcurses.h"

#include "common/Error.h"
#include "display/display.h"
#include "display/listmodel.h"
#include "display/tovcurses.h"
#include "stack/TovStack.h"

#include <algorithm>
#include <cstdio>

namespace {

// The one list the process shows at a time.
struct DisplayRecord {
    WINDOW* scrollWin = nullptr;
    WINDOW* inputWin = nullptr;
    ListState s;
    // During a run exactly one of list and stack is set, and entryAt picks its source by testing
    // list.
    nameset* list = nullptr;
    TovStack* stack = nullptr;
};
// Shared state, since displayResize, the session's rebuild callback, takes no arguments. runList
// resets it at the start of each run.
DisplayRecord tov_display;

// Points to the session local to runList: set once that is open, cleared by endList. keyLoop and
// displayHelp may run only in between.
TerminalSession* g_session = nullptr;

// Nulls the pointers so that a second call, or a draw before new windows exist, touches no freed
// window.
void deleteWindows() {
    if (tov_display.scrollWin) delwin(tov_display.scrollWin);
    if (tov_display.inputWin) delwin(tov_display.inputWin);
    tov_display.scrollWin = tov_display.inputWin = nullptr;
}

// Creates both windows for the current size; a screen too small for the list
// window gets none (and is drawn empty) rather than a failure.
bool createWindows() {
    const ListState& s = tov_display.s;
    if (s.scrollHeight >= 1) {
        tov_display.scrollWin = newwin(s.scrollHeight, COLS, 0, 0);
        if (!tov_display.scrollWin) return false;
        scrollok(tov_display.scrollWin, TRUE);
    }
    tov_display.inputWin = newwin(3, COLS, std::max(0, s.scrollHeight), 0);
    if (tov_display.inputWin) scrollok(tov_display.inputWin, TRUE);
    return tov_display.inputWin != nullptr || s.scrollHeight < 1;
}

// Gives the text of display entry i; current can become true only for the stack. A list is shown
// in array order, a stack rotated: with three slots and stackStart 1, entries 0, 1, 2 come from
// slots 1, 2, 0.
const char* entryAt(int i, bool* current) {
    const ListState& s = tov_display.s;
    *current = false;
    if (tov_display.list)
        return elementAtNamesetArray(static_cast<unsigned long>(i), tov_display.list);
    int slot = listStackSlot(s, i);
    *current = tov_display.stack && slot == tov_display.stack->current;
    return elementAtTovStackDir(static_cast<unsigned long>(slot), tov_display.stack);
}

// Erases the list window and draws the shown entries.
void print_list(WINDOW* window) {
    const ListState& s = tov_display.s;
    werase(window);
    for (int i = s.top; i <= s.bottom && i < s.listSize; ++i) {
        int row = s.baseRow + (i - s.top);
        if (row < 0 || row >= s.scrollHeight) continue;
        bool current = false;
        const char* path = entryAt(i, &current);
        tov_mvwaddstr(window, row, 0, listLine(s, i - s.top, path, current).c_str());
    }
}

void displayRefresh(int refit) {
    ListState& s = tov_display.s;
    // Must precede the drawing, which reads the top, bottom and baseRow settled here.
    listGeometry(s, refit);
    if (tov_display.scrollWin) print_list(tov_display.scrollWin);
    WINDOW* in = tov_display.inputWin;
    if (in) {
        werase(in);
        if (tov_display.list) tov_mvwaddstr(in, 1, 0, listSummary(s).c_str());
        tov_mvwaddstr(in, 0, listIndicatorColumn(s), listIndicator(s).c_str());
        // The prompt row is the screen's last: never let it wrap into a scroll.
        std::string prompt = "Please choose one (<Enter> to abort): " + s.number;
        int room = std::max(0, COLS - 1);
        if (wmove(in, 2, 0) != ERR) waddnstr(in, prompt.c_str(), room);
    }
    // Both windows are staged and then sent by one doupdate, so the screen changes once. The input
    // window comes last, which leaves the cursor at the prompt.
    if (tov_display.scrollWin) wnoutrefresh(tov_display.scrollWin);
    if (in) wnoutrefresh(in);
    doupdate();
}

// The order matters: LINES and COLS must be current before listSetScreen and createWindows use
// them, and the new windows must exist before the page is refitted and drawn.
void displayResize() {
    tov_takeTerminalSize();
    listSetScreen(tov_display.s, LINES, COLS);
    deleteWindows();
    createWindows();
    refresh();
    displayRefresh(1);
}

// Without a list window it returns at once and waits for no key. The key that leaves the page is
// dropped, so it does not also act on the list.
void displayHelp(WINDOW* window, int height) {
    if (!window) return;
    werase(window);
    for (const auto& [row, line] : listHelpLines(height)) tov_mvwaddstr(window, row, 0, line);
    wrefresh(window);
    g_session->readKey(/*help=*/true); // any key, consumed
}

// The LK_ codes start at 0x10000, above characters and curses key codes, so they cannot be
// confused. Codes without a case pass through, and listKey answers those it does not know with a
// redraw.
int keyFromCurses(int ch) {
    switch (ch) {
    case KEY_UP:
        return LK_UP;
    case KEY_DOWN:
        return LK_DOWN;
    case KEY_PPAGE:
        return LK_PPAGE;
    case KEY_NPAGE:
        return LK_NPAGE;
    case KEY_LEFT:
        return LK_LEFT;
    case KEY_RIGHT:
        return LK_RIGHT;
    case KEY_HOME:
        return LK_HOME;
    case KEY_END:
        return LK_END;
    case KEY_ENTER:
        return LK_ENTER;
    case KEY_BACKSPACE:
        return LK_BACKSPACE;
    case KEY_F(1):
        return LK_F1;
    case KEY_F(5):
        return LK_F5;
    default:
        return ch;
    }
}

// Ends the session: the windows, then curses and the signal handling.
void endList(TerminalSession& session) {
    deleteWindows();
    session.close();
    g_session = nullptr;
}

// Reads keys until the list ends; the result the ending key gave.
int keyLoop() {
    for (;;) {
        int ch = g_session->readKey();
        if (ch == TOV_KEY_GONE) {
            // Drops pending digits, which listFinish would otherwise turn into a choice in place
            // of this -1.
            tov_display.s.number.clear();
            return -1;
        }
        ListOutcome o = listKey(tov_display.s, keyFromCurses(ch));
        switch (o.action) {
        case ListAction::End:
            return o.result;
        case ListAction::Help:
            displayHelp(tov_display.scrollWin, tov_display.s.scrollHeight);
            displayRefresh(0);
            break;
        case ListAction::Rebuild:
            displayResize();
            break;
        case ListAction::Redraw:
            displayRefresh(0);
            break;
        }
    }
}

} // namespace

namespace {

int runList(nameset* list, TovStack* stack, int perfect, int use_numbers, bool sort, int open_at) {
    tov_display = DisplayRecord{};
    ListState& s = tov_display.s;
    s.perfect = perfect;
    if (list) {
        if (sort) sort_list(list);
        s.listSize = static_cast<int>(getSizeOfNamesetArray(list));
    } else {
        // A stack that is empty or holds more than maxsize entries is refused before the terminal
        // is opened.
        if (!stack || stack->dir.empty() ||
            static_cast<long>(stack->dir.size()) > static_cast<long>(stack->maxsize))
            return -1;
        s.listSize = static_cast<int>(stack->dir.size());
        s.stackStart = listStackStart(s.listSize, stack->maxsize, stack->lastadded);
    }

    TerminalSession session;
    if (!session.open()) {
        print_error("Error opening terminal, falling back to stdout interface.\n");
        return -2;
    }
    g_session = &session;
    session.onRebuild(displayResize);

    // Has to be set before listSetScreen, which picks the page cap by it.
    s.use_numbers = use_numbers;
    tov_display.list = list;
    tov_display.stack = list ? nullptr : stack;
    // Three rows go to the input window, so a fourth is needed to show one entry.
    if (LINES <= 3) {
        endList(session);
        print_error("screen height must be larger than 3 lines.\n");
        return -2;
    }
    listSetScreen(s, LINES, COLS);
    // Needs listSize and perpage, and sets only bottom; the first displayRefresh(1) turns that
    // into a page.
    listOpenAt(s, open_at);
    s.scrollLimit = list ? maxLength(list) : maxLengthStack(stack);

    refresh();
    tov_display.scrollWin = newwin(s.scrollHeight, COLS, 0, 0);
    if (!tov_display.scrollWin) {
        endList(session);
        print_error("error creating scroll window.\n");
        return -2;
    }
    scrollok(tov_display.scrollWin, TRUE);
    tov_display.inputWin = newwin(3, COLS, s.scrollHeight, 0);
    if (!tov_display.inputWin) {
        endList(session);
        print_error("error creating input window.\n");
        return -2;
    }
    scrollok(tov_display.inputWin, TRUE);

    displayRefresh(1);
    int result = keyLoop();
    // A key that ends the list causes no redraw in keyLoop, so this one shows the last digit
    // typed.
    displayRefresh(0);
    endList(session);
    // The state outlives endList, which drops only windows and session. The newline waits until
    // curses is closed.
    result = listFinish(s, result);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    if (tov_display.list) return result;
    return listStackChoose(s, stack, result);
}

} // namespace

int display_list_curses(nameset* list, TovStack* stack, int perfect, int use_numbers) {
    return runList(list, stack, perfect, use_numbers, /*sort=*/true, /*open_at=*/-1);
}

int display_list_curses_ordered(nameset* list, int perfect, int use_numbers, int open_at) {
    if (!list) return -1;
    return runList(list, nullptr, perfect, use_numbers, /*sort=*/false, open_at);
}
