// The candidate scan: the directories of tree-data files and of the alias
// file that match a search pattern, collected into the perfect-match and
// wild-match lists.
#pragma once

#include "common/nameset.h"

#include <cstddef>

// The relative flag of scanfile for a relative tree-data file searched in
// place of the main one: its paths are relative, and are offered as they
// stand rather than with the file's directory in front.
inline constexpr int RELATIVE_AS_IS = 2;

// Reads treefile and appends every matching path that is not banned, not
// filtered out and not yet in the target list (compared byte for byte) to
// perfect_list (the name itself) or, while perfect_list is empty, to
// wild_list (the name as a prefix or pattern). banned_list may be null; an
// empty filter_list filters nothing. relative 1: the paths of the file are
// relative to its directory, which goes in front of each; RELATIVE_AS_IS:
// they are relative and offered as they stand. A relative line that would
// leave its directory (see relativeLineStaysBelow), or that does not fit
// once its directory is in front, is never a candidate.
void scanfile(const char* pattern, const char* treefile, int ignore_case, nameset* perfect_list,
              nameset* wild_list, nameset* banned_list, nameset* filter_list, int relative,
              int wild_match_only, int ignore_diacritics);
// Appends the DIRECTORY of every alias file line whose NAME is alias (a
// leading '/' of alias is ignored) to perfect_list, or to wild_list with
// wild_match_only. A missing alias file is silent.
void scanaliasfile(const char* alias, const char* aliasfile, nameset* perfect_list,
                   nameset* wild_list, int wild_match_only);

// True when the relative tree-data line line[0..len) stays below the
// directory it is relative to: it does not begin with '/' and has no ".."
// component.
bool relativeLineStaysBelow(const char* line, std::size_t len);

// 1 when list holds path exactly, byte for byte, else 0 (also for null).
int check_double_match(const char* path, const nameset* list);
// 1 when filter_list is not empty and path matches none of its patterns.
int check_filter(const char* path, const nameset* filter_list);
// Position of the first entry E such that path matches E or E + "/*"
// (ignoring case), or -1.
int pathInNameset(const char* path, const nameset* list);
