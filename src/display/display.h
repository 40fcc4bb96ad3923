// The match list entry point, the plain list on standard output and the
// output helpers the whole tool shares.
#pragma once

#include "common/nameset.h"
#include "display/radixsort.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

struct TovStack;

// Formatted print to standard output; gives what printf gives.
[[gnu::format(printf, 1, 2)]] int tov_printf(const char* format, ...);
// Screen columns of a name as it is shown (visibleName): display columns,
// wide East-Asian characters two, combining marks none, an escape its own.
int str_columns(const char* s);

// Lets the user choose one of the matches: the full-screen list unless
// use_stdout is set (or the terminal cannot be used), else the plain list.
// The number of the chosen entry in the sorted list (counted from 1); anything
// outside 1..size means no choice.
int display_list(nameset* list, int perfect, int use_numbers, int use_stdout);

// The texts of a sorted list in sort order (null slots left out): a view of
// the sort's own table, whose lengths are known without reading the texts.
class SortedTexts {
  public:
    explicit SortedTexts(const std::vector<SortEntry>& entries) : entries_(entries) {}
    std::size_t size() const { return entries_.size(); }
    std::string_view operator[](std::size_t i) const { return {entries_[i].s, entries_[i].len}; }

  private:
    const std::vector<SortEntry>& entries_;
};
// Which texts of a sorted list are to come first, and in what order: their
// positions among the sorted texts.
using ListPromotion = std::function<std::vector<std::size_t>(const SortedTexts&)>;
// Reorders list, already sorted: the texts promote names first, in its
// order, then the null slots and the other texts in sort order. Gives the
// number of texts moved to the front.
std::size_t promoteSorted(nameset* list, const ListPromotion& promote);
// As display_list, but the list is sorted and then reordered by promote:
// numbers and letters count in that order (and name the entry of the list as
// left), and the full-screen list opens on the page that holds the first
// promoted entry (on its last page when none is). The dump, which chooses
// nothing, prints in that order and leaves the list sorted.
int display_list_promoted(nameset* list, int perfect, int use_numbers, int use_stdout,
                          const ListPromotion& promote);
// The plain list: the matches when list is given, else the stack. For matches
// the number typed (unchecked), -1 in dump mode (use_stdout bit value 2); for
// the stack the chosen slot (current is set to it) or -1.
int display_list_stdout(nameset* list, TovStack* stack, int perfect, int use_stdout);

// Sorts the whole list in place, byte-wise ascending (unsigned bytes, a prefix
// first, case significant).
void sort_list(nameset* list);
// Sorts slots left..right in place; nothing when left >= right.
void ssort(nameset* list, int left, int right);
// Reads one answer line (at most 31 characters) from standard input and gives
// the decimal integer at its start, or 0.
int tov_get_int();
