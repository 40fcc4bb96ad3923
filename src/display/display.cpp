#include "display/display.h"

#include "common/visible.h"
#include "display/listcurses.h"
#include "display/listmodel.h"
#include "display/radixsort.h"
#include "stack/TovStack.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kPrompt[] = "Please choose one (<Enter> to abort): ";

// How many entries ahead the printing loop fetches their texts.
constexpr std::size_t kAhead = 8;

// Collects the output of a long list and hands it to standard output in big
// blocks: the bytes are those of one print per line.
class StdoutBlocks {
  public:
    StdoutBlocks() : buf_(kSize) {}
    ~StdoutBlocks() { flush(); }
    StdoutBlocks(const StdoutBlocks&) = delete;
    StdoutBlocks& operator=(const StdoutBlocks&) = delete;

    void put(const char* s, std::size_t n) {
        if (n > kSize - used_) {
            flush();
            if (n > kSize) {
                std::fwrite(s, 1, n, stdout);
                return;
            }
        }
        std::memcpy(buf_.data() + used_, s, n);
        used_ += n;
    }
    void put(char c) { put(&c, 1); }
    void flush() {
        if (used_) std::fwrite(buf_.data(), 1, used_, stdout);
        used_ = 0;
    }

  private:
    static constexpr std::size_t kSize = 1 << 16;
    std::vector<char> buf_;
    std::size_t used_ = 0;
};

// Sorts the whole list; the result and entries as sortSlots gives them.
bool sortWhole(nameset* list, std::vector<SortEntry>& entries) {
    if (!list || list->array.empty()) return false;
    return sortSlots(list, 0, list->array.size() - 1, entries);
}

int showMatches(nameset* list, int perfect, int use_stdout, bool sort) {
    std::vector<SortEntry> entries;
    bool fromEntries = sort && sortWhole(list, entries);
    unsigned long size = getSizeOfNamesetArray(list);
    // The null slots come first, then the texts of entries (their lengths
    // known already).
    unsigned long nulls = fromEntries ? size - entries.size() : 0;
    auto entry = [&](unsigned long i, std::size_t& len) -> const char* {
        if (fromEntries) {
            if (i < nulls) {
                len = 0;
                return "";
            }
            len = entries[i - nulls].len;
            return entries[i - nulls].s;
        }
        const char* e = elementAtNamesetArray(i, list);
        if (!e) e = "";
        len = std::strlen(e);
        return e;
    };
    StdoutBlocks out;
    // On a terminal the names are shown; into a pipe or a file they go as
    // they are.
    const bool shown = streamIsTerminal(stdout);
    std::string visible;
    auto put = [&](const char* e, std::size_t len) {
        if (!shown) return out.put(e, len);
        visible = visibleName(std::string_view(e, len));
        out.put(visible.data(), visible.size());
    };
    auto ahead = [&](unsigned long i) {
        if (fromEntries && i + kAhead >= nulls && i + kAhead < size)
            __builtin_prefetch(entries[i + kAhead - nulls].s);
    };
    if (use_stdout & 2) {
        for (unsigned long i = 0; i < size; ++i) {
            ahead(i);
            std::size_t len;
            const char* e = entry(i, len);
            put(e, len);
            out.put('\n');
        }
        return -1;
    }
    for (unsigned long i = 0; i < size; ++i) {
        char number[24];
        char* end = std::to_chars(number, number + sizeof number, i + 1).ptr;
        out.put(number, static_cast<std::size_t>(end - number));
        out.put("  ", 2);
        ahead(i);
        std::size_t len;
        const char* e = entry(i, len);
        put(e, len);
        out.put('\n');
    }
    out.flush();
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
    int start = listStackStart(size, stack->maxsize, stack->lastadded);
    bool dump = use_stdout & 2;
    for (int i = 1; i <= size; ++i) {
        int slot = (start + i - 1) % size;
        if (!dump) tov_printf("%2d ", i);
        const char* e = elementAtTovStackDir(static_cast<unsigned long>(slot), stack);
        tov_printf("%s", shownName(stdout, e ? e : "").c_str());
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
    return nameColumns(s);
}

int display_list(nameset* list, int perfect, int use_numbers, int use_stdout) {
    if (use_stdout == 0) {
        int r = display_list_curses(list, nullptr, perfect, use_numbers);
        if (r != -2) return r;
    }
    return display_list_stdout(list, nullptr, perfect, use_stdout);
}

int display_list_ordered(nameset* list, int perfect, int use_numbers, int use_stdout, int open_at) {
    if (use_stdout == 0) {
        int r = display_list_curses_ordered(list, perfect, use_numbers, open_at);
        if (r != -2) return r;
    }
    if (!list) return -1;
    return showMatches(list, perfect, use_stdout, /*sort=*/false);
}

int display_list_stdout(nameset* list, TovStack* stack, int perfect, int use_stdout) {
    if (list) return showMatches(list, perfect, use_stdout, /*sort=*/true);
    return showStack(stack, use_stdout);
}

void sort_list(nameset* list) {
    std::vector<SortEntry> entries;
    sortWhole(list, entries);
}

void ssort(nameset* list, int left, int right) {
    if (!list || left >= right || left < 0) return;
    int last = std::min(right, static_cast<int>(list->array.size()) - 1);
    if (left >= last) return;
    std::vector<SortEntry> entries;
    sortSlots(list, static_cast<std::size_t>(left), static_cast<std::size_t>(last), entries);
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
