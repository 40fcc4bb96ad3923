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

// The entries that promote names, in its order; taken marks them.
std::vector<SortEntry> promotedEntries(const std::vector<SortEntry>& entries,
                                       const ListPromotion& promote, std::vector<char>& taken) {
    std::vector<std::size_t> first = promote(SortedTexts(entries));
    std::vector<SortEntry> front;
    if (first.empty()) return front;
    taken.assign(entries.size(), 0);
    front.reserve(first.size());
    for (std::size_t p : first) {
        if (p >= entries.size() || taken[p]) continue;
        taken[p] = 1;
        front.push_back(entries[p]);
    }
    return front;
}

// Puts the entries that promote names first (in its order) and the others
// after them in their order, and the list's texts in the same order: the
// promoted ones, the null slots, the others. Gives the number promoted.
std::size_t promoteEntries(nameset* list, std::vector<SortEntry>& entries,
                           const ListPromotion& promote) {
    std::vector<char> taken;
    std::vector<SortEntry> front = promotedEntries(entries, promote, taken);
    if (front.empty()) return 0;
    // The others close up towards the end, in their order.
    std::size_t w = entries.size();
    for (std::size_t i = entries.size(); i-- > 0;)
        if (!taken[i] && --w != i) entries[w] = entries[i];
    std::copy(front.begin(), front.end(), entries.begin());
    std::vector<text>& a = list->array;
    std::size_t nulls = a.size() - entries.size();
    for (text& t : a) static_cast<void>(t.release());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t slot = i < front.size() ? i : i + nulls;
        a[slot].reset(entries[i].s);
    }
    return front.size();
}

// The table of a list's texts in their order (null slots left out), as the
// sort would give it.
std::vector<SortEntry> entriesOf(const nameset* list) {
    std::vector<SortEntry> entries;
    entries.reserve(list->array.size());
    for (const text& t : list->array)
        if (t) entries.push_back({0, t.get(), std::strlen(t.get())});
    return entries;
}

// The matches, sorted unless sort is false, then reordered by promote when
// one is given.
int showMatches(nameset* list, int perfect, int use_stdout, bool sort,
                const ListPromotion* promote) {
    std::vector<SortEntry> entries;
    bool fromEntries = sort && sortWhole(list, entries);
    // The null slots come first, then the texts of entries (their lengths
    // known already); promoted entries go before the null slots.
    unsigned long nullStart = 0;
    // The dump chooses nothing: its order needs no list to match it.
    std::vector<char> taken;
    std::vector<SortEntry> front;
    const bool dump = use_stdout & 2;
    if (promote && list) {
        if (!fromEntries) {
            entries = entriesOf(list);
            fromEntries = !entries.empty();
        }
        if (fromEntries && dump)
            front = promotedEntries(entries, *promote, taken);
        else if (fromEntries)
            nullStart = promoteEntries(list, entries, *promote);
    }
    unsigned long size = getSizeOfNamesetArray(list);
    unsigned long nulls = fromEntries ? size - entries.size() : 0;
    // Where entry i of the list stands in the table; -1 for a null slot.
    auto tableIndex = [&](unsigned long i) -> long {
        if (i < nullStart) return static_cast<long>(i);
        if (i < nullStart + nulls) return -1;
        return static_cast<long>(i - nulls);
    };
    auto entry = [&](unsigned long i, std::size_t& len) -> const char* {
        if (fromEntries) {
            long k = tableIndex(i);
            if (k < 0) {
                len = 0;
                return "";
            }
            len = entries[static_cast<std::size_t>(k)].len;
            return entries[static_cast<std::size_t>(k)].s;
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
        if (i + kAhead >= size) return;
        if (!fromEntries) {
            __builtin_prefetch(list->array[i + kAhead].get());
            return;
        }
        long k = tableIndex(i + kAhead);
        if (k >= 0) __builtin_prefetch(entries[static_cast<std::size_t>(k)].s);
    };
    if (dump && !front.empty()) {
        for (const SortEntry& e : front) {
            put(e.s, e.len);
            out.put('\n');
        }
        for (unsigned long i = 0; i < nulls; ++i) out.put('\n');
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i + kAhead < entries.size()) __builtin_prefetch(entries[i + kAhead].s);
            if (taken[i]) continue;
            put(entries[i].s, entries[i].len);
            out.put('\n');
        }
        return -1;
    }
    if (dump) {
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

std::size_t promoteSorted(nameset* list, const ListPromotion& promote) {
    if (!list || list->array.empty()) return 0;
    std::vector<SortEntry> entries = entriesOf(list);
    return promoteEntries(list, entries, promote);
}

int display_list_promoted(nameset* list, int perfect, int use_numbers, int use_stdout,
                          const ListPromotion& promote) {
    if (!list) return -1;
    if (use_stdout != 0) return showMatches(list, perfect, use_stdout, /*sort=*/true, &promote);
    sort_list(list);
    std::size_t promoted = promoteSorted(list, promote);
    int r = display_list_curses_ordered(list, perfect, use_numbers, promoted ? 0 : -1);
    if (r != -2) return r;
    return showMatches(list, perfect, use_stdout, /*sort=*/false, nullptr);
}

int display_list_stdout(nameset* list, TovStack* stack, int perfect, int use_stdout) {
    if (list) return showMatches(list, perfect, use_stdout, /*sort=*/true, nullptr);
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
