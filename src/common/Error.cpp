/*
 * Prints the program's messages, plain ones to standard output, errors and warnings to standard
 * error. While a MessagesToStandardError object lives, print_msg goes to standard error too; the
 * switch is one flag shared by the whole process.
 */
#include "common/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
bool g_messagesToStderr = false;
} // namespace

MessagesToStandardError::MessagesToStandardError() : was_(g_messagesToStderr) {
    // Text already buffered for stdout must come out before the messages that now go to stderr.
    std::fflush(stdout);
    g_messagesToStderr = true;
}

MessagesToStandardError::~MessagesToStandardError() {
    // Putting back the saved value, not false, keeps an enclosing object's redirection in force
    // when a nested one ends.
    g_messagesToStderr = was_;
}

void print_msg(const char* format, ...) {
    std::FILE* out = g_messagesToStderr ? stderr : stdout;
    std::fputs("Tov: ", out);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(out, format, ap);
    va_end(ap);
}

namespace {
// A message on standard error, after what standard output holds so far.
void toStandardError(const char* prefix, const char* format, va_list ap) {
    std::fflush(stdout);
    std::fputs(prefix, stderr);
    std::vfprintf(stderr, format, ap);
}
} // namespace

void print_error(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    toStandardError("Tov: error: ", format, ap);
    va_end(ap);
}

void print_warning(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    toStandardError("Tov: ", format, ap);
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
