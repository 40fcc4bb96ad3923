// Maintenance commands: make and remove directories keeping a tree-data file
// in step, and list the aliases.
#pragma once

#include "common/Text.h"

// Each command gives 0 when it was done, -1 when it failed or was declined
// (the reason is reported).

// Creates path (one level) and appends its full stored path to treefile.
int makeDir(pathbuf& path, const char* treefile, const int* use_HOME);
// What deleteDir removes: the (empty) directory, or the whole tree below it.
enum class RemoveMode { directory, recursive };
// Removes the directory path (recursively: with its content, after asking
// unless assume_yes is 1) and its lines from treefile. A symbolic link goes to
// deleteLink.
int deleteDir(pathbuf& path, const char* treefile, RemoveMode mode, const int* use_HOME,
              int assume_yes);
// Removes a symbolic link to a directory and its path from treefile. The
// working directory is left in the link's parent.
int deleteLink(pathbuf& path, const char* treefile);
// Removes everything inside dir, never following a link out of it.
void rmTree(const char* dir);
// Prints the aliases ("NAME\tDIRECTORY"), sorted. -1 for a UTF-16 file.
int list_alias_file(const char* aliasfile);
// Removes every line of the alias file whose NAME is name, reporting each;
// the other lines stay byte for byte. -1 when there was none (reported) or
// the file could not be rewritten.
int removeAlias(const char* aliasfile, const char* name);
// Removes the lines of banfile that ban exactly the current directory
// (patterns that also cover it stay), reporting each. -1 when there was none
// (reported) or the file could not be rewritten.
int unbanCurrentDir(const char* banfile, int use_HOME);
