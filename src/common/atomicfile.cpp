#include "common/atomicfile.h"

#include "common/Error.h"
#include "common/visible.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The temporary files of NAME are ".NAME" + kTempMark + six characters.
constexpr const char kTempMark[] = ".tov-tmp-";
constexpr std::size_t kSuffix = 6;

// Temporary files that a signal must not leave behind. Plain buffers, so that
// the handler only calls unlink.
constexpr int kSlots = 4;
char g_temps[kSlots][PATH_MAX];
volatile std::sig_atomic_t g_used[kSlots];
bool g_handlers = false;
// Set when this file system could not create a temporary file already
// locked: another run's file may then be seen before its lock.
bool g_unlocked_creation = false;

extern "C" void removeTempsAndDie(int sig) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) ::unlink(g_temps[i]);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void installHandlers() {
    if (g_handlers) return;
    g_handlers = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            struct sigaction sa {};
            sa.sa_handler = removeTempsAndDie;
            sigemptyset(&sa.sa_mask);
            sigaction(sig, &sa, nullptr);
        }
    }
}

int registerTemp(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (!g_used[i]) {
            std::memcpy(g_temps[i], name.c_str(), name.size() + 1);
            g_used[i] = 1;
            installHandlers();
            return i;
        }
    }
    return -1;
}

void releaseSlot(int& slot) {
    if (slot >= 0) {
        g_used[slot] = 0;
        slot = -1;
    }
}

std::string dirOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link is written through only when it belongs to the user or to root.
// Another user's link could steer the write into the user's own files: one
// planted in a shared directory, or on a medium that someone else made (the
// relative file a scan writes there).
bool mayFollow(const struct stat& st) {
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

void randomSuffix(char* out) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kSuffix];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        unsigned long seed = static_cast<unsigned long>(::getpid()) * 2654435761u ^
                             static_cast<unsigned long>(std::clock()) ^
                             static_cast<unsigned long>(std::time(nullptr));
        for (auto& b : bytes) {
            seed = seed * 6364136223846793005ul + 1442695040888963407ul;
            b = static_cast<unsigned char>(seed >> 33);
        }
    }
    for (std::size_t i = 0; i < kSuffix; ++i) out[i] = kChars[bytes[i] % (sizeof kChars - 1)];
}

