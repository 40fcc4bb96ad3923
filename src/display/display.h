// The plain match list and the output helpers the whole tool shares.
#pragma once

#include "common/nameset.h"

// Formatted print to standard output; gives what printf gives.
[[gnu::format(printf, 1, 2)]] int tov_printf(const char* format, ...);
// Screen columns of a text: its length in bytes.
int str_columns(const char* s);
