#include "treedata/finddirs.h"

#include "common/Error.h"
#include "common/platform.h"
#include "common/tovdir.h"
#include "common/visible.h"
#include "common/wfixpath.h"
#include "matching/fileio.h"
#include "matching/scan.h"
#include "treedata/internal.h"
#include "treedata/progress.h"
#include "treedata/replace.h"
#include "treedata/treefile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool hasDrivePrefix(const char* p) {
    return p && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) && p[1] == ':';
}

// Closes a descriptor on every path out of a scope.
class FdGuard {
  public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;

  private:
    int fd_;
};

// The directory walk. The path of the directory being listed grows and
// shrinks in one buffer; the stored form (normalised, offset applied) is what
// goes to the file. Directories are opened relative to their parent's
// descriptor and never through a symbolic link.
class Walker {
  public:
    Walker(std::FILE* out, int offset, const int* use_HOME, const nameset* exclude)
        : out_(out), offset_(offset), useHome_(use_HOME),
          exclude_(isEmptyNamesetArray(exclude) ? nullptr : exclude) {}

    // Walks the directory open at fd whose full path is path (as the system
    // gives it). Gives false after a write error.
    bool walkRoot(int fd, const char* path) {
        len_ = 0;
        raw_[0] = '\0';
        std::size_t n = std::strlen(path);
        if (n >= sizeof raw_) n = sizeof raw_ - 1;
        std::memcpy(raw_, path, n);
        raw_[n] = '\0';
        len_ = n;
        return visit(fd);
    }

  private:
    // Writes the directory whose path is in raw_ and walks below it; takes
    // ownership of fd (-1 when it cannot be listed).
    bool visit(int fd) {
        pathbuf stored;
        const char* form = storedForm(stored);
        if (exclude_ && pathInNameset(form, exclude_) != -1) {
            if (fd >= 0) ::close(fd);
            return true;
        }
        const char* written = writtenForm(form);
        if (!writeLine(written, nullptr)) {
            if (fd >= 0) ::close(fd);
            return false;
        }
        scanProgressStep(form);
        if (fd < 0) return true;
        FdGuard guard(fd);
        // The listing is read in blocks straight from the system: one buffer
        // per level, since the children are walked while it is still in use.
        if (depth_ == buffers_.size()) buffers_.push_back(std::make_unique<char[]>(kListing));
        char* block = buffers_[depth_].get();
        ++depth_;
        bool ok = listAndWalk(fd, block, written);
        --depth_;
        return ok;
    }

    bool listAndWalk(int fd, char* block, const char* written) {
        // written points into the caller's own buffer: the children leave it.
        std::size_t mylen = len_;
        for (;;) {
            ssize_t got = ::getdents64(fd, block, kListing);
            if (got <= 0) return true; // the end, or a listing that fails: no more children
            for (ssize_t at = 0; at < got;) {
                auto* e = reinterpret_cast<struct dirent64*>(block + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                unsigned char type = e->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat st;
                    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                }
                if ((type == DT_DIR || type == DT_LNK) && holdsLineBreak(name, mylen)) continue;
                if (type == DT_DIR) {
                    if (!enter(fd, name, mylen)) return false;
                } else if (type == DT_LNK) {
                    struct stat st;
                    if (::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
                        if (!writeLink(written, name, mylen)) return false;
                    }
                }
            }
        }
    }

    // Goes into the subdirectory name of the directory open at parent.
    bool enter(int parent, const char* name, std::size_t mylen) {
        std::size_t nlen = std::strlen(name);
        bool sep = !(mylen > 0 && raw_[mylen - 1] == '/');
        std::size_t total = mylen + (sep ? 1 : 0) + nlen;
        // A directory that cannot be searched cannot be entered: it is left out
        // with everything below it.
        if (!searchable(parent, name)) return true;
        if (total >= sizeof raw_) {
            scanProgressClear();
            print_error("finddirs(): can't determine path in directory %s\n",
                        shownName(stderr, name).c_str());
            print_error("path probably too long.\n");
            return true;
        }
        if (sep) raw_[mylen] = '/';
        std::memcpy(raw_ + mylen + (sep ? 1 : 0), name, nlen + 1);
        len_ = total;
        // One that can be entered but not listed is written without children.
        int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        bool ok = true;
        if (fd >= 0 || errno == EACCES) ok = visit(fd);
        raw_[mylen] = '\0';
        len_ = mylen;
        return ok;
    }

