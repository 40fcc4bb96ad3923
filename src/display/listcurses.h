// The full-screen match list (also used for the directory stack).
#pragma once

#include "common/nameset.h"

struct TovStack;

// Shows the list (when given) or else the stack full-screen and lets the user
// choose. -2 when the terminal cannot be used (the reason has been reported;
// the caller shows the plain list); -1 when the user aborted (and, for the
// stack, when nothing valid was chosen or the stack cannot be shown). For a
// list: the number of the chosen entry in the sorted list, counted from 1,
// not checked against the size. For the stack: the chosen slot, to which the
// stack's current has been set.
int display_list_curses(nameset* list, TovStack* stack, int perfect, int use_numbers);
// The same for a list of matches already in the order to show: it is not
// sorted, and the list opens on the page that holds entry open_at (counted
// from 0), or on its last page for -1.
int display_list_curses_ordered(nameset* list, int perfect, int use_numbers, int open_at);
