// The candidate scan: the directories of tree-data files and of the alias
// file that match a search pattern, collected into the perfect-match and
// wild-match lists.
#pragma once

#include "common/nameset.h"

// Reads treefile and appends every matching path that is not banned, not
// filtered out and not yet in the target list (compared ignoring case) to
// perfect_list (the name itself) or, while perfect_list is empty, to
// wild_list (the name as a prefix or pattern). banned_list may be null; an
// empty filter_list filters nothing. relative: the paths of the file are
// relative to its directory.
void scanfile(const char* pattern, const char* treefile, int ignore_case, nameset* perfect_list,
              nameset* wild_list, nameset* banned_list, nameset* filter_list, int relative,
              int wild_match_only, int ignore_diacritics);
// Appends the DIRECTORY of every alias file line whose NAME is alias (a
// leading '/' of alias is ignored) to perfect_list, or to wild_list with
// wild_match_only. A missing alias file is silent.
void scanaliasfile(const char* alias, const char* aliasfile, nameset* perfect_list,
                   nameset* wild_list, int wild_match_only);

// 1 when list holds path ignoring letter case, else 0 (also for null).
int check_double_match(const char* path, const nameset* list);
// 1 when filter_list is not empty and path matches none of its patterns.
int check_filter(const char* path, const nameset* filter_list);
// Position of the first entry E such that path matches E or E + "/*"
// (ignoring case), or -1.
int pathInNameset(const char* path, const nameset* list);
