// The terminal layer that both full-screen screens (the match list and the
// tree browser) share: one curses session on the tool's own terminal, one
// signal scope, one key reader, one resize path and one routine that draws a
// name. Only terminal code includes this header.
#pragma once

#include <curses.h>

#include <csignal>
#include <functional>
#include <string_view>

// Moves the window's cursor to row y, column x and, only when that worked,
// writes the whole text from there (curses clips it). Gives the curses result.
int tov_mvwaddstr(WINDOW* window, int y, int x, const char* text);
// Draws name at the window's cursor as a person sees it (visibleName): the
// part from display column skip on that fits in cols columns, never a piece
// of a character or of an escape.
int tov_waddname(WINDOW* window, std::string_view name, int skip, int cols);
// A new curses screen on the tool's own standard output and input, for the
// terminal type TERM names; null when there is no such terminal type.
SCREEN* tov_newterm();

// What the key reader gives besides keys.
inline constexpr int TOV_KEY_INTERRUPT = 3;     // an interrupt signal: Ctrl-C
inline constexpr int TOV_KEY_GONE = -1001;      // no key will ever come
inline constexpr int TOV_KEY_CONTINUED = -1002; // back from a suspension

// Records a change of the terminal size (the body of a SIGWINCH handler).
void tov_noteResize();
// 1 once for every recorded change of the terminal size, then 0.
int tov_takeResize();
// Ends curses mode for a moment and takes up the terminal's real size
// (LINES, COLS); the caller then builds its windows again.
void tov_takeTerminalSize();

// The session of one full-screen screen. While it is open:
// - SIGINT reads as the key Ctrl-C;
// - SIGTERM, SIGHUP and SIGQUIT end the key reading (TOV_KEY_GONE), and the
//   signal is delivered again, with the handling the tool had before, once
//   close() has put the terminal back;
// - SIGWINCH and SIGCONT rebuild the screen (the rebuild function), and
//   SIGTSTP (Ctrl-Z) puts the terminal back, stops the tool, and rebuilds
//   the screen when it goes on (fg).
// The signals stay blocked except while the reader waits for a key, so no
// event is lost between looking at the flags and waiting, and curses never
// sees an interrupted read. A signal the tool was started to ignore stays
// ignored.
class TerminalSession {
  public:
    TerminalSession() = default;
    ~TerminalSession() { close(); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Opens curses when standard input and output are terminals and TERM
    // names a known one: keypad keys, no echo, no line buffering, no output
    // flow control (Ctrl-S and Ctrl-Q are keys). false when it cannot
    // (nothing is left changed then).
    bool open();
    // Builds the windows for the current size and draws the screen.
    void onRebuild(std::function<void()> rebuild) { rebuild_ = std::move(rebuild); }
    // The next key, or TOV_KEY_INTERRUPT, TOV_KEY_GONE. A size change and a
    // suspension are handled inside through the rebuild function; while
    // help is set (a help page waits for a key), a size change waits for the
    // next call without help, and coming back from a suspension gives
    // TOV_KEY_CONTINUED.
    int readKey(bool help = false);
    // Ends curses mode and puts back the terminal and the signal handling;
    // then delivers a termination signal that arrived.
    void close();

  private:
    void installSignals();
    void restoreSignals();
    void suspend();

    SCREEN* screen_ = nullptr;
    bool signals_ = false;
    std::function<void()> rebuild_;
    sigset_t waitMask_{};
};
