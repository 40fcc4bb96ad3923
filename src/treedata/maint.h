// Maintenance commands: make and remove directories keeping a tree-data file
// in step, and list the aliases.
#pragma once

#include "common/Text.h"

// Creates path (one level) and appends its full stored path to treefile.
void makeDir(pathbuf& path, const char* treefile, const int* use_HOME);
inline void makeDir(pathbuf& path, const char* treefile, int use_HOME) {
    makeDir(path, treefile, &use_HOME);
}
// Removes the directory path (recursive 1: with its content, after asking
// unless assume_yes is 1) and its lines from treefile. A symbolic link goes to
// deleteLink.
void deleteDir(pathbuf& path, const char* treefile, int recursive, const int* use_HOME,
               int assume_yes);
inline void deleteDir(pathbuf& path, const char* treefile, int recursive, int use_HOME,
                      int assume_yes) {
    deleteDir(path, treefile, recursive, &use_HOME, assume_yes);
}
// The same on caller buffers of TOV_MAXPATH bytes.
void makeDir(char* path, const char* treefile, int use_HOME);
void deleteDir(char* path, const char* treefile, int recursive, int use_HOME, int assume_yes);
// Removes a symbolic link to a directory and its path from treefile. The
// working directory is left in the link's parent.
void deleteLink(pathbuf& path, const char* treefile);
// Removes everything inside dir, never following a link out of it.
void rmTree(const char* dir);
// Prints the aliases ("NAME\tDIRECTORY"), sorted.
void list_alias_file(const char* aliasfile);
