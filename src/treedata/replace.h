// Writing the tool's data files so that a failure never loses what they held
// and other runs changing them at the same time lose nothing either (the
// mechanics are in common/atomicfile.h). Messages: "Unable to write file
// %s: %s\n" with the path as given.
//
// A whole rewrite goes to a temporary file beside the file, and only a
// complete write replaces it. An append either adds all of its text or
// leaves the file as it was. A read-modify-write holds the file's lock from
// before the read to after the rename:
//
//   FileUpdate up(path, /*create=*/false, /*quiet=*/0);
//   if (up.exists()) {
//       ... read path with the reader of its format ...
//       if (std::FILE* out = up.begin()) {
//           ... write the new content to out ...
//           up.commit();
//       }
//   }
#pragma once

#include "common/atomicfile.h"

#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

// The replacement of path, or null when path cannot be written (an existing
// file without write access, a refused link, or no temporary file in its
// directory): then "Unable to write file %s: %s\n" is reported unless quiet
// is 1. Temporary files that earlier runs killed midway left beside path are
// removed. Without follow_links, a link at path is refused (resolveForWriting).
std::unique_ptr<AtomicFile> openReplacement(const char* path, int quiet, bool follow_links = true);
// Renames the new content over the old file (under the file's lock, or the
// caller's held lock); on failure reports "Unable to write file %s: %s\n"
// with path and leaves the old file whole. 0 or -1.
int commitReplacement(AtomicFile& file, const char* path, FileLock* held = nullptr);

// A read-modify-write of one data file, serialised with other runs.
class FileUpdate {
  public:
    // Waits for the file's lock. With create, a missing file is created
    // empty; without, a missing file makes exists() false (nothing to
    // change). A failure is reported unless quiet.
    FileUpdate(const char* path, bool create, int quiet);
    bool exists() const { return lock_.open(); }
    // The locked file, open for reading; -1 when there is none to read
    // (a device or a FIFO, which is written in place).
    int fd() const { return lock_.fd(); }
    // The stream of the new content; null when it cannot be written (reported).
    std::FILE* begin();
    // Replaces the file; 0, or -1 reported with the old file kept.
    int commit();

  private:
    std::string path_;
    int quiet_;
    bool usable_ = false;
    FileLock lock_;
    std::unique_ptr<AtomicFile> out_;
};

// A file opened for appending under its lock, its unterminated last line
// ended first.
struct Append {
    std::FILE* stream = nullptr;
    std::unique_ptr<AppendFile> file;
};
Append openAppend(const char* path, int quiet);
// Flushes, closes and unlocks. When anything failed (write_error is the
// error number of a write that already failed, or 0) the file is cut back to
// its old size and "Unable to write file %s: %s\n" is reported. 0 or -1.
int finishAppend(Append& out, const char* path, int write_error);
