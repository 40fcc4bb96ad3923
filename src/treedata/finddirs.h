// The disk scan that builds tree-data files, and drive switching.
#pragma once

#include "common/Text.h"
#include "common/nameset.h"

#include <cstdio>
#include <cstring>

// How a scan writes its file.
struct ScanOptions {
    bool relative = false; // paths relative to the start directory
    bool append = false;   // appended to the file instead of replacing it
};
// Writes one line per directory of the tree at start_dir to treefile (relative
// paths and appending as options say). Both buffers are normalised;
// treefile receives the name of the file actually written (a TEMP/TMP/TMPDIR
// fallback when treefile cannot be written). 0 when the file was written, -1
// when the scan failed (reported) and left the file as it was.
int scanDisk(pathbuf& start_dir, pathbuf& treefile, ScanOptions options, const int* use_HOME,
             const nameset* exclude_list);
// An exclusion that names directories (a pattern without '/': "node_modules",
// "*.egg-info") rather than paths: it excludes every directory of that name.
inline bool isNameExclusion(const char* e) {
    return e && *e && !std::strchr(e, '/') && std::strcmp(e, ".") != 0 && std::strcmp(e, "..") != 0;
}
// Writes the lines of dir and everything below it to outfile; offset points to
// the number of leading characters cut from every stored path. quiet 1 keeps
// a directory that cannot be entered silent.
void finddirs(const char* dir, const int* offset, std::FILE* outfile, const int* use_HOME,
              const nameset* exclude_list, int quiet);
// When path starts with a drive prefix, makes that drive current, sets
// *changed, copies the prefix into drive (3 bytes) and, with use_HOME 0, cuts
// it from path ("c:" alone becomes "/"). Gives the current drive number
// (0 for a:), or -1 when the drive cannot be made current. changed and drive
// may be null.
int changeDisk(pathbuf& path, int* changed, char* drive, const int* use_HOME);
// 1 for ".", "./", ".." and "../".
int SpecialDir(const char* name);