// Creates the temporary file temp ("...XXXXXX", the X replaced) already
// locked: it is made without a name, locked, and only then linked in, so that
// no other run can take it for a killed run's leftover. Where the file system
// cannot do that, it is created under its name and locked right after. The
// descriptor, or -1 with errno.
int createLockedTemp(std::string& temp) {
    std::string dir = dirOf(temp);
    char* suffix = temp.data() + temp.size() - kSuffix;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX | LOCK_NB);
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int tries = 0; tries < 100; ++tries) {
            randomSuffix(suffix);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return fd;
            if (errno != EEXIST) break;
        }
        ::close(fd);
    }
    g_unlocked_creation = true;
    for (int tries = 0; tries < 100; ++tries) {
        randomSuffix(suffix);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Removes the temporary files of path that no live run holds: each is locked
// while its run writes it, so one that can be locked was left by a run that
// was killed. Only names of the tool's own pattern are looked at.
void removeLeftovers(const std::string& path, int own_fd) {
    std::string prefix(1, '.');
    prefix.append(baseOf(path)).append(kTempMark);
    struct stat own;
    if (::fstat(own_fd, &own) != 0) return;
    int dfd = ::open(dirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    std::time_t now = std::time(nullptr);
    while (struct dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strlen(name) != prefix.size() + kSuffix ||
            std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
            continue;
        int fd = ::openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, again;
        // Where files cannot be created locked, a file only just made may
        // not be locked yet: such a file is left for a later run.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !sameFile(st, own) &&
            !(g_unlocked_creation && st.st_mtime + 10 > now) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, again))
            ::unlinkat(dfd, name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// True when no process of the user's (or of root) holds an flock of the
// file open at fd, though someone does: whoever may read a file can lock it,
// but only the user's own runs (or root's) change it. The kernel's list of
// locks (/proc/locks) names the process that took each lock; one that is
// gone or out of sight counts as another user's (it handed the descriptor
// to a child and ended, which a run of the tool never does; a run that has
// just ended is told apart by the caller, who asks again). Without that list
// every lock counts.
bool heldByOthersOnly(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return false;
    bool foreign = false, own = false;
    char line[256];
    while (!own && std::fgets(line, sizeof line, locks)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line
        // has "->" after the number.
        char kind[16], mode[16], access[16];
        long pid;
        unsigned maj, min;
        unsigned long long ino;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid, &maj,
                        &min, &ino) != 7 ||
            std::strcmp(kind, "FLOCK") != 0)
            continue;
        if (maj != major(st.st_dev) || min != minor(st.st_dev) || ino != st.st_ino) continue;
        struct stat proc;
        std::string dir = "/proc/" + std::to_string(pid);
        if (pid > 0 && ::stat(dir.c_str(), &proc) == 0 &&
            (proc.st_uid == ::geteuid() || proc.st_uid == 0))
            own = true;
        else
            foreign = true;
    }
    std::fclose(locks);
    return foreign && !own;
}

// Waits for the lock of fd: 1 when it is held, 0 when the file system has
// no locks or only another user holds it (nothing to wait for: the change
// goes ahead unlocked, as on such a file system), -1 when another holder
// kept it for kLockWaitMs. A run of the tool holds a lock for milliseconds
// (a scan that appends, for its walk); a lock held longer, by whoever can
// open the file, must not hang the shell for ever. Who holds it is asked
// only once the wait is longer than runs of the tool take.
constexpr int kLockWaitMs = 20000;
constexpr long kAskHolderAfterUs = 50000;

int waitForLock(int fd) {
    long waited_us = 0, pause_us = 100;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno != EWOULDBLOCK && errno != EINTR) return 0;
        // Twice, with a try between: a holder that has just ended has
        // released the lock by the second look.
        if (waited_us >= kAskHolderAfterUs && heldByOthersOnly(fd)) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
            if (heldByOthersOnly(fd)) return 0;
        }
        if (waited_us >= kLockWaitMs * 1000L) return -1;
        ::usleep(static_cast<useconds_t>(pause_us));
        waited_us += pause_us;
        pause_us = std::min(pause_us * 2, 10000L);
    }
}

} // namespace

int resolveForWriting(const char* path, std::string& target, int quiet, bool follow_links) {
    target = path ? path : "";
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (!follow_links) {
            if (!quiet)
                print_error("Not following symbolic link %s: this file is never written through "
                            "a link\n",
                            shownName(stderr, target).c_str());
            errno = EACCES;
            return -1;
        }
        if (!mayFollow(st)) {
            if (!quiet)
                print_error("Not following symbolic link %s: it belongs to another user\n",
                            shownName(stderr, target).c_str());
            errno = EACCES;
            return -1;
        }
        char buf[PATH_MAX];
        ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return 0;
        std::string next(buf, static_cast<std::size_t>(n));
        if (next[0] != '/') {
            std::size_t slash = target.rfind('/');
            if (slash != std::string::npos) next = target.substr(0, slash + 1) + next;
        }
        target = std::move(next);
    }
    errno = ELOOP;
    return -1;
}

