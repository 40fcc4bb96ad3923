// What a freshly written tree-data file says about the tree: how many of its
// lines lie below directories that people usually leave out of scans.
#pragma once

#include <string>
#include <vector>

struct NameCount {
    std::string name;
    unsigned long below = 0; // lines below a directory of that name
};

// The names of build, cache and version-control directories whose content
// is rarely a destination.
const std::vector<std::string>& bulkyDirectoryNames();

// Reads treefile and counts, for each of names, the lines that lie below a
// directory of that name (a line counts once, for the outermost such
// directory); total receives the number of lines. The counts come in the
// order of names; an unreadable file gives zeros.
std::vector<NameCount> linesBelowNames(const char* treefile, const std::vector<std::string>& names,
                                       unsigned long* total);
