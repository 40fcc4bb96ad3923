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
