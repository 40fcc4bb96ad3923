#include "display/display.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>

int tov_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = std::vfprintf(stdout, format, ap);
    va_end(ap);
    return r;
}

int str_columns(const char* s) {
    assert(s);
    return static_cast<int>(std::strlen(s));
}