    // A name with a line break cannot be a line of the file: such a
    // directory (or link) is left out with everything below it, and named.
    bool holdsLineBreak(const char* name, std::size_t mylen) const {
        if (!std::strpbrk(name, "\r\n")) return false;
        std::string full(raw_, mylen);
        if (full.empty() || full.back() != '/') full += '/';
        full += name;
        scanProgressClear();
        print_error("Left out, its name holds a line break: %s\n", visibleName(full).c_str());
        return true;
    }

    static bool searchable(int parent, const char* name) {
        return ::faccessat(parent, name, X_OK, AT_EACCESS) == 0;
    }

    // The full path in stored form: as the system's path of the directory
    // would read after normalisation and with the drive rule applied.
    // A backslash is part of a name here, as every reader takes it.
    const char* storedForm(pathbuf& buf) const {
        buf.assign(std::string_view(raw_, len_));
        if (hasDrivePrefix(raw_)) {
            tov_fixstored(buf);
            rmDriveLetter(buf.data(), useHome_);
        }
        return buf.c_str();
    }

    const char* writtenForm(const char* stored) const {
        std::size_t n = std::strlen(stored);
        return n > static_cast<std::size_t>(offset_) ? stored + offset_ : "";
    }

    bool writeLine(const char* a, const char* b) {
        std::size_t na = std::strlen(a);
        if (std::fwrite(a, 1, na, out_) != na) return writeFailed();
        if (b) {
            // A link directly below the start of a relative scan, or below the
            // root, has no separator of its own to add.
            if (na > 0 && a[na - 1] != '/' && std::fputc('/', out_) == EOF) return writeFailed();
            std::size_t nb = std::strlen(b);
            if (std::fwrite(b, 1, nb, out_) != nb) return writeFailed();
        }
        if (std::fputc('\n', out_) == EOF) return writeFailed();
        return true;
    }

    bool writeLink(const char* parentWritten, const char* name, std::size_t mylen) {
        std::size_t total = mylen + 1 + std::strlen(name);
        if (total >= sizeof raw_) {
            scanProgressClear();
            print_error("finddirs(): can't determine path in directory %s\n",
                        shownName(stderr, name).c_str());
            print_error("path probably too long.\n");
            return true;
        }
        return writeLine(parentWritten, name);
    }

    bool writeFailed() {
        writeError_ = errno ? errno : EIO;
        scanProgressClear();
        print_error("%s\n", std::strerror(writeError_));
        return false;
    }

  public:
    // The error number of the write that stopped the walk, or 0.
    int writeError() const { return writeError_; }

  private:
    int writeError_ = 0;

    std::FILE* out_;
    int offset_;
    const int* useHome_;
    const nameset* exclude_;
    char raw_[TOV_MAXPATH];
    std::size_t len_ = 0;
    static constexpr std::size_t kListing = 32 * 1024;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::size_t depth_ = 0;
};

// The walk from dir: 0 when it went through, -1 when dir could not be entered,
// else the error number of a failed write. Only a walk that went through may
// replace a tree-data file.
int walkFrom(const char* dir, const int* offset, std::FILE* outfile, const int* use_HOME,
             const nameset* exclude_list, int quiet) {
    if (!dir || !outfile) return -1;
    if (tov_chdir(hostPath(dir), quiet) != 0) return -1;
    pathbuf cwd;
    if (!::getcwd(cwd.data(), pathbuf::capacity)) {
        print_error("finddirs(): can't determine path in directory %s\n",
                    shownName(stderr, dir).c_str());
        print_error("path probably too long.\n");
        if (::chdir("..") != 0) { /* the scan goes back to its saved directory */
        }
        return -1;
    }
    if (std::strpbrk(cwd.c_str(), "\r\n")) {
        print_error("Not scanned, its path holds a line break: %s\n",
                    visibleName(cwd.view()).c_str());
        if (::chdir("..") != 0) { /* the scan goes back to its saved directory */
        }
        return -1;
    }
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Walker walker(outfile, offset ? *offset : 0, use_HOME, exclude_list);
    bool ok = walker.walkRoot(fd, cwd.c_str());
    if (::chdir("..") != 0) { /* the scan goes back to its saved directory */
    }
    return ok ? 0 : walker.writeError();
}

// Opens the file the scan writes; empty when it cannot be written.
struct ScanOutput {
    std::unique_ptr<AtomicFile> replacement;
    Append appended;
    std::FILE* stream() const { return replacement ? replacement->stream() : appended.stream; }
};

