#include "display/display.h"

#include "display/listcurses.h"
#include "stack/TovStack.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

const char kPrompt[] = "Please choose one (<Enter> to abort): ";

// Byte-wise order: unsigned bytes, a prefix before its extensions; an empty
// slot sorts first.
bool textBefore(const text& a, const text& b) {
    if (!a || !b) return !a && b;
    return std::strcmp(a.get(), b.get()) < 0;
}

// The sort works on a side table of the texts: each entry caches the eight
// bytes at the depth that its group is being sorted on, as one big-endian
// number, so that most steps compare integers held in the table instead of
// following a pointer to a text somewhere on the heap. Entries whose cached
// bytes are equal share a prefix and go on to the next eight bytes together
// (a three-way radix quicksort over 8-byte characters). Lists of a million
// paths with long common prefixes sort several times faster than with a
// comparison of whole texts.
struct SortEntry {
    std::uint64_t key;
    char* s;
    std::size_t len;
};

std::uint64_t chunkAt(const char* s, std::size_t len, std::size_t depth) {
    std::uint64_t w = 0;
    if (depth < len) std::memcpy(&w, s + depth, std::min<std::size_t>(8, len - depth));
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

// How many entries ahead a loop that reads the texts fetches them.
constexpr std::size_t kAhead = 8;

// A text holds no NUL: a zero last byte means it ended within these eight.
bool endsIn(std::uint64_t key) {
    return (key & 0xFF) == 0;
}

// a before b, for entries that agree on every byte before depth.
bool entryBefore(const SortEntry& a, const SortEntry& b, std::size_t depth) {
    if (a.key != b.key) return a.key < b.key;
    if (endsIn(a.key)) return false;
    return std::strcmp(a.s + depth + 8, b.s + depth + 8) < 0;
}

void insertionSort(SortEntry* a, std::size_t n, std::size_t depth) {
    for (std::size_t i = 1; i < n; ++i) {
        SortEntry x = a[i];
        std::size_t j = i;
        for (; j > 0 && entryBefore(x, a[j - 1], depth); --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

std::uint64_t median3(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    if (a < b) return b < c ? b : (a < c ? c : a);
    return a < c ? a : (b < c ? c : b);
}

std::uint64_t pivotOf(const SortEntry* a, std::size_t n) {
    if (n < 512) return median3(a[0].key, a[n / 2].key, a[n - 1].key);
    std::size_t s = n / 8;
    return median3(median3(a[0].key, a[s].key, a[2 * s].key),
                   median3(a[3 * s].key, a[4 * s].key, a[5 * s].key),
                   median3(a[6 * s].key, a[7 * s].key, a[n - 1].key));
}

// Partitions allowed on one depth before the comparison sort takes over.
int sortBudget(std::size_t n) {
    return 2 * static_cast<int>(std::bit_width(n)) + 8;
}

// Sorts a[0..n) whose entries agree before depth and cache the bytes at
// depth. budget bounds the partitions of one depth; should bad pivots use it
// up, the rest goes to a comparison sort, so no input takes quadratic time.
void radixQuicksort(SortEntry* a, std::size_t n, std::size_t depth, int budget) {
    while (n > 1) {
        if (n < 16) {
            insertionSort(a, n, depth);
            return;
        }
        if (budget-- <= 0) {
            std::sort(a, a + n, [depth](const SortEntry& x, const SortEntry& y) {
                return entryBefore(x, y, depth);
            });
            return;
        }
        std::uint64_t p = pivotOf(a, n);
        std::size_t lt = 0, i = 0, gt = n;
        while (i < gt) {
            std::uint64_t k = a[i].key;
            if (k < p)
                std::swap(a[lt++], a[i++]);
            else if (k > p)
                std::swap(a[i], a[--gt]);
            else
                ++i;
        }
        // The equal part goes on with the next eight bytes, unless its texts
        // ended here (they are then equal).
        std::size_t equal = gt - lt;
        bool deeper = !endsIn(p) && equal > 1;
        if (deeper) {
            // The texts lie anywhere on the heap: ask for them ahead.
            for (std::size_t k = lt; k < gt; ++k) {
                if (k + kAhead < gt) __builtin_prefetch(a[k + kAhead].s + depth + 8);
                a[k].key = chunkAt(a[k].s, a[k].len, depth + 8);
            }
        }
        struct Part {
            SortEntry* a;
            std::size_t n;
            std::size_t depth;
            int budget;
        };
        Part parts[3] = {{a, lt, depth, budget},
                         {a + lt, deeper ? equal : 0, depth + 8, sortBudget(equal)},
                         {a + gt, n - gt, depth, budget}};
        // The two smaller parts (each at most half) by recursion, the largest
        // in this loop: the stack stays logarithmic.
        int big = 0;
        for (int k = 1; k < 3; ++k)
            if (parts[k].n > parts[big].n) big = k;
        for (int k = 0; k < 3; ++k)
            if (k != big) radixQuicksort(parts[k].a, parts[k].n, parts[k].depth, parts[k].budget);
        a = parts[big].a;
        n = parts[big].n;
        depth = parts[big].depth;
        budget = parts[big].budget;
    }
}

// Sorts slots first..last (within the list) in byte order, null slots first.
// true when entries holds the sorted texts with their lengths (the null slots
// left out); false when it was sorted without them.
bool sortSlots(nameset* list, std::size_t first, std::size_t last,
               std::vector<SortEntry>& entries) {
    std::vector<text>& a = list->array;
    std::size_t count = last - first + 1;
    try {
        entries.reserve(count);
    } catch (const std::bad_alloc&) {
        // No room for the side table: sort the slots themselves.
        std::sort(a.begin() + first, a.begin() + last + 1, textBefore);
        entries.clear();
        return false;
    }
    for (std::size_t i = first; i <= last; ++i) {
        char* s = a[i].get();
        if (!s) continue;
        std::size_t len = std::strlen(s);
        entries.push_back({chunkAt(s, len, 0), s, len});
    }
    radixQuicksort(entries.data(), entries.size(), 0, sortBudget(entries.size()));
    for (std::size_t i = first; i <= last; ++i) static_cast<void>(a[i].release());
    std::size_t nulls = count - entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) a[first + nulls + i].reset(entries[i].s);
    return true;
}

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

int showMatches(nameset* list, int perfect, int use_stdout) {
    std::vector<SortEntry> entries;
    bool fromEntries = sortWhole(list, entries);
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
    auto ahead = [&](unsigned long i) {
        if (fromEntries && i + kAhead >= nulls && i + kAhead < size)
            __builtin_prefetch(entries[i + kAhead - nulls].s);
    };
    if (use_stdout & 2) {
        for (unsigned long i = 0; i < size; ++i) {
            ahead(i);
            std::size_t len;
            const char* e = entry(i, len);
            out.put(e, len);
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
        out.put(e, len);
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
