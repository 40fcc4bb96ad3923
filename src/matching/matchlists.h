// The appending side of the candidate scan: a path found goes to a match
// list unless the list holds it already (byte for byte). The scan says which
// list; this module makes the duplicate test and the growth of big lists
// fast (an index kept for the lists between scans, batches whose index slots
// load together, lists and heap sized for what a file is likely to add).
#pragma once

#include "common/nameset.h"

#include <cstddef>
#include <memory>

// The two match lists of one scan of a file. A null list takes nothing.
class ScanLists {
  public:
    ScanLists(nameset* perfect, nameset* wild);
    ~ScanLists();
    ScanLists(const ScanLists&) = delete;
    ScanLists& operator=(const ScanLists&) = delete;

    // Appends a copy of path[0..n) to the perfect or the wild list unless the
    // list holds it already. Appends take effect in order, at the latest at
    // flush.
    void add(bool to_perfect, const char* path, std::size_t n);
    // As isEmptyNamesetArray(perfect), counting the paths still pending.
    bool perfect_empty() const { return perfect_empty_; }
    // Called once a share of the file was read: `rest` is the ratio of the
    // bytes left to those read, `lines_left` the most lines they can hold.
    // Makes room for what the lists are likely to get in the rest.
    void predict(double rest, std::size_t lines_left);
    // Appends what is pending.
    void flush();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool perfect_empty_;
};
