// Sorting a list's texts in byte order: a three-way radix quicksort over
// eight-byte keys, for lists of a million paths with long common prefixes.
#pragma once

#include "common/nameset.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One text of a sorted range: where it is and its length in bytes. The key is
// the sort's own working value.
struct SortEntry {
    std::uint64_t key;
    char* s;
    std::size_t len;
};

// Sorts slots first..last (first <= last < size) of list in byte order:
// unsigned bytes, a prefix before its extensions, null slots first. True when
// entries then holds the sorted texts with their lengths (the null slots left
// out); false when there was no memory for that table and the slots were
// sorted without it (entries is then empty).
bool sortSlots(nameset* list, std::size_t first, std::size_t last, std::vector<SortEntry>& entries);
