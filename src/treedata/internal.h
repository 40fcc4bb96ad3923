// Small helpers that the tree-data modules share among themselves.
#pragma once

#include <fcntl.h>
#include <unistd.h>

// The setting use_HOME points to (a null pointer reads as 0).
inline int homeSetting(const int* use_HOME) {
    return use_HOME ? *use_HOME : 0;
}

// The working directory at the start of a command, to go back to. Held as a
// descriptor, so going back works however long its path is.
class SavedCwd {
  public:
    SavedCwd() : fd_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~SavedCwd() {
        if (fd_ >= 0) ::close(fd_);
    }
    SavedCwd(const SavedCwd&) = delete;
    SavedCwd& operator=(const SavedCwd&) = delete;
    void restore() const {
        if (fd_ >= 0 && ::fchdir(fd_) != 0) { /* the directory is gone: stay where we are */
        }
    }

  private:
    int fd_;
};
