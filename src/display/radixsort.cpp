#include "display/radixsort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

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

} // namespace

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
