#include "treedata/replace.h"

#include "common/Error.h"
#include "common/visible.h"
#include "matching/fileio.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary files of the replacement of path are "." + name + ".XXXXXX"
// in its directory. Each is locked while its run writes it; one that can be
// locked belongs to a run that was killed, and goes.
void removeOrphans(const std::string& path, int own_fd) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string prefix = "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    struct stat own;
    if (::fstat(own_fd, &own) != 0) return;
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, now;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            !(st.st_ino == own.st_ino && st.st_dev == own.st_dev) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_ino == st.st_ino && now.st_dev == st.st_dev)
            ::unlinkat(dfd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(d);
}

} // namespace

std::unique_ptr<AtomicFile> openReplacement(const char* path, int quiet) {
    // An existing file must be writable itself: a read-only tree-data file is
    // not replaced behind its owner's back (the scan then falls back to TEMP).
    int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != ENOENT) {
        int err = errno;
        if (!quiet)
            print_error("Unable to write file %s: %s\n", shownName(stderr, path).c_str(),
                        std::strerror(err));
        return nullptr;
    }
    auto file = std::make_unique<AtomicFile>(path);
    if (!file->stream()) {
        int err = errno;
        if (!quiet)
            print_error("Unable to write file %s: %s\n", shownName(stderr, path).c_str(),
                        std::strerror(err));
        return nullptr;
    }
    // Only where locks work can a leftover be told from a running rewrite.
    if (file->locked()) removeOrphans(file->path(), ::fileno(file->stream()));
    return file;
}

int commitReplacement(AtomicFile& file, const char* path) {
    if (file.commit() == 0) return 0;
    int err = errno;
    print_error("Unable to write file %s: %s\n", shownName(stderr, path).c_str(),
                std::strerror(err));
    return -1;
}

Append openAppend(const char* path, int quiet) {
    Append out;
    out.stream = tov_fopen(path, "a", quiet);
    struct stat st;
    if (out.stream && ::fstat(::fileno(out.stream), &st) == 0) out.old_size = st.st_size;
    return out;
}

int finishAppend(Append& out, const char* path, int write_error) {
    if (!out.stream) return -1;
    int err = write_error;
    if (!err && (std::fflush(out.stream) != 0 || std::ferror(out.stream)))
        err = errno ? errno : EIO;
    if (!err) {
        std::FILE* f = out.stream;
        out.stream = nullptr;
        return tov_fclose(f, path, "w") == 0 ? 0 : -1;
    }
    // Drop what did not get out of the buffer, and what partly did.
    __fpurge(out.stream);
    if (::ftruncate(::fileno(out.stream), out.old_size) != 0) { /* reported as the failure */
    }
    std::fclose(out.stream);
    out.stream = nullptr;
    print_error("Unable to write file %s: %s\n", shownName(stderr, path).c_str(),
                std::strerror(err));
    return -1;
}
