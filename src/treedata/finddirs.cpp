#include "treedata/finddirs.h"

#include "common/Error.h"
#include "common/fd.h"
#include "common/platform.h"
#include "common/tovdir.h"
#include "common/visible.h"
#include "common/wfixpath.h"
#include "matching/fileio.h"
#include "matching/match.h"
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Errors that leave a directory out of a scan as the walk means to: no
// permission, an entry that went away or was replaced meanwhile, a path too
// long. Any other error loses part of the tree.
bool expectedLoss(int err) {
    return err == EACCES || err == EPERM || err == ENOENT || err == ENOTDIR || err == ELOOP ||
           err == ENAMETOOLONG;
}

// The directory walk. The path of the directory being listed grows and
// shrinks in one buffer; the stored form (normalised, offset applied) is what
// goes to the file. Directories are opened relative to their parent's
// descriptor and never through a symbolic link.
//
// The walk does not need a descriptor per level. The first levels keep
// theirs open and are listed as they are walked; below them a directory is
// listed whole first, its descriptor is closed while the walk is below it,
// and it is opened again as ".." of the child on the way back, checked to be
// the same directory. So any depth is walked within a few descriptors.
class Walker {
  public:
    Walker(std::FILE* out, int offset, const int* use_HOME, const nameset* exclude)
        : out_(out), offset_(offset), useHome_(use_HOME),
          exclude_(isEmptyNamesetArray(exclude) ? nullptr : exclude), held_(heldLevels()) {
        // An exclusion without a '/' names directories wherever they lie.
        unsigned long n = getSizeOfNamesetArray(exclude);
        for (unsigned long i = 0; i < n; ++i)
            if (const char* e = elementAtNamesetArray(i, exclude))
                if (isNameExclusion(e)) names_.push_back(e);
    }

    // Walks the directory open at fd (taken over) whose full path is path (as
    // the system gives it). Gives false after a write error.
    bool walkRoot(int fd, const char* path) {
        std::size_t n = std::strlen(path);
        if (n >= sizeof raw_) n = sizeof raw_ - 1;
        std::memcpy(raw_, path, n);
        raw_[n] = '\0';
        len_ = n;
        bool ok = visit(fd);
        if (fd >= 0) ::close(fd);
        return ok;
    }

    // The error number of the write that stopped the walk, or 0.
    int writeError() const { return writeError_; }
    // The error number of the first error that left part of the tree out
    // (other than those the walk means to skip), or 0.
    int lostError() const { return lostError_; }

  private:
    struct Entry {
        std::string name;
        bool dir; // else a link to a directory
    };

    // How many levels keep their descriptor: half of what the process may
    // still open, leaving room for the files the run has open and for the
    // descriptors of the levels below.
    static std::size_t heldLevels() {
        struct rlimit rl;
        if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 8;
        rlim_t n = rl.rlim_cur;
        if (n == RLIM_INFINITY || n > 4096) n = 4096;
        return n > 24 ? static_cast<std::size_t>((n - 24) / 2) : 0;
    }

    // Writes the directory whose path is in raw_ and walks below it. fd is
    // its descriptor (-1 when it can be entered but not listed); it stays the
    // caller's, and may be replaced by a new descriptor of the same directory
    // (-1 when that could not be had).
    bool visit(int& fd) {
        pathbuf stored;
        const char* form = storedForm(stored);
        if (exclude_ && (pathInNameset(form, exclude_) != -1 || nameExcluded(form))) return true;
        const char* written = writtenForm(form);
        if (!writeLine(written, nullptr)) return false;
        scanProgressStep(form);
        if (fd < 0) return true;
        bool ok;
        if (depth_ < held_) {
            // The listing is read in blocks straight from the system: one
            // buffer per level, since the children are walked while it is
            // still in use.
            if (depth_ == buffers_.size()) buffers_.push_back(std::make_unique<char[]>(kListing));
            char* block = buffers_[depth_].get();
            ++depth_;
            ok = listAndWalk(fd, block, written);
            --depth_;
        } else {
            ++depth_;
            ok = listWholeAndWalk(fd, written);
            --depth_;
        }
        return ok;
    }

