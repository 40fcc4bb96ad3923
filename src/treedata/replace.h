// Writing tree-data files so that a failure never loses what they held.
//
// A whole rewrite goes to a temporary file beside the file, and only a
// complete write replaces it. An append either adds all of its text or
// leaves the file as it was.
#pragma once

#include "common/atomicfile.h"

#include <cstdio>
#include <memory>
#include <sys/types.h>

// The replacement of path, or null when path cannot be written (an existing
// file without write access, or no temporary file in its directory): then
// "Unable to write file %s: %s\n" is reported unless quiet is 1. Temporary
// files that earlier runs killed midway left beside path are removed.
std::unique_ptr<AtomicFile> openReplacement(const char* path, int quiet);
// Renames the new content over the old file; on failure reports "Unable to
// write file %s: %s\n" with path and leaves the old file whole. 0 or -1.
int commitReplacement(AtomicFile& file, const char* path);

// A file opened for appending (tov_fopen with "a"), with its size before.
struct Append {
    std::FILE* stream = nullptr;
    off_t old_size = 0;
};
Append openAppend(const char* path, int quiet);
// Flushes and closes. When anything failed (write_error is the error number
// of a write that already failed, or 0) the file is cut back to its old size
// and "Unable to write file %s: %s\n" is reported. 0 or -1.
int finishAppend(Append& out, const char* path, int write_error);
