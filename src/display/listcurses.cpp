// The terminal side of the full-screen list: opening and restoring the
// terminal, drawing the texts of listmodel, reading keys.
#include "display/listcurses.h"

#include "common/Error.h"
#include "display/display.h"
#include "display/listmodel.h"
#include "display/tovcurses.h"
#include "stack/TovStack.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The one list the process shows at a time.
struct DisplayRecord {
    WINDOW* scrollWin = nullptr;
    WINDOW* inputWin = nullptr;
    ListState s;
    nameset* list = nullptr;
    TovStack* stack = nullptr;
};
DisplayRecord tov_display;

volatile std::sig_atomic_t g_resizePending = 0;
volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_terminated = 0;

// Only records the event; the key loop rebuilds before the next key.
extern "C" void signalSigwinchDisplay(int) {
    g_resizePending = 1;
}
extern "C" void signalInterruptDisplay(int) {
    g_interrupted = 1;
}
extern "C" void signalTerminateDisplay(int sig) {
    g_terminated = sig;
}

// The list's signal handling while it runs, and the previous handling back
// afterwards. The signals stay blocked except while the list waits for a key
// (ppoll unblocks them atomically), so that curses never sees an interrupted
// read and no event is lost between testing the flags and waiting. A
// termination request that arrived is delivered again once the terminal has
// been restored.
class SignalScope {
  public:
    SignalScope() {
        g_resizePending = 0;
        g_interrupted = 0;
        g_terminated = 0;
        install(0, SIGWINCH, signalSigwinchDisplay);
        install(1, SIGINT, signalInterruptDisplay);
        install(2, SIGTERM, signalTerminateDisplay);
        install(3, SIGHUP, signalTerminateDisplay);
        sigset_t block;
        sigemptyset(&block);
        for (int sig : signals_) sigaddset(&block, sig);
        sigprocmask(SIG_BLOCK, &block, &waitMask_);
        for (int sig : signals_) sigdelset(&waitMask_, sig);
    }
    ~SignalScope() {
        // Pending events reach our handlers first and are dropped with them.
        sigset_t unblock;
        sigemptyset(&unblock);
        for (int sig : signals_) sigaddset(&unblock, sig);
        sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        for (int i = 0; i < kCount; ++i) sigaction(signals_[i], &old_[i], nullptr);
        if (g_terminated) std::raise(g_terminated);
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;
    // The mask to wait with: the caller's mask with the list's signals open.
    const sigset_t* waitMask() const { return &waitMask_; }

  private:
    static constexpr int kCount = 4;
    void install(int i, int sig, void (*handler)(int)) {
        signals_[i] = sig;
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(sig, &sa, &old_[i]);
    }
    int signals_[kCount] = {};
    struct sigaction old_[kCount] = {};
    sigset_t waitMask_{};
};

const sigset_t* g_waitMask = nullptr;

bool signalPending() {
    return g_resizePending || g_interrupted || g_terminated;
}

// What waiting for a key gave.
constexpr int kKeySignal = -1000; // a signal arrived: the loop handles it
constexpr int kKeyGone = -1001;   // no key will ever come (end of input, hang-up)

// The next key. curses reads without delay; the waiting happens here, where
// the list's signals can arrive.
int readKey() {
    int emptyReads = 0;
    for (;;) {
        if (signalPending()) return kKeySignal;
        int ch = wgetch(stdscr);
        if (ch != ERR) return ch;
        struct pollfd in {};
        in.fd = STDIN_FILENO;
        in.events = POLLIN;
        int r = ppoll(&in, 1, nullptr, g_waitMask);
        if (r < 0) {
            if (errno == EINTR) continue;
            return kKeyGone;
        }
        if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) return kKeyGone;
        // Readable but curses got nothing, again and again: the read fails.
        if (r > 0 && ++emptyReads > 3) return kKeyGone;
    }
}

void deleteWindows() {
    if (tov_display.scrollWin) delwin(tov_display.scrollWin);
    if (tov_display.inputWin) delwin(tov_display.inputWin);
    tov_display.scrollWin = tov_display.inputWin = nullptr;
}