    // The type of an entry of the listing, asked of the system when the
    // listing does not tell: DT_DIR, DT_LNK, or DT_REG for anything else; 0
    // when the entry is to be skipped.
    unsigned char entryType(int fd, const struct dirent64* e) {
        if (e->d_type != DT_UNKNOWN) return e->d_type;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            int err = errno;
            if (!expectedLoss(err)) lost(e->d_name, err);
            return 0;
        }
        return S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }

    static bool isDot(const char* name) {
        return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    }

    static bool linksToDirectory(int fd, const char* name) {
        struct stat st;
        return ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }

    // Gives false when the listing of the directory at fd fails other than by
    // its removal (reported as a loss).
    bool listingFailed(ssize_t got) {
        if (got >= 0) return false;
        int err = errno;
        if (err == ENOENT) return false;
        lostHere(err);
        return true;
    }

    bool listAndWalk(int& fd, char* block, const char* written) {
        // written points into the caller's own buffer: the children leave it.
        std::size_t mylen = len_;
        for (;;) {
            ssize_t got = ::getdents64(fd, block, kListing);
            if (got <= 0) {
                listingFailed(got);
                return true;
            }
            for (ssize_t at = 0; at < got;) {
                auto* e = reinterpret_cast<struct dirent64*>(block + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (isDot(name)) continue;
                unsigned char type = entryType(fd, e);
                if ((type == DT_DIR || type == DT_LNK) && holdsLineBreak(name, mylen)) continue;
                if (type == DT_DIR) {
                    if (!enter(fd, name, mylen, /*release=*/false)) return false;
                } else if (type == DT_LNK && linksToDirectory(fd, name)) {
                    if (!writeLink(written, name, mylen)) return false;
                }
            }
        }
    }

    bool listWholeAndWalk(int& fd, const char* written) {
        std::size_t mylen = len_;
        struct stat self;
        if (::fstat(fd, &self) != 0) {
            lostHere(errno);
            return true;
        }
        std::vector<Entry> entries;
        if (!block_) block_ = std::make_unique<char[]>(kListing);
        for (;;) {
            ssize_t got = ::getdents64(fd, block_.get(), kListing);
            if (got <= 0) {
                if (listingFailed(got)) return true;
                break;
            }
            for (ssize_t at = 0; at < got;) {
                auto* e = reinterpret_cast<struct dirent64*>(block_.get() + at);
                at += e->d_reclen;
                if (isDot(e->d_name)) continue;
                unsigned char type = entryType(fd, e);
                if ((type == DT_DIR || type == DT_LNK) && holdsLineBreak(e->d_name, mylen))
                    continue;
                if (type == DT_DIR)
                    entries.push_back({e->d_name, true});
                else if (type == DT_LNK && linksToDirectory(fd, e->d_name))
                    entries.push_back({e->d_name, false});
            }
        }
        for (const Entry& entry : entries) {
            const char* name = entry.name.c_str();
            if (!entry.dir) {
                if (!writeLink(written, name, mylen)) return false;
                continue;
            }
            if (!enter(fd, name, mylen, /*release=*/true)) return false;
            if (fd >= 0) {
                struct stat now;
                if (::fstat(fd, &now) == 0 && now.st_dev == self.st_dev &&
                    now.st_ino == self.st_ino)
                    continue;
                ::close(fd);
                fd = -1;
            }
            // The directory was moved or replaced while the walk was below
            // it: the rest of it cannot be told apart from another tree.
            scanProgressClear();
            print_error("Directory %s changed during the scan\n",
                        shownName(stderr, std::string_view(raw_, len_)).c_str());
            if (!lostError_) lostError_ = ESTALE;
            return true;
        }
        return true;
    }

    // Goes into the subdirectory name of the directory open at parent. With
    // release, parent is closed while the walk is below the subdirectory and
    // opened again from it on the way back (-1 when that fails).
    bool enter(int& parent, const char* name, std::size_t mylen, bool release) {
        std::size_t nlen = std::strlen(name);
        bool sep = !(mylen > 0 && raw_[mylen - 1] == '/');
        std::size_t total = mylen + (sep ? 1 : 0) + nlen;
        // A directory that cannot be searched cannot be entered: it is left out
        // with everything below it.
        if (::faccessat(parent, name, X_OK, AT_EACCESS) != 0) {
            int err = errno;
            if (!expectedLoss(err)) lost(name, err);
            return true;
        }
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
        int err = fd < 0 ? errno : 0;
        bool ok = true;
        if (fd >= 0 || err == EACCES || err == EPERM) {
            if (fd >= 0 && release) {
                ::close(parent);
                parent = -1;
            }
            ok = visit(fd);
            if (fd >= 0) {
                if (parent < 0) parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::close(fd);
            }
        } else if (!expectedLoss(err)) {
            lostHere(err);
        }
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

    // Reports that the directory whose path is in raw_ could not be read.
    void lostHere(int err) {
        scanProgressClear();
        print_error("Unable to read directory %s: %s\n",
                    shownName(stderr, std::string_view(raw_, len_)).c_str(), std::strerror(err));
        if (!lostError_) lostError_ = err;
    }

    // The same for the entry name of that directory.
    void lost(const char* name, int err) {
        std::string path(raw_, len_);
        if (path.empty() || path.back() != '/') path += '/';
        path += name;
        scanProgressClear();
        print_error("Unable to read directory %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
        if (!lostError_) lostError_ = err;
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

    int writeError_ = 0;
    int lostError_ = 0;

    std::FILE* out_;
    int offset_;
    const int* useHome_;
    const nameset* exclude_;
    std::vector<const char*> names_; // the exclusions that name directories

    // True when the last component of path is matched by a name exclusion
    // (letter case ignored, as for path exclusions).
    bool nameExcluded(const char* path) const {
        if (names_.empty()) return false;
        const char* slash = std::strrchr(path, '/');
        const char* name = slash ? slash + 1 : path;
        if (!*name) return false;
        for (const char* pattern : names_)
            if (dd_match(name, pattern, 1)) return true;
        return false;
    }
    char raw_[TOV_MAXPATH];
    std::size_t len_ = 0;
    static constexpr std::size_t kListing = 32 * 1024;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::unique_ptr<char[]> block_; // the listing of the levels read whole
    std::size_t depth_ = 0;
    std::size_t held_;
};

// The start of a scan, entered: its descriptor and its full path as the
// system gives it. The working directory is back where it was.
struct ScanStart {
    Fd fd;
    pathbuf path;
};

// Enters dir to learn its full path and open it; false (reported unless
// quiet) when it cannot be entered.
bool openStart(const char* dir, int quiet, ScanStart& start) {
    SavedCwd saved;
    if (tov_chdir(dir, quiet) != 0) return false;
    bool ok = true;
    if (!::getcwd(start.path.data(), pathbuf::capacity)) {
        print_error("finddirs(): can't determine path in directory %s\n",
                    shownName(stderr, dir).c_str());
        print_error("path probably too long.\n");
        ok = false;
    } else if (std::strpbrk(start.path.c_str(), "\r\n")) {
        print_error("Not scanned, its path holds a line break: %s\n",
                    visibleName(start.path.view()).c_str());
        ok = false;
    } else {
        start.fd.reset(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (start.fd.get() < 0) {
            int err = errno;
            print_error("Unable to read directory %s: %s\n",
                        shownName(stderr, start.path.view()).c_str(), std::strerror(err));
            ok = false;
        }
    }
    saved.restore();
    return ok;
}

// The walk from the entered start: 0 when it went through, else the error
// number of a failed write or of the first error that left part of the tree
// out. Only a walk that went through may replace a tree-data file.
int walkStart(ScanStart& start, int offset, std::FILE* outfile, const int* use_HOME,
              const nameset* exclude_list) {
    Walker walker(outfile, offset, use_HOME, exclude_list);
    if (!walker.walkRoot(start.fd.release(), start.path.c_str())) return walker.writeError();
    return walker.lostError();
}

// Opens the file the scan writes; empty when it cannot be written.
struct ScanOutput {
    std::unique_ptr<AtomicFile> replacement;
    Append appended;
    std::FILE* stream() const { return replacement ? replacement->stream() : appended.stream; }
};

// A relative file is written into the scanned tree, a place of someone
// else's as often as not (a medium whose owners are whatever its maker
// chose): it is never written through a link.
ScanOutput openScanOutput(pathbuf& treefile, int append, int relative) {
    ScanOutput out;
    if (append)
        out.appended = openAppend(treefile.c_str(), /*quiet=*/0);
    else
        out.replacement =
            openReplacement(treefile.c_str(), /*quiet=*/0, /*follow_links=*/relative == 0);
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

int scanDisk(pathbuf& start_dir, pathbuf& treefile, ScanOptions options, const int* use_HOME,
             const nameset* exclude_list) {
    tov_fixpath(start_dir);
    tov_fixpath(treefile);
    if (!tov_isdir(start_dir.c_str(), 0)) {
        print_msg("%s is not a directory.\n", shownName(stdout, start_dir.view()).c_str());
        return -1;
    }
    print_msg("Please wait. Scanning disk. Building treedata-file %s from %s\n",
              shownName(stdout, treefile.view()).c_str(),
              shownName(stdout, start_dir.view()).c_str());
    changeDisk(start_dir, nullptr, nullptr, use_HOME);

    // The start is entered before anything is written: a start that cannot
    // be entered leaves the file as it was, and nothing is said of writing.
    ScanStart start;
    if (!openStart(start_dir.c_str(), /*quiet=*/0, start)) return -1;
    int offset = 0;
    if (options.relative) {
        pathbuf cwd(start.path.view());
        tov_fixstored(cwd);
        rmDriveLetter(cwd.data(), use_HOME);
        std::size_t n = cwd.size();
        offset = static_cast<int>(n) + (n > 0 && cwd[n - 1] == '/' ? 0 : 1);
    }

    const pathbuf asked(treefile.view());
    ScanOutput out = openScanOutput(treefile, options.append, options.relative);
    print_msg("Writing file \"%s\"\n", shownName(stdout, treefile.view()).c_str());
    if (!out.stream()) {
        print_error("%s", "Write access to tree-file denied.\n");
        print_error("%s", "Set TEMP environment variable if this is a read-only disk.\n");
        // The caller reads the file the scan wrote: a fallback name that
        // could not be written may name a file someone else left there.
        treefile = asked;
        return -1;
    }
    std::FILE* stream = out.stream();
    static char buffer[1 << 16];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    int walked = 0;
    {
        // The status line on a terminal while the walk runs.
        ScanProgress progress;
        walked = walkStart(start, offset, stream, use_HOME, exclude_list);
    }
    // A scan that lost part of the tree keeps the old file, as a failed
    // write does.
    int failure = walked;
    if (out.appended.stream) {
        // A failed append takes back what it added.
        return finishAppend(out.appended, treefile.c_str(), failure);
    }
    if (failure) {
        print_error("Unable to write file %s: %s\n", shownName(stderr, treefile.view()).c_str(),
                    std::strerror(failure));
        out.replacement->discard();
        return -1;
    }
    return commitReplacement(*out.replacement, treefile.c_str());
}

void finddirs(const char* dir, const int* offset, std::FILE* outfile, const int* use_HOME,
              const nameset* exclude_list, int quiet) {
    if (!dir || !outfile) return;
    ScanStart start;
    if (!openStart(dir, quiet, start)) return;
    walkStart(start, offset ? *offset : 0, outfile, use_HOME, exclude_list);
}

int changeDisk(pathbuf& buffer, int* changed, char* drive, const int* use_HOME) {
    char* path = buffer.data();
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

int SpecialDir(const char* name) {
    if (!name || name[0] != '.') return 0;
    const char* p = name + 1;
    if (*p == '.') ++p;
    return (*p == '\0' || (p[0] == '/' && p[1] == '\0')) ? 1 : 0;
}
