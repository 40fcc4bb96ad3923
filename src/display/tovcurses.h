// Small curses helpers shared by the full-screen screens. Only terminal code
// includes this header.
#pragma once

#include <curses.h>

// Moves the window's cursor to row y, column x and, only when that worked,
// writes the whole text from there (curses clips it). Gives the curses result.
int tov_mvwaddstr(WINDOW* window, int y, int x, const char* text);
// A new curses screen on the tool's own standard output and input, for the
// terminal type TERM names; null when there is no such terminal type.
SCREEN* tov_newterm();