void warnIfShared(const char* dir) {
    struct stat st;
    if (!dir || ::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        print_error("Directory %s can be written by other users: they can replace or redirect "
                    "the files kept there\n",
                    shownName(stderr, dir).c_str());
}

int FileLock::lock(const std::string& target, bool create) {
    unlock();
    for (int tries = 0; tries < 1000; ++tries) {
        int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        int fd = ::open(target.c_str(), flags | (create ? O_CREAT : 0), 0666);
        if (fd < 0 && errno == EACCES) {
            // A file that may be written but not read is locked all the same.
            fd = ::open(target.c_str(), flags | O_WRONLY);
            if (fd < 0) errno = EACCES;
        }
        if (fd < 0) return -1;
        struct stat st, now;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            // A device or FIFO is written in place, without a lock.
            ::close(fd);
            return 0;
        }
        int locked = waitForLock(fd);
        if (locked < 0) {
            ::close(fd);
            errno = EWOULDBLOCK;
            return -1;
        }
        if (locked == 0) {
            // No locks on this file system: the change goes ahead unlocked.
            fd_ = fd;
            return 0;
        }
        // A rename while we waited puts another file at the path: that one
        // is the one to lock.
        if (::lstat(target.c_str(), &now) == 0 && sameFile(st, now)) {
            fd_ = fd;
            return 0;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

void FileLock::unlock() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

AtomicFile::AtomicFile(const char* target, int quiet, bool follow_links) {
    if (resolveForWriting(target, path_, quiet, follow_links) != 0) return;
    temp_ = dirOf(path_);
    temp_.append("/.").append(baseOf(path_)).append(kTempMark).append(kSuffix, 'X');
    // An interrupt between the file's creation and its registration would
    // leave it behind: the signals wait until the handler knows it.
    sigset_t stop, old;
    sigemptyset(&stop);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, sig);
    sigprocmask(SIG_BLOCK, &stop, &old);
    int fd = createLockedTemp(temp_);
    int err = errno;
    if (fd >= 0) slot_ = registerTemp(temp_);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) {
        temp_.clear();
        errno = err;
        return;
    }
    removeLeftovers(path_, fd);
    stream_ = ::fdopen(fd, "w");
    if (!stream_) {
        int err = errno;
        ::close(fd);
        discard();
        errno = err;
    }
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    releaseSlot(slot_);
}

int AtomicFile::commit(FileLock* held) {
    if (!stream_) {
        errno = EBADF;
        return -1;
    }
    int err = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) err = errno ? errno : EIO;
    int fd = ::fileno(stream_);
    FileLock own;
    if (!err && !held && own.lock(path_, /*create=*/false) != 0 && errno != ENOENT) err = errno;
    if (!err) {
        struct stat st;
        if (::stat(path_.c_str(), &st) == 0) {
            ::fchmod(fd, st.st_mode & 07777);
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) { /* keep our own owner */
            }
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
    }
    // Renamed while still open, and so locked: closed first, it could be
    // taken for a leftover before it is in place.
    if (!err && ::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
    std::fclose(stream_);
    stream_ = nullptr;
    if (err) {
        discard();
        errno = err;
        return -1;
    }
    temp_.clear();
    releaseSlot(slot_);
    return 0;
}

AppendFile::~AppendFile() {
    if (stream_) std::fclose(stream_);
}

int AppendFile::open(const char* path, int quiet) {
    std::string target;
    if (resolveForWriting(path, target, quiet) != 0) return -1;
    if (lock_.lock(target, /*create=*/true) != 0) return -1;
    // Opened without waiting: a FIFO that nobody reads gives ENXIO instead
    // of holding the run for ever; writes then wait as usual.
    int fd = ::open(target.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0666);
    if (fd < 0) {
        int err = errno;
        lock_.unlock();
        errno = err;
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat st;
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    old_size_ = regular_ ? st.st_size : 0;
    stream_ = ::fdopen(fd, "a");
    if (!stream_) {
        int err = errno;
        ::close(fd);
        lock_.unlock();
        errno = err;
        return -1;
    }
    // A last line without its line end (a file edited by hand) is ended
    // first, or the new line would join it.
    char last = '\n';
    if (old_size_ > 0 && lock_.fd() >= 0 && ::pread(lock_.fd(), &last, 1, old_size_ - 1) == 1 &&
        last != '\n')
        std::fputc('\n', stream_);
    return 0;
}

int AppendFile::finish(int write_error) {
    if (!stream_) {
        errno = EBADF;
        return -1;
    }
    int err = write_error;
    if (!err && (std::fflush(stream_) != 0 || std::ferror(stream_))) err = errno ? errno : EIO;
    if (err) {
        // Drop what did not get out of the buffer, and what partly did: no
        // other run appends while the lock is held, so the old size is
        // still where this append began.
        __fpurge(stream_);
        if (regular_ &&
            ::ftruncate(::fileno(stream_), old_size_) != 0) { /* reported as the failure */
        }
    }
    int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (!err && closed != 0) err = errno ? errno : EIO;
    lock_.unlock();
    if (err) {
        errno = err;
        return -1;
    }
    return 0;
}
