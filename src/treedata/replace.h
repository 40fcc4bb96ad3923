// Opening a tree-data file for a whole rewrite: the new content goes to a
// temporary file beside it, and only a complete write replaces the old file.
#pragma once

#include "common/atomicfile.h"

#include <memory>

// The replacement of path, or null when path cannot be written (an existing
// file without write access, or no temporary file in its directory): then
// "Unable to write file %s: %s\n" is reported unless quiet is 1.
std::unique_ptr<AtomicFile> openReplacement(const char* path, int quiet);
// Renames the new content over the old file; on failure reports "Unable to
// write file %s: %s\n" with path and leaves the old file whole. 0 or -1.
int commitReplacement(AtomicFile& file, const char* path);
