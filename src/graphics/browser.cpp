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

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <termios.h>
#include <unistd.h>

static_assert(browserkey::DOWN == KEY_DOWN && browserkey::UP == KEY_UP &&
              browserkey::LEFT == KEY_LEFT && browserkey::RIGHT == KEY_RIGHT &&
              browserkey::HOME == KEY_HOME && browserkey::BACKSPACE == KEY_BACKSPACE &&
              browserkey::F(1) == KEY_F(1) && browserkey::F(5) == KEY_F(5) &&
              browserkey::DC == KEY_DC && browserkey::NPAGE == KEY_NPAGE &&
              browserkey::PPAGE == KEY_PPAGE && browserkey::ENTER == KEY_ENTER &&
              browserkey::A1 == KEY_A1 && browserkey::A3 == KEY_A3 && browserkey::C1 == KEY_C1 &&
              browserkey::C3 == KEY_C3 && browserkey::END == KEY_END);

namespace {

// ---- signals -----------------------------------------------------------------
//
// While the session is open, an interrupt only sets a flag: the blocked key
// read returns and the loop treats it as the Ctrl-C key. A termination or
// hang-up signal puts the terminal back into the state it had before (with
// calls that are safe inside a handler) and then lets the signal do what it
// did before the browser started.

volatile std::sig_atomic_t g_interrupted = 0;
struct termios g_savedTermios;
volatile std::sig_atomic_t g_haveSavedTermios = 0;
int g_ttyFd = -1; // the terminal curses draws on
// Leaves the full-screen mode: attributes off, cursor visible, normal screen.
char g_leaveSequence[256];
std::size_t g_leaveLength = 0;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];
struct sigaction g_previousInt;
struct sigaction g_winchAction;

void restoreTerminalNow() {
    if (g_leaveLength > 0) {
        ssize_t ignored = ::write(g_ttyFd, g_leaveSequence, g_leaveLength);
        (void)ignored;
    }
    if (g_haveSavedTermios) ::tcsetattr(g_ttyFd, TCSANOW, &g_savedTermios);
}

