#include "display/tovcurses.h"

#include "common/visible.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

volatile std::sig_atomic_t g_resize = 0;
volatile std::sig_atomic_t g_interrupt = 0;
volatile std::sig_atomic_t g_terminate = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;

// The handlers only record the event; the key reader acts on it.
extern "C" void onResize(int) {
    g_resize = 1;
}
extern "C" void onInterrupt(int) {
    g_interrupt = 1;
}
extern "C" void onTerminate(int sig) {
    g_terminate = sig;
}
extern "C" void onSuspend(int) {
    g_suspend = 1;
}
extern "C" void onContinue(int) {
    g_continued = 1;
}

struct Handled {
    int sig;
    void (*handler)(int);
    bool keepIgnored; // a signal the tool was started to ignore stays ignored
};
constexpr Handled kHandled[] = {
    {SIGINT, onInterrupt, true},  {SIGTERM, onTerminate, true}, {SIGHUP, onTerminate, true},
    {SIGQUIT, onTerminate, true}, {SIGWINCH, onResize, false},  {SIGTSTP, onSuspend, true},
    {SIGCONT, onContinue, false},
};
constexpr int kCount = sizeof kHandled / sizeof kHandled[0];
struct sigaction g_previous[kCount];

sigset_t handledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const Handled& h : kHandled) sigaddset(&set, h.sig);
    return set;
}

// Ctrl-Q and Ctrl-S are keys of the screens, and Ctrl-S must not freeze
// them: output flow control is off while curses runs (curses keeps the mode
// as its own and gives the old one back when it ends).
void keysWithoutFlowControl() {
    struct termios t;
    if (::tcgetattr(STDOUT_FILENO, &t) != 0) return;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON);
    if (::tcsetattr(STDOUT_FILENO, TCSANOW, &t) == 0) def_prog_mode();
}

} // namespace

int tov_mvwaddstr(WINDOW* window, int y, int x, const char* text) {
    if (!window || !text || wmove(window, y, x) == ERR) return ERR;
    return waddstr(window, text);
}

int tov_waddname(WINDOW* window, std::string_view name, int skip, int cols) {
    if (!window) return ERR;
    return waddstr(window, shownSlice(visibleName(name), skip, cols).c_str());
}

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

void tov_noteResize() {
    g_resize = 1;
}

int tov_takeResize() {
    if (!g_resize) return 0;
    g_resize = 0;
    return 1;
}

void tov_takeTerminalSize() {
    endwin();
    // The tool's own SIGWINCH handler keeps curses from noticing the change
    // by itself: ask the terminal.
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
        resize_term(ws.ws_row, ws.ws_col);
    refresh();
    // The next update paints the whole screen: after a suspension the
    // terminal shows whatever the shell left there.
    clearok(curscr, TRUE);
}

void TerminalSession::installSignals() {
    g_resize = 0;
    g_interrupt = 0;
    g_terminate = 0;
    g_suspend = 0;
    g_continued = 0;
    for (int i = 0; i < kCount; ++i) {
        struct sigaction sa {};
        sa.sa_handler = kHandled[i].handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no SA_RESTART: the wait for a key must end
        sigaction(kHandled[i].sig, &sa, &g_previous[i]);
        if (kHandled[i].keepIgnored && g_previous[i].sa_handler == SIG_IGN)
            sigaction(kHandled[i].sig, &g_previous[i], nullptr);
    }
    sigset_t block = handledSet();
    sigprocmask(SIG_BLOCK, &block, &waitMask_);
    for (const Handled& h : kHandled) sigdelset(&waitMask_, h.sig);
    signals_ = true;
}

void TerminalSession::restoreSignals() {
    if (!signals_) return;
    signals_ = false;
    // Pending events reach the session's handlers first and end with them.
    sigset_t unblock = handledSet();
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    for (int i = 0; i < kCount; ++i) sigaction(kHandled[i].sig, &g_previous[i], nullptr);
}

bool TerminalSession::open() {
    if (screen_) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    std::fflush(stdout);
    // Installed before the terminal is opened, so that curses keeps its own
    // handlers out of the way.
    installSignals();
    screen_ = tov_newterm();
    if (!screen_) {
        restoreSignals();
        return false;
    }
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    cbreak();
    noecho();
    nonl();
    keysWithoutFlowControl();
    scrollok(stdscr, TRUE);
    // Esc alone is a key (abort, leave search); a short wait for the rest of
    // an escape sequence keeps it quick. ESCDELAY still decides.
    if (!std::getenv("ESCDELAY")) set_escdelay(100);
    nodelay(stdscr, TRUE); // readKey does the waiting
    return true;
}

void TerminalSession::close() {
    if (screen_) {
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        std::fflush(stdout);
    }
    restoreSignals();
    if (g_terminate) {
        int sig = g_terminate;
        g_terminate = 0;
        std::raise(sig);
    }
}

void TerminalSession::suspend() {
    // The shell may take the terminal back as soon as another process of the
    // job has stopped; putting the modes back must not stop the tool too
    // (SIGTTOU), or it would stop again, by itself, after fg.
    struct sigaction ign {};
    struct sigaction ttou {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGTTOU, &ign, &ttou);
    endwin();
    std::fflush(stdout);
    sigaction(SIGTTOU, &ttou, nullptr);
    struct sigaction dfl {};
    struct sigaction ours {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(SIGTSTP); // stopped here until the shell goes on with the tool
    sigprocmask(SIG_BLOCK, &set, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    g_continued = 0;
}

int TerminalSession::readKey(bool help) {
    int emptyReads = 0;
    for (;;) {
        if (g_terminate) return TOV_KEY_GONE;
        if (g_interrupt) {
            g_interrupt = 0;
            return TOV_KEY_INTERRUPT;
        }
        if (g_suspend || g_continued) {
            if (g_suspend) {
                g_suspend = 0;
                suspend();
            }
            g_continued = 0;
            if (help) return TOV_KEY_CONTINUED;
            if (rebuild_) rebuild_();
            continue;
        }
        if (!help && g_resize) {
            g_resize = 0;
            if (rebuild_) rebuild_();
            continue;
        }
        int ch = wgetch(stdscr);
        if (ch == KEY_RESIZE) {
            g_resize = 1;
            continue;
        }
        if (ch != ERR) return ch;
        struct pollfd in {};
        in.fd = STDIN_FILENO;
        in.events = POLLIN;
        int r = ppoll(&in, 1, nullptr, &waitMask_);
        if (r < 0) {
            if (errno == EINTR) continue;
            return TOV_KEY_GONE;
        }
        if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) return TOV_KEY_GONE;
        // Readable but curses got nothing, again and again: the read fails.
        if (r > 0 && ++emptyReads > 3) return TOV_KEY_GONE;
    }
}
