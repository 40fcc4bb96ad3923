// Colours of the tree browser's windows.
#pragma once

typedef struct _win_st WINDOW;

// The tree window's colour: bold, pair 2 (white on blue).
inline constexpr long TREE_COLOR_SCROLL = 0x200002;
// The status window's colour: pair 6 (white on red).
inline constexpr long TREE_COLOR_INPUT = 6;

// Starts colours when the terminal has them and defines pairs 2 and 6.
void initcolor();
// Makes value (pair in the low byte, attribute bits above) the window's
// current attribute.
void setcolor(WINDOW* window, long value);
// The same as background too; erases, optionally borders, and refreshes.
void colorbox(WINDOW* window, long value, int with_border);
