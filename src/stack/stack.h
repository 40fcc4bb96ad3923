// The directory stack's file and its moves.
//
// Stack file: a first line "lastadded current\n", then one entry per line in
// slot order, at most maxsize entries.
#pragma once

#include "stack/TovStack.h"

// Fills the stack from the stack file; a missing file gives an empty stack
// silently. Always 0.
int stack_read(TovStack* stack, const char* file);
// Records dir as the newest entry and makes it current. Always 0.
int stack_add(TovStack* stack, const char* dir);
// Moves current back (push) or forward (pop) by n entries around the ring and
// gives that entry (owned by the stack), or null for an empty stack.
const char* stack_push(TovStack* stack, int n);
const char* stack_pop(TovStack* stack, int n);
// Shows the stack for choosing (full-screen unless use_stdout, plain list as
// the fallback); the chosen slot, to which current is set, or -1.
int stack_print(TovStack* stack, int use_numbers, int use_stdout);
// Writes the stack file (atomically: readers see the old or the new file).
// Always 0.
int stack_write(TovStack* stack, const char* file);
