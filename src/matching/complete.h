// Completion of the directory argument: the words that a shell may put in
// place of what the user typed. It only reads the tree-data files and the
// alias file (never scans, writes or changes directory), with the readers
// the search uses.
#pragma once

#include "common/nameset.h"

#include <string>
#include <string_view>
#include <vector>

struct CompletionSources {
    // The tree-data files, the main one first: while it does not exist no
    // directory name is offered (the search would scan the disk first).
    std::vector<const char*> treefiles;
    const char* aliasfile = nullptr;
    // Banned directories are not offered (may be null).
    const nameset* banned_list = nullptr;
};

// The words that complete word, sorted byte-wise, each once:
// - nothing typed: the alias names;
// - otherwise the last components of the known directories, as many as word
//   has, that begin with word (when none does with the letter case typed,
//   those that do ignoring case), or that match word + "*" when word is a
//   wildcard pattern; and the alias names that begin with word, for a plain
//   word of one component.
// "Begin with" compares as the search does: byte by byte, or under a UTF-8
// locale as characters in composed form, case folded by Unicode's simple
// folding (alias names keep their case); a name is offered in composed form
// there, each composed name once.
// Each directory word is written so that the search finds exactly it
// (literalPattern, and a leading "-", "+" or "=", which the command line
// reads as an option or a stack move, as a set: "[=]ls"); an alias name
// that begins with one of those is not offered; nor is a name that no
// search word can name exactly (one with a backslash, which the command line
// takes for a separator), or that a terminal would act on when shown.
std::vector<std::string> completionWords(std::string_view word, const CompletionSources& sources);
