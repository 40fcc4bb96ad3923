/*
 * Performs whole-file replacements, locked read-modify-writes and appends, and turns their
 * failures into a message that names the path as the caller gave it. FileUpdate locks in its
 * constructor, begin() opens a replacement, and commit() hands the held lock down to the rename.
 * Appends run from openAppend to finishAppend on the same Append.
 */
#include "treedata/replace.h"

#include "common/Error.h"
#include "common/visible.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void reportWrite(const char* path, int err, int quiet) {
    if (!quiet)
        print_error("Unable to write file %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
}

} // namespace

std::unique_ptr<AtomicFile> openReplacement(const char* path, int quiet, bool follow_links) {
    // An existing file must be writable itself: a read-only tree-data file is
    // not replaced behind its owner's back (the scan then falls back to TEMP).
    std::string target;
    if (resolveForWriting(path, target, quiet, follow_links) != 0) {
        reportWrite(path, errno, quiet);
        return nullptr;
    }
    // Without O_CREAT or O_TRUNC this only tests write permission and leaves the content alone.
    // O_NONBLOCK makes a FIFO without a reader fail at once instead of hanging the run.
    int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != ENOENT) {
        reportWrite(path, errno, quiet);
        return nullptr;
    }
    auto file = std::make_unique<AtomicFile>(target.c_str(), quiet, follow_links);
    if (!file->stream()) {
        reportWrite(path, errno, quiet);
        return nullptr;
    }
    return file;
}

int commitReplacement(AtomicFile& file, const char* path, FileLock* held) {
    if (file.commit(held) == 0) return 0;
    reportWrite(path, errno, /*quiet=*/0);
    return -1;
}

FileUpdate::FileUpdate(const char* path, bool create, int quiet)
    : path_(path ? path : ""), quiet_(quiet) {
    std::string target;
    // A missing file with create false is no failure here: it goes unreported, and usable_ still
    // becomes true.
    if (resolveForWriting(path_.c_str(), target, quiet) != 0 ||
        (lock_.lock(target, create) != 0 && (errno != ENOENT || create))) {
        reportWrite(path_.c_str(), errno, quiet);
        return;
    }
    usable_ = true;
}

std::FILE* FileUpdate::begin() {
    if (!usable_) return nullptr;
    out_ = openReplacement(path_.c_str(), quiet_);
    return out_ ? out_->stream() : nullptr;
}

int FileUpdate::commit() {
    if (!out_) return -1;
    int r = commitReplacement(*out_, path_.c_str(), &lock_);
    // Dropping the file makes a second commit() without a new begin() return -1.
    out_.reset();
    return r;
}

Append openAppend(const char* path, int quiet) {
    Append out;
    auto file = std::make_unique<AppendFile>();
    if (file->open(path, quiet) != 0) {
        reportWrite(path, errno, quiet);
        return out;
    }
    out.stream = file->stream();
    out.file = std::move(file);
    return out;
}

int finishAppend(Append& out, const char* path, int write_error) {
    if (!out.file) return -1;
    int r = out.file->finish(write_error);
    // Saved at once, since destroying the file below may change errno before the report.
    int err = errno;
    out.file.reset();
    out.stream = nullptr;
    if (r != 0) reportWrite(path, err, /*quiet=*/0);
    return r;
}