extern "C" void onFatalSignal(int sig) {
    restoreTerminalNow();
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        if (kFatalSignals[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
    std::raise(sig);
}

extern "C" void onInterrupt(int) {
    g_interrupted = 1;
}

// The resize handler may re-arm itself with restarting semantics; arming it
// again here keeps a resize able to interrupt the key read.
extern "C" void onWinch(int sig) {
    int saved = errno;
    signalSigwinch(sig);
    ::sigaction(SIGWINCH, &g_winchAction, nullptr);
    errno = saved;
}

void installWinch() {
    g_winchAction = {};
    g_winchAction.sa_handler = onWinch;
    sigemptyset(&g_winchAction.sa_mask);
    g_winchAction.sa_flags = 0; // no SA_RESTART: the key read must return
    ::sigaction(SIGWINCH, &g_winchAction, nullptr);
}

void appendLeave(const char* capability) {
    const char* s = tigetstr(const_cast<char*>(capability));
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    std::size_t n = std::strlen(s);
    if (g_leaveLength + n >= sizeof g_leaveSequence) return;
    std::memcpy(g_leaveSequence + g_leaveLength, s, n);
    g_leaveLength += n;
}

// The curses session on the tool's own standard streams.
class CursesSession {
  public:
    CursesSession() = default;
    CursesSession(const CursesSession&) = delete;
    CursesSession& operator=(const CursesSession&) = delete;
    ~CursesSession() { close(); }

    bool open() {
        g_ttyFd = STDOUT_FILENO;
        g_haveSavedTermios = ::tcgetattr(g_ttyFd, &g_savedTermios) == 0;
        g_leaveLength = 0;
        g_interrupted = 0;
        // Installed before the terminal is opened, so that curses keeps its
        // own handlers out of the way and the earlier ones are known.
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = onInterrupt;
        ::sigaction(SIGINT, &sa, &g_previousInt);
        sa.sa_handler = onFatalSignal;
        for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
            ::sigaction(kFatalSignals[i], &sa, &g_previous[i]);
            // A signal the tool was started to ignore stays ignored.
            if (g_previous[i].sa_handler == SIG_IGN)
                ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
        }
        handlers_ = true;
        std::fflush(stdout);
        screen_ = tov_newterm();
        if (!screen_) {
            restoreHandlers();
            return false;
        }
        appendLeave("sgr0");
        appendLeave("cnorm");
        appendLeave("rmkx");
        appendLeave("rmcup");
        return true;
    }

    // Ends curses mode and gives the signals back their earlier handlers.
    void close() {
        if (screen_) {
            endwin();
            delscreen(screen_);
            screen_ = nullptr;
        }
        restoreHandlers();
    }

  private:
    void restoreHandlers() {
        if (!handlers_) return;
        handlers_ = false;
        g_haveSavedTermios = 0;
        g_leaveLength = 0;
        for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
            ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
        ::sigaction(SIGINT, &g_previousInt, nullptr);
    }

    SCREEN* screen_ = nullptr;
    bool handlers_ = false;
};

// The next key; ERR when the terminal gives no more input. Interrupts come
// back as Ctrl-C, and a resize rebuilds the windows before the next key.
// What rawKey gives when a signal interrupted the read.
constexpr int kInterruptedRead = -2;

// One key from curses; ERR when the terminal gives no more input.
int rawKey() {
    errno = 0;
    int key = wgetch(stdscr);
    if (key != ERR || (errno != EINTR && !treeResizePending && !g_interrupted)) return key;
    // An interrupted read leaves its failure queued in curses' input buffer,
    // where it would end the next read too; drop it.
    flushinp();
    return kInterruptedRead;
}

// The next key for the loop; ERR when the terminal gives no more input. An
// interrupt comes back as Ctrl-C, and a resize rebuilds the windows first.
int readKey() {
    for (;;) {
        if (g_interrupted) {
            g_interrupted = 0;
            return 3;
        }
        if (treeTakeResize()) {
            ioResize();
            continue;
        }
        int key = rawKey();
        if (key == KEY_RESIZE) {
            ioResize();
            continue;
        }
        if (key != kInterruptedRead) return key;
    }
}

// Waits for the key that turns a help page; an interrupt counts as one, a
// resize waits until the help is over.
void helpKey() {
    for (;;) {
        int key = rawKey();
        if (key != kInterruptedRead && key != KEY_RESIZE) return;
        if (g_interrupted) {
            g_interrupted = 0;
            return;
        }
    }
}

void showHelp(WINDOW* window, int height) {
    werase(window);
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

// Ctrl-Q is a key of the browser and Ctrl-S must not freeze its screen: the
// terminal's output flow control is off while curses runs (curses keeps the
// mode as its own and gives the old one back when it ends).
void keysWithoutFlowControl() {
    struct termios t;
    if (::tcgetattr(STDOUT_FILENO, &t) != 0) return;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON);
    if (::tcsetattr(STDOUT_FILENO, TCSANOW, &t) == 0) def_prog_mode();
}

// Hangs every zoomed subtree back in place, so the tree is whole again.
void unzoomAll(dirnode* stack, dirnode* node) {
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
void endBrowser(CursesSession& session) {
    TovCwin& w = tov_cwin;
    if (w.curNode) unzoomAll(w.zoomStack.get(), w.curNode);
    if (w.scrollWin) delwin(w.scrollWin);
    if (w.inputWin) delwin(w.inputWin);
    w.scrollWin = w.inputWin = nullptr;
    session.close();
}

void redraw(int old_line) {
    const TovCwin& w = tov_cwin;
    if (w.graphics_mode & GRAPH_CENTER)
        dataRefresh(0, 1);
    else
        dataRefresh(old_line - w.curNode->y, 0);
}

} // namespace

char* selectANode(dirnode* root, int use_HOME, int ignore_case, int& graphics_mode,
                  int ignore_diacritics) {
    TovCwin& w = tov_cwin;
    w.mode = 0;
    w.graphics_mode = graphics_mode;
    if (!root) return nullptr;

    pathbuf cwd;
    if (!getCurPath(cwd.data(), pathbuf::capacity, use_HOME)) return nullptr;
    pathbuf lookup(cwd.view()); // cut up by the search
    w.curNode = searchNodeForDir(lookup.data(), root, nullptr);
    if (!w.curNode) {
        print_error("Cannot find the current path %s in the directory tree.\n",
                    shownName(stderr, cwd.view()).c_str());
        return nullptr;
    }
    w.zoomStack = dirnodeNew(nullptr, nullptr, nullptr);
    installWinch();

    CursesSession session;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !session.open()) {
        print_error("%s", "Error opening terminal, falling back to stdout interface.\n");
        return nullptr;
    }
    if (graphics_mode & GRAPH_COLOR) initcolor();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    cbreak();
    noecho();
    nonl();
    keysWithoutFlowControl();
    scrollok(stdscr, TRUE);
    // Esc alone is a key here (abort, leave search); a short wait for the
    // rest of an escape sequence keeps it quick. ESCDELAY still decides.
    if (!std::getenv("ESCDELAY")) set_escdelay(100);

    w.scrollHeight = LINES - 3;
    w.scrollWin = w.scrollHeight > 0 ? newwin(w.scrollHeight, COLS, 0, 0) : nullptr;
    w.inputWin = w.scrollHeight > 0 ? newwin(3, COLS, w.scrollHeight, 0) : nullptr;
    if (!w.scrollWin) {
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
        int key = readKey();
        if (key == ERR) break; // end of input or the terminal is gone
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
        if (step == BrowserStep::Help) showHelp(w.scrollWin, w.scrollHeight);
        if (step == BrowserStep::Redraw)
            ioResize();
        else
            redraw(old_line);
    }

    char* result = selected ? browserResultPath(w.zoomStack.get(), selected, use_HOME) : nullptr;
    endBrowser(session);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (selected && !result)
        print_error("The path of the selected directory is longer than %zu characters.\n",
                    TOV_MAXPATH - 1);
    return result;
}
