// Changing the tool's data files while other runs change them too.
//
// Every rewrite and every append of a data file goes through here:
//
//   FileLock      waits until no other run changes a file and keeps it so
//                 (an flock of the file itself, taken anew when a rename
//                 replaced the file meanwhile); a read-modify-write holds it
//                 from before the read to after the rename.
//   AtomicFile    the new content of a file: a temporary file beside it,
//                 ".NAME.tov-tmp-XXXXXX", locked from its creation on and
//                 renamed over NAME by commit(). Such files that no live run
//                 holds (a killed run's) are removed at the next rewrite.
//   AppendFile    an append under the file's lock: an unterminated last line
//                 is ended first, and a failed append is cut back to the old
//                 size, so the file never holds half a line.
//
// A link that the user (or root) owns is written through, to the file it
// names; another user's link is refused (EACCES, with a message of its own),
// wherever it lies: in a shared directory or on a medium someone else made.
//
// treedata/replace.h adds the messages; a read-modify-write there reads:
//   FileUpdate up(path, create, quiet);  // locks, or reports and fails
//   ... read path with the reader of its format ...
//   std::FILE* out = up.begin();         // new content (null: reported)
//   up.commit();                         // 0, or reported, old file kept
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

// The file that writing to path would change: links followed (also dangling
// ones), each checked as described above. 0, or -1 with errno (EACCES for a
// refused link, reported on standard error unless quiet). Without
// follow_links, path itself must be no link: a file written into a place of
// someone else's (the relative file that +S writes on a medium, where every
// owner is whatever its maker chose) is never written through one.
int resolveForWriting(const char* path, std::string& target, int quiet, bool follow_links = true);

// Warns on standard error when dir, the tool's own directory, may be written
// by other users (its group or everyone): they could then replace or
// redirect the tool's files.
void warnIfShared(const char* dir);

class FileLock {
  public:
    FileLock() = default;
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits for and takes the lock of target (a path resolveForWriting
    // gave). With create, a missing file is created empty (as an append
    // would) so that it can be locked. 0, or -1 with errno (ENOENT: no file
    // and create not asked). A file system without locks, or a device or
    // FIFO, gives 0 without a lock.
    int lock(const std::string& target, bool create);
    void unlock();
    // Whether the file exists (and is locked where locks work).
    bool open() const { return fd_ >= 0; }
    // The locked file, for reading; -1 when none.
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

class AtomicFile {
  public:
    // The replacement of target (links resolved as resolveForWriting does,
    // with follow_links; a refused link gives no stream). quiet silences the
    // link message only.
    explicit AtomicFile(const char* target, int quiet = 0, bool follow_links = true);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file's stream; null when it could not be created (errno set).
    std::FILE* stream() const { return stream_; }
    // The file that will be replaced (the target with links resolved).
    const std::string& path() const { return path_; }
    // Renames the new content over the file, which gets the old file's
    // permissions. The file's lock is taken for the rename unless the caller
    // holds it already (held). 0 on success; -1 with errno set, the temporary
    // file removed and the old file untouched.
    int commit(FileLock* held = nullptr);
    // Drops the new content.
    void discard();

  private:
    std::string path_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
    int slot_ = -1;
};

class AppendFile {
  public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Locks path (created when missing) and opens it for appending; the lock
    // is held until finish(). 0, or -1 with errno (quiet silences the link
    // message only).
    int open(const char* path, int quiet);
    std::FILE* stream() const { return stream_; }
    // Flushes and closes, and unlocks. When anything failed (write_error is
    // the error number of a write that already failed, or 0) the file is cut
    // back to its size before the append. 0, or -1 with errno.
    int finish(int write_error);

  private:
    FileLock lock_;
    std::FILE* stream_ = nullptr;
    off_t old_size_ = 0;
    bool regular_ = false;
};
