#include "treedata/replace.h"

#include "common/Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<AtomicFile> openReplacement(const char* path, int quiet) {
    // An existing file must be writable itself: a read-only tree-data file is
    // not replaced behind its owner's back (the scan then falls back to TEMP).
    int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != ENOENT) {
        int err = errno;
        if (!quiet) print_error("Unable to write file %s: %s\n", path, std::strerror(err));
        return nullptr;
    }
    auto file = std::make_unique<AtomicFile>(path);
    if (!file->stream()) {
        int err = errno;
        if (!quiet) print_error("Unable to write file %s: %s\n", path, std::strerror(err));
        return nullptr;
    }
    return file;
}

int commitReplacement(AtomicFile& file, const char* path) {
    if (file.commit() == 0) return 0;
    int err = errno;
    print_error("Unable to write file %s: %s\n", path, std::strerror(err));
    return -1;
}
