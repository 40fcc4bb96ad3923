// TovStack: the ring of recent destinations, as a record of the family that
// nameset leads (same operation names with TovStack/TovStackDir in them).
//
// Every operation accepts a null stack and then does nothing (giving 0 or
// null).
#pragma once

#include "common/Text.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct TovStack {
    int maxsize = 0;       // capacity of the ring; <= 0 keeps the stack file untouched
    int lastadded = 0;     // slot of the newest entry; -1 when no stack file was read
    int current = 0;       // slot the user last went to; -1 when no stack file was read
    std::vector<text> dir; // the entries, in slot order (= file order)
    // What this run did since it read the file, done again on the file's
    // content of the moment when the stack is written, so that what other
    // runs wrote in between stays.
    int read_current = -1;          // current as read
    std::vector<std::string> added; // the directories stack_add recorded
};
using TovStackPtr = std::unique_ptr<TovStack>;

// A new empty stack with lastadded and current 0.
TovStackPtr TovStackNew(int maxsize);

int TovStackGetMaxsize(const TovStack* stack);
int TovStackGetLastadded(const TovStack* stack);
int TovStackGetCurrent(const TovStack* stack);
text* TovStackGetDir(TovStack* stack);
void TovStackSetMaxsize(int value, TovStack* stack);
void TovStackSetLastadded(int value, TovStack* stack);
void TovStackSetCurrent(int value, TovStack* stack);
int TovStackHasDir(const TovStack* stack);

unsigned long getSizeOfTovStackDir(const TovStack* stack);
// Grows with null slots or shrinks (the dropped texts go with their slots).
void setSizeOfTovStackDir(TovStack* stack, unsigned long n);
int isEmptyTovStackDir(const TovStack* stack);
void addToTovStackDir(text t, TovStack* stack);
// Stores at position, growing with null slots when needed; gives back what
// stood there.
text putElementAtTovStackDir(text t, unsigned long position, TovStack* stack);
void insertElementAtTovStackDir(text t, unsigned long position, TovStack* stack);
// Removes the slot; with free_text 0 the caller gets the text back.
text removeElementAtTovStackDir(unsigned long position, TovStack* stack, int free_text);
// The entry, or null when the slot is null or out of range.
const char* elementAtTovStackDir(unsigned long position, const TovStack* stack);
// Appends copies of every entry of `from` to `to` (each stack owns its texts).
void deepExtendTovStackDir(const TovStack* from, TovStack* to);
// A new stack with the same scalar fields and copies of the entries.
TovStackPtr copyTovStack(const TovStack* stack, int deep);
// Debug dump in the style of printNameset.
void printTovStack(const char* prefix, const TovStack* stack, std::FILE* stream, int verbose);
void freeTovStack(TovStackPtr& stack, int free_texts);
