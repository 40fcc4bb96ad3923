// Whole-file replacement that never loses the previous content.
//
// The new content goes to a temporary file in the target's directory (the
// file a symbolic link names, so links stay links); commit() renames it over
// the target only when everything was written and closed without error, and
// gives it the old file's permissions. Until then, and on any failure, the old
// file stays as it was; the destructor removes an uncommitted temporary file,
// and so does an interrupt or termination signal while it is open.
#pragma once

#include <cstdio>
#include <string>

class AtomicFile {
  public:
    explicit AtomicFile(const char* target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file's stream; null when it could not be created (errno set).
    std::FILE* stream() const { return stream_; }
    // True when the temporary file holds its lock (the file system supports
    // locks), so that another run can tell it from a killed run's leftover.
    bool locked() const { return locked_; }
    // The file that will be replaced (the target with links resolved).
    const std::string& path() const { return path_; }
    // 0 on success; -1 with errno set, the temporary file removed and the old
    // file untouched.
    int commit();
    // Drops the new content.
    void discard();

  private:
    std::string path_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
    int slot_ = -1;
    bool locked_ = false;
};
