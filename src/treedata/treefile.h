// Tree-data files as whole lists: reading them in, writing them back, removing
// a directory with everything below it, and appending the current directory.
//
// use_HOME points to the setting (null reads as 0): 0 drops everything before
// the first '/' of a path that is stored, 1 keeps the lower-case drive prefix.
#pragma once

#include "common/nameset.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

// Appends every non-empty line of the file, normalised, to list. Gives the
// byte-order-mark kind (0..3), or -1 when the file cannot be opened (reported
// unless quiet is 1).
int read_treefile(const char* file, nameset* list, int quiet);
// Replaces the file with the list, one entry per line. The old file stays
// whole when anything fails. 0, or -1 when the file was not written.
int writeList(const char* path, const nameset* list);
// Removes dir and every entry below it (case ignored; dir taken literally).
void rmDirFromList(const char* dir, nameset* list);
// 1 when dir really no longer exists: it or a part of it is missing or no
// directory. Other failures (permission, I/O, time-outs) give 0.
int pathIsGone(const char* dir);
// Reads treefile, drops dir with everything below it, writes it back; a dir
// that still exists (pathIsGone gives 0) leaves the file alone. -1 when the
// file could not be read whole or written back, else 0.
int cleanTreeFile(const char* treefile, const char* dir);
// Appends the current directory (and with parents 1 each parent but the root)
// to treefile.
// Nothing is written when the path holds a line break. 0, or -1 when nothing
// was added (reported).
int addCurPathToFile(const char* treefile, const int* use_HOME, int parents);
// Appends to banfile the line that bans exactly the current directory and
// what is below it (its wildcard characters written literally). 0 or -1.
int addCurPathAsBan(const char* banfile, const int* use_HOME);
// True when text holds no LF or CR; else reports that it cannot be written
// to file as a line.
bool fitsOnALine(std::string_view text, const char* file);
inline int addCurPathToFile(const char* treefile, int use_HOME, int parents) {
    return addCurPathToFile(treefile, &use_HOME, parents);
}
// The working directory in stored form, or null (reported).
char* getCurPath(char* buffer, std::size_t size, const int* use_HOME);
inline char* getCurPath(char* buffer, std::size_t size, int use_HOME) {
    return getCurPath(buffer, size, &use_HOME);
}
// With use_HOME 0 removes everything before the first '/' of path in place.
void rmDriveLetter(char* path, const int* use_HOME);
inline void rmDriveLetter(char* path, int use_HOME) {
    rmDriveLetter(path, &use_HOME);
}
// Drops a trailing '/' at length - 1 (not after ':') when length > minimum.
void cleanPath(char* path, std::size_t length, std::size_t minimum);
