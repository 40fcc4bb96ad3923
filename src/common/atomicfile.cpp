#include "common/atomicfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary files that a signal must not leave behind. Plain buffers, so that
// the handler only calls unlink.
constexpr int kSlots = 4;
char g_temps[kSlots][PATH_MAX];
volatile std::sig_atomic_t g_used[kSlots];
bool g_handlers = false;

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

// Follows symbolic links (also dangling ones) to the file they name.
std::string resolveLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        if (n <= 0) break;
        std::string target(buf, static_cast<std::size_t>(n));
        if (target[0] != '/') {
            std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    return path;
}

} // namespace

AtomicFile::AtomicFile(const char* target) : path_(resolveLinks(target ? target : "")) {
    std::size_t slash = path_.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    temp_ = dir + "." + base + ".XXXXXX";
    int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) {
        temp_.clear();
        return;
    }
    // Locked while this run owns it: a later rewrite removes only the
    // temporary files of runs that were killed (which hold no lock).
    locked_ = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    slot_ = registerTemp(temp_);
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
    if (slot_ >= 0) {
        g_used[slot_] = 0;
        slot_ = -1;
    }
}

int AtomicFile::commit() {
    if (!stream_) {
        errno = EBADF;
        return -1;
    }
    int err = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) err = errno ? errno : EIO;
    int fd = ::fileno(stream_);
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
    if (std::fclose(stream_) != 0 && !err) err = errno ? errno : EIO;
    stream_ = nullptr;
    if (!err && ::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
    if (err) {
        discard();
        errno = err;
        return -1;
    }
    temp_.clear();
    if (slot_ >= 0) {
        g_used[slot_] = 0;
        slot_ = -1;
    }
    return 0;
}
