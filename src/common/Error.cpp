#include "common/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void print_msg(const char* format, ...) {
    std::fputs("Tov: ", stdout);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
}

void print_error(const char* format, ...) {
    std::fflush(stdout);
    std::fputs("Tov: error: ", stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

void ravo_beep(int n) {
    for (int i = 0; i < n; ++i) std::fputc('\a', stderr);
}

void malloc_error(const char* operation) {
    ravo_beep(1);
    print_error("in '%s', insufficient memory for allocation\n", operation);
    std::fflush(nullptr);
    std::exit(1);
}