ScanOutput openScanOutput(pathbuf& treefile, int append) {
    ScanOutput out;
    if (append)
        out.appended = openAppend(treefile.c_str(), /*quiet=*/0);
    else
        out.replacement = openReplacement(treefile.c_str(), /*quiet=*/0);
    if (out.stream()) return out;
    for (const char* var : {"TEMP", "TMP", "TMPDIR"}) {
        const char* value = std::getenv(var);
        if (!value) continue;
        treefile.assign(value).append("/treedata.tov");
        out.appended = Append{};
        out.replacement = openReplacement(treefile.c_str(), /*quiet=*/1);
        if (out.stream()) break;
    }
    return out;
}

} // namespace

void scanDisk(pathbuf& start_dir, pathbuf& treefile, int relative, int append, const int* use_HOME,
              const nameset* exclude_list) {
    tov_fixpath(start_dir);
    tov_fixpath(treefile);
    SavedCwd saved;
    if (!tov_isdir(hostPath(start_dir.c_str()), 0)) {
        print_msg("%s is not a directory.\n", shownName(stdout, start_dir.view()).c_str());
        return;
    }
    print_msg("Please wait. Scanning disk. Building treedata-file %s from %s\n",
              shownName(stdout, treefile.view()).c_str(),
              shownName(stdout, start_dir.view()).c_str());
    changeDisk(start_dir.data(), nullptr, nullptr, use_HOME);

    int offset = 0;
    if (relative) {
        if (tov_chdir(hostPath(start_dir.c_str()), 0) == 0) {
            pathbuf cwd;
            if (getCurPath(cwd.data(), pathbuf::capacity, use_HOME)) {
                std::size_t n = cwd.size();
                offset = static_cast<int>(n) + (n > 0 && cwd[n - 1] == '/' ? 0 : 1);
            }
        }
        saved.restore();
    }

    ScanOutput out = openScanOutput(treefile, append);
    print_msg("Writing file \"%s\"\n", shownName(stdout, treefile.view()).c_str());
    if (!out.stream()) {
        print_error("%s", "Write access to tree-file denied.\n");
        print_error("%s", "Set TEMP environment variable if this is a read-only disk.\n");
        return;
    }
    std::FILE* stream = out.stream();
    static char buffer[1 << 16];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    int walked = 0;
    {
        // The status line on a terminal while the walk runs.
        ScanProgress progress;
        walked = walkFrom(start_dir.c_str(), &offset, stream, use_HOME, exclude_list, 0);
    }
    if (out.appended.stream) {
        // A failed append takes back what it added.
        finishAppend(out.appended, treefile.c_str(), walked > 0 ? walked : 0);
    } else if (walked > 0) {
        print_error("Unable to write file %s: %s\n", shownName(stderr, treefile.view()).c_str(),
                    std::strerror(walked));
        out.replacement->discard();
    } else if (walked == 0) {
        commitReplacement(*out.replacement, treefile.c_str());
    } else {
        // The old file stays as it was.
        out.replacement->discard();
    }
    saved.restore();
}

void scanDisk(char* start_dir, char* treefile, int relative, int append, int use_HOME,
              const nameset* exclude_list) {
    if (!start_dir || !treefile) return;
    pathbuf dir(start_dir);
    pathbuf file(treefile);
    scanDisk(dir, file, relative, append, &use_HOME, exclude_list);
    tov_strncpy(start_dir, dir.c_str(), TOV_MAXPATH);
    tov_strncpy(treefile, file.c_str(), TOV_MAXPATH);
}

void finddirs(const char* dir, const int* offset, std::FILE* outfile, const int* use_HOME,
              const nameset* exclude_list, int quiet) {
    walkFrom(dir, offset, outfile, use_HOME, exclude_list, quiet);
}

int changeDisk(char* path, int* changed, char* drive, const int* use_HOME) {
    int current = getdisk() - 1;
    if (!hasDrivePrefix(path)) return current;
    int wanted = (path[0] | 0x20) - 'a';
    int drives = setdisk(wanted + 1);
    current = getdisk() - 1;
    // With a single drive every letter names it.
    if (current < 0 || (current != wanted && drives > 1)) return -1;
    if (changed) *changed = 1;
    if (drive) {
        drive[0] = path[0];
        drive[1] = path[1];
        drive[2] = '\0';
    }
    if (homeSetting(use_HOME) != 1) {
        if (path[2])
            std::memmove(path, path + 2, std::strlen(path + 2) + 1);
        else
            std::strcpy(path, "/");
    }
    return current;
}

const char* hostPath(const char* path) {
    if (!hasDrivePrefix(path)) return path;
    return path[2] ? path + 2 : "/";
}

int SpecialDir(const char* name) {
    if (!name || name[0] != '.') return 0;
    const char* p = name + 1;
    if (*p == '.') ++p;
    return (*p == '\0' || (p[0] == '/' && p[1] == '\0')) ? 1 : 0;
}
