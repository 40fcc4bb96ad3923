// The tool's two message routines and the allocation-failure rule.
#pragma once

// "Tov: " and the formatted text on standard output.
[[gnu::format(printf, 1, 2)]] void print_msg(const char* format, ...);
// While one lives, print_msg writes to standard error instead: for work
// whose messages must stay out of a listing on standard output.
class MessagesToStandardError {
  public:
    MessagesToStandardError();
    ~MessagesToStandardError();
    MessagesToStandardError(const MessagesToStandardError&) = delete;
    MessagesToStandardError& operator=(const MessagesToStandardError&) = delete;

  private:
    bool was_;
};
// "Tov: error: " and the formatted text on standard error.
[[gnu::format(printf, 1, 2)]] void print_error(const char* format, ...);
// "Tov: " and the formatted text on standard error: a warning or a hint that
// must not mix with what the run prints as its result.
[[gnu::format(printf, 1, 2)]] void print_warning(const char* format, ...);
// The bell, "in '<operation>', insufficient memory for allocation", status 1.
[[noreturn]] void malloc_error(const char* operation);
// n bell characters on standard error.
void ravo_beep(int n);