// The curses session: ended (windows, screen) on every way out.
class CursesSession {
  public:
    explicit CursesSession(SCREEN* screen) : screen_(screen) {}
    ~CursesSession() { end(); }
    CursesSession(const CursesSession&) = delete;
    CursesSession& operator=(const CursesSession&) = delete;
    void end() {
        if (!screen_) return;
        deleteWindows();
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        std::fflush(stdout);
    }

  private:
    SCREEN* screen_;
};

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
    if (tov_display.scrollWin) wnoutrefresh(tov_display.scrollWin);
    if (in) wnoutrefresh(in);
    doupdate();
}

void displayResize() {
    endwin();
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    refresh();
    listSetScreen(tov_display.s, LINES, COLS);
    deleteWindows();
    createWindows();
    refresh();
    displayRefresh(1);
}

void displayHelp(WINDOW* window, int height) {
    if (!window) return;
    werase(window);
    for (const auto& [row, line] : listHelpLines(height)) tov_mvwaddstr(window, row, 0, line);
    wrefresh(window);
    readKey(); // any key, consumed; a signal is left to the key loop
}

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

// Reads keys until the list ends; the result the ending key gave.
int keyLoop() {
    for (;;) {
        if (g_interrupted || g_terminated) {
            tov_display.s.number.clear();
            return -1;
        }
        if (g_resizePending) {
            g_resizePending = 0;
            displayResize();
            continue;
        }
        int ch = readKey();
        if (ch == kKeySignal) continue;
        if (ch == kKeyGone) {
            tov_display.s.number.clear();
            return -1;
        }
        if (ch == KEY_RESIZE) {
            displayResize();
            continue;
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

SCREEN* tov_newterm() {
#if defined(__SANITIZE_ADDRESS__)
    // For an unknown terminal type curses keeps a block it set up; its
    // memory, not a leak of the tool.
    __lsan_disable();
#endif
    SCREEN* screen = newterm(nullptr, stdout, stdin);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    return screen;
}

int tov_mvwaddstr(WINDOW* window, int y, int x, const char* text) {
    if (!window || !text || wmove(window, y, x) == ERR) return ERR;
    return waddstr(window, text);
}

int display_list_curses(nameset* list, TovStack* stack, int perfect, int use_numbers) {
    SignalScope signals;
    g_waitMask = signals.waitMask();
    tov_display = DisplayRecord{};
    ListState& s = tov_display.s;
    s.perfect = perfect;
    if (list) {
        sort_list(list);
        s.listSize = static_cast<int>(getSizeOfNamesetArray(list));
    } else {
        if (!stack || stack->dir.empty() ||
            static_cast<long>(stack->dir.size()) > static_cast<long>(stack->maxsize))
            return -1;
        s.listSize = static_cast<int>(stack->dir.size());
        s.stackStart = listStackStart(s.listSize, stack->maxsize, stack->lastadded);
    }

    std::fflush(stdout);
    SCREEN* screen = nullptr;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) screen = tov_newterm();
    if (!screen) {
        print_error("Error opening terminal, falling back to stdout interface.\n");
        return -2;
    }
    CursesSession session(screen);
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    cbreak();
    noecho();
    nonl();
    scrollok(stdscr, TRUE);
    set_escdelay(100);
    nodelay(stdscr, TRUE); // readKey does the waiting

    s.use_numbers = use_numbers;
    tov_display.list = list;
    tov_display.stack = list ? nullptr : stack;
    if (LINES <= 3) {
        session.end();
        print_error("screen height must be larger than 3 lines.\n");
        return -2;
    }
    listSetScreen(s, LINES, COLS);
    s.scrollLimit = list ? maxLength(list) : maxLengthStack(stack);

    refresh();
    tov_display.scrollWin = newwin(s.scrollHeight, COLS, 0, 0);
    if (!tov_display.scrollWin) {
        session.end();
        print_error("error creating scroll window.\n");
        return -2;
    }
    scrollok(tov_display.scrollWin, TRUE);
    tov_display.inputWin = newwin(3, COLS, s.scrollHeight, 0);
    if (!tov_display.inputWin) {
        session.end();
        print_error("error creating input window.\n");
        return -2;
    }
    scrollok(tov_display.inputWin, TRUE);

    displayRefresh(1);
    int result = keyLoop();
    displayRefresh(0);
    session.end();
    result = listFinish(s, result);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    if (tov_display.list) return result;
    return listStackChoose(s, stack, result);
}
