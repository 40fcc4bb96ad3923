// Diacritic-insensitive matching: the matcher of match.h with every character
// first passed through a 256-entry folding table of the current code page.
#pragma once

#include <cstdint>

#include <array>

using foldtable = std::array<unsigned char, 256>;

// The identity table.
const foldtable& tov_identity_table();
// The current locale's single-byte lower-case mapping (indexable from -128
// to 255), the table that tolower and strcasecmp use.
const std::int32_t* tov_lower_table();
// The folding table of a code page (437, 850, 852, 1250, 1252, 28591, 28592);
// any other code page gives the identity table.
const foldtable& tov_fold_table(int codepage);
// The table that dd_matchl uses: the identity when ignore_diacritics is 0,
// else the table of the process's current code page.
const foldtable& tov_current_fold_table(int ignore_diacritics);

// The core of dd_matchl with an explicit table; results as recmatch.
int recmatchl(const char* pattern, const char* string, int ignore_case, const foldtable& table);
// 1 when the whole string matches the whole pattern after folding, else 0.
int dd_matchl(const char* string, const char* pattern, int ignore_case, int ignore_diacritics);
// Same test as dd_iswild.
int dd_iswildl(const char* string);
