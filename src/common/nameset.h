// nameset: the growable list of owned strings that every list of the tool is.
//
// Every operation accepts a null set and then does nothing (giving 0 or null).
// Slots may be null: put/insert past the end leave null slots behind them.
#pragma once

#include "common/Text.h"

#include <cstdio>
#include <memory>
#include <vector>

struct nameset {
    std::vector<text> array;
};
using namesetPtr = std::unique_ptr<nameset>;

namesetPtr namesetNew();
text* namesetGetArray(nameset* set);
int namesetHasArray(const nameset* set);
unsigned long getSizeOfNamesetArray(const nameset* set);
// Grows with null slots or shrinks (the dropped texts go with their slots).
void setSizeOfNamesetArray(nameset* set, unsigned long n);
int isEmptyNamesetArray(const nameset* set);
void addToNamesetArray(text t, nameset* set);
// Stores at position, growing the set with null slots when needed; gives back
// what stood there.
text putElementAtNamesetArray(text t, unsigned long position, nameset* set);
void insertElementAtNamesetArray(text t, unsigned long position, nameset* set);
// Removes the slot; with free_text 0 the caller gets the text back.
text removeElementAtNamesetArray(unsigned long position, nameset* set, int free_text);
// The element, or null when the slot is null or out of range.
const char* elementAtNamesetArray(unsigned long position, const nameset* set);
// Appends every element of `from` to `to` (as copies: each list owns its texts).
void deepExtendNamesetArray(const nameset* from, nameset* to);
namesetPtr copyNameset(const nameset* set, int deep);
void printNameset(const char* prefix, const nameset* set, std::FILE* stream, int verbose);
void freeNameset(namesetPtr& set, int free_texts);

// Position of the first element equal to s, or -1.
int inNameset(const char* s, const nameset* set);
