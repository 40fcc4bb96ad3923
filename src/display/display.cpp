#include "display/display.h"

#include "display/listcurses.h"
#include "stack/TovStack.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kPrompt[] = "Please choose one (<Enter> to abort): ";

// Byte-wise order: unsigned bytes, a prefix before its extensions; an empty
// slot sorts first.
bool textBefore(const text& a, const text& b) {
    if (!a || !b) return !a && b;
    return std::strcmp(a.get(), b.get()) < 0;
}

int showMatches(nameset* list, int perfect, int use_stdout) {
    sort_list(list);
    unsigned long size = getSizeOfNamesetArray(list);
    if (use_stdout & 2) {
        for (unsigned long i = 0; i < size; ++i) {
            const char* e = elementAtNamesetArray(i, list);
            tov_printf("%s\n", e ? e : "");
        }
        return -1;
    }
    for (unsigned long i = 0; i < size; ++i) {
        const char* e = elementAtNamesetArray(i, list);
        tov_printf("%lu  %s\n", i + 1, e ? e : "");
    }
    std::fputs("\n", stdout);
    tov_printf(perfect ? "Perfect match for %d directories.\n" : "Wild match for %d directories.\n",
               static_cast<int>(size));
    std::fputs(kPrompt, stdout);
    return tov_get_int();
}

int showStack(TovStack* stack, int use_stdout) {
    if (!stack || stack->maxsize <= 0 || stack->dir.empty()) return -1;
    int size = static_cast<int>(stack->dir.size());
    if (size > stack->maxsize) return -1;
    int start = 0;
    if (size == stack->maxsize)
        start = stack->lastadded >= stack->maxsize ? 0 : stack->lastadded + 1;
    // A negative lastadded never comes out of stack_read with entries; keep
    // the ring arithmetic inside the list anyway.
    start = ((start % size) + size) % size;
    bool dump = use_stdout & 2;
    for (int i = 1; i <= size; ++i) {
        int slot = (start + i - 1) % size;
        if (!dump) tov_printf("%2d ", i);
        const char* e = elementAtTovStackDir(static_cast<unsigned long>(slot), stack);
        tov_printf("%s", e ? e : "");
        if (slot == stack->current) std::fputs(" *", stdout);
        std::fputs("\n", stdout);
    }
    if (dump) return -1;
    std::fputs("\n", stdout);
    std::fputs(kPrompt, stdout);
    int n = tov_get_int();
    if (n <= 0 || n > size) return -1;
    int slot = (start + n - 1) % size;
    stack->current = slot;
    return slot;
}

} // namespace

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

int display_list(nameset* list, int perfect, int use_numbers, int use_stdout) {
    if (use_stdout == 0) {
        int r = display_list_curses(list, nullptr, perfect, use_numbers);
        if (r != -2) return r;
    }
    return display_list_stdout(list, nullptr, perfect, use_stdout);
}

int display_list_stdout(nameset* list, TovStack* stack, int perfect, int use_stdout) {
    if (list) return showMatches(list, perfect, use_stdout);
    return showStack(stack, use_stdout);
}

void sort_list(nameset* list) {
    if (!list || list->array.empty()) return;
    ssort(list, 0, static_cast<int>(list->array.size()) - 1);
}

void ssort(nameset* list, int left, int right) {
    if (!list || left >= right || left < 0) return;
    int last = std::min(right, static_cast<int>(list->array.size()) - 1);
    if (left >= last) return;
    std::sort(list->array.begin() + left, list->array.begin() + last + 1, textBefore);
}

int tov_get_int() {
    std::fflush(stdout);
    char buf[32];
    if (!std::fgets(buf, sizeof buf, stdin)) return 0;
    std::size_t len = std::strlen(buf);
    if (len == 0) return 0;
    if (buf[len - 1] == '\n') {
        buf[len - 1] = '\0';
    } else {
        // The answer was longer than the buffer: the rest of the line goes.
        int c;
        while ((c = std::getchar()) != EOF && c != '\n') {
        }
    }
    errno = 0;
    long v = std::strtol(buf, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
