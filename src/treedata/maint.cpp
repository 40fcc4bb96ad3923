#include "treedata/maint.h"

#include "common/Error.h"
#include "common/fd.h"
#include "common/nameset.h"
#include "common/platform.h"
#include "common/tovdir.h"
#include "common/visible.h"
#include "common/wfixpath.h"
#include "display/display.h"
#include "matching/aliasfile.h"
#include "matching/fileio.h"
#include "matching/match.h"
#include "matching/scan.h"
#include "treedata/finddirs.h"
#include "treedata/internal.h"
#include "treedata/replace.h"
#include "treedata/treefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Answer { Yes, No };

// Asks until the answer is y/Y or n/N. A line end alone repeats the question;
// standard input that ends before an answer means no.
Answer askRemoval(const char* path) {
    for (;;) {
        print_msg("Recursively remove %s? Are you sure? y/n :", shownName(stdout, path).c_str());
        std::fflush(stdout);
        int c = std::getchar();
        if (c == EOF) {
            tov_printf("\n");
            return Answer::No;
        }
        if (c == '\n') continue;
        for (int rest = std::getchar(); rest != EOF && rest != '\n'; rest = std::getchar()) {
        }
        if (c == 'y' || c == 'Y') return Answer::Yes;
        if (c == 'n' || c == 'N') return Answer::No;
    }
}

struct Entry {
    std::string name;
    bool dir;
};

// The entries of the directory open at fd (which stays open), '.' and '..'
// left out. The names are taken first: removing entries while listing may
// make some file systems skip others. A listing that cannot be closed is
// reported with dirname.
std::vector<Entry> listEntries(int fd, const std::string& dirname) {
    std::vector<Entry> entries;
    int own = ::dup(fd);
    DIR* d = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!d) {
        if (own >= 0) ::close(own);
        return entries;
    }
    while (struct dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        bool isdir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            isdir = S_ISDIR(st.st_mode);
        }
        entries.push_back({name, isdir});
    }
    if (::closedir(d) != 0) {
        int err = errno;
        print_error("Unable to close directory %s: %s\n", shownName(stderr, dirname).c_str(),
                    std::strerror(err));
    }
    return entries;
}

// One directory of the removal: its descriptor (-1 while the removal is
// deeper down and the level keeps none), what is left to remove in it, and
// what it is, to know it again.
struct Level {
    Fd dir;
    std::string name;
    std::vector<Entry> entries;
    std::size_t next = 0;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Levels that keep their descriptor while the removal is below them; deeper
// ones are opened again as ".." of the level below, checked to be the same
// directory. So any depth is removed within a few descriptors, and without
// a call per level.
constexpr std::size_t kHeldLevels = 16;

// Removes everything inside the directory open at fd (taken over), relative
// to descriptors only, so a directory swapped for a link meanwhile is never
// followed out of the tree.
void rmTreeAt(int fd, const char* dirname) {
    std::vector<Level> levels;
    auto enter = [&levels](Fd dir, std::string name) {
        Level level;
        struct stat st;
        if (::fstat(dir.get(), &st) == 0) {
            level.dev = st.st_dev;
            level.ino = st.st_ino;
        }
        level.entries = listEntries(dir.get(), name);
        level.dir = std::move(dir);
        level.name = std::move(name);
        levels.push_back(std::move(level));
    };
    enter(Fd(fd), dirname);
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.next < top.entries.size()) {
            const Entry& e = top.entries[top.next++];
            const char* name = e.name.c_str();
            if (!e.dir) {
                if (::unlinkat(top.dir.get(), name, 0) != 0) {
                    int err = errno;
                    print_error("Unable to remove file %s: %s\n", shownName(stderr, name).c_str(),
                                std::strerror(err));
                }
                continue;
            }
            Fd sub(::openat(top.dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() < 0) {
                int err = errno;
                print_error("Unable to change to directory %s: %s\n",
                            shownName(stderr, name).c_str(), std::strerror(err));
                if (::unlinkat(top.dir.get(), name, AT_REMOVEDIR) != 0) {
                    int err2 = errno;
                    print_error("Unable to remove directory %s: %s\n",
                                shownName(stderr, name).c_str(), std::strerror(err2));
                }
                continue;
            }
            if (levels.size() > kHeldLevels) top.dir.reset();
            std::string subname = e.name;
            enter(std::move(sub), std::move(subname));
            continue;
        }
        // Everything inside top is gone: its own name goes from its parent.
        Level done = std::move(top);
        levels.pop_back();
        if (levels.empty()) break;
        Level& parent = levels.back();
        if (parent.dir.get() < 0) {
            parent.dir.reset(
                ::openat(done.dir.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st;
            if (parent.dir.get() < 0 || ::fstat(parent.dir.get(), &st) != 0 ||
                st.st_dev != parent.dev || st.st_ino != parent.ino) {
                // Moved away meanwhile: its ".." is no longer in the tree.
                print_error("Directory %s changed during the removal\n",
                            shownName(stderr, done.name).c_str());
                return;
            }
        }
        done.dir.reset();
        if (::unlinkat(parent.dir.get(), done.name.c_str(), AT_REMOVEDIR) != 0) {
            int err = errno;
            print_error("Unable to remove directory %s: %s\n", shownName(stderr, done.name).c_str(),
                        std::strerror(err));
        }
    }
}

// A directory held open from its path, every component opened
// without following a link, with its parent and its name there.
struct HeldDir {
    Fd dir;
    Fd parent;
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Opens path component by component (a relative one from the working
// directory); false (errno set) when a component is missing, not a
// directory or a link, or when there is no component at all ("/").
bool holdDir(const char* path, HeldDir& held) {
    Fd cur(::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (cur.get() < 0) return false;
    Fd parent;
    std::string name;
    for (const char* p = path; *p;) {
        while (*p == '/') ++p;
        const char* end = std::strchr(p, '/');
        if (!end) end = p + std::strlen(p);
        if (end == p) break;
        name.assign(p, end);
        Fd next(::openat(cur.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return false;
        parent = std::move(cur);
        cur = std::move(next);
        p = end;
    }
    if (parent.get() < 0) {
        errno = EBUSY;
        return false;
    }
    struct stat st;
    if (::fstat(cur.get(), &st) != 0) return false;
    held.dir = std::move(cur);
    held.parent = std::move(parent);
    held.name = name;
    held.dev = st.st_dev;
    held.ino = st.st_ino;
    return true;
}

// True when path leads, without a link, to the very directory held.
bool stillThere(const char* path, const HeldDir& held) {
    HeldDir now;
    return holdDir(path, now) && now.dev == held.dev && now.ino == held.ino;
}

// The recursive removal of path (canonical where it could be entered): the directory is held
// open before the question and everything is removed through it after the
// answer, so a component swapped for a link meanwhile leads nowhere. 0 when
// the directory is gone.
int removeHeldTree(const char* path, int assume_yes) {
    HeldDir held;
    if (!holdDir(hostPath(path), held)) {
        int err = errno;
        print_error("Unable to change to directory %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
        return -1;
    }
    if (!assume_yes && askRemoval(path) == Answer::No) return -1;
    if (!stillThere(hostPath(path), held)) {
        print_error("Nothing removed: %s is no longer the directory that was shown\n",
                    shownName(stderr, path).c_str());
        return -1;
    }
    rmTreeAt(held.dir.release(), path);
    // The name in the parent held open, and only while it still is the
    // directory emptied.
    struct stat st;
    if (::fstatat(held.parent.get(), held.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_dev != held.dev || st.st_ino != held.ino) {
        print_error("Nothing more removed: %s is no longer the directory that was shown\n",
                    shownName(stderr, path).c_str());
        return -1;
    }
    if (::unlinkat(held.parent.get(), held.name.c_str(), AT_REMOVEDIR) != 0) {
        int err = errno;
        print_error("Unable to remove directory %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
        return -1;
    }
    return 0;
}

// The lines of a whole text file, read as they are, so that a rewrite that
// drops some keeps the others byte for byte.
struct RawLines {
    std::string mark;               // a UTF-8 byte-order mark at the start, kept
    std::vector<std::string> lines; // each with its LF, when it had one
    bool utf16 = false;
};

enum class Read { Done, Missing, Failed };

// Reads the whole file; a file that cannot be read is reported, a missing
// one is not.
Read readRawLines(const char* path, RawLines& out) {
    std::FILE* f = tov_fopen(path, "rb", /*quiet=*/1);
    if (!f) {
        int err = errno;
        if (err == ENOENT) return Read::Missing;
        print_error("Unable to read file %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
        return Read::Failed;
    }
    std::string content;
    char block[1 << 14];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) content.append(block, n);
    bool failed = std::ferror(f) != 0;
    tov_fclose(f, path, "r");
    if (failed) {
        tov_read_error(path);
        return Read::Failed;
    }
    std::size_t at = 0;
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        out.mark = content.substr(0, 3);
        at = 3;
    } else if (content.compare(0, 2, "\xFF\xFE") == 0 || content.compare(0, 2, "\xFE\xFF") == 0) {
        out.utf16 = true;
        return Read::Done;
    }
    while (at < content.size()) {
        std::size_t lf = content.find('\n', at);
        std::size_t end = lf == std::string::npos ? content.size() : lf + 1;
        out.lines.push_back(content.substr(at, end - at));
        at = end;
    }
    return Read::Done;
}

// A line's text as the readers see it: without its LF and without any CR.
std::string lineText(const std::string& line) {
    std::string text;
    for (char c : line)
        if (c != '\n' && c != '\r') text += c;
    return text;
}

// Writes the mark and the lines kept as the file's new content. 0 or -1
// (reported).
int rewriteLines(FileUpdate& update, const char* path, const RawLines& raw,
                 const std::vector<bool>& keep) {
    std::FILE* f = update.begin();
    if (!f) return -1;
    bool ok = std::fwrite(raw.mark.data(), 1, raw.mark.size(), f) == raw.mark.size();
    for (std::size_t i = 0; ok && i < raw.lines.size(); ++i)
        if (keep[i])
            ok = std::fwrite(raw.lines[i].data(), 1, raw.lines[i].size(), f) == raw.lines[i].size();
    if (!ok) {
        // The old file stays as it was.
        int err = errno;
        print_error("Unable to write file %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
        return -1;
    }
    return update.commit();
}

} // namespace

int makeDir(pathbuf& path, const char* treefile, const int* use_HOME) {
    tov_fixpath(path);
    changeDisk(path, nullptr, nullptr, use_HOME);
    if (tov_mkdir(path.c_str(), 0777, 0) != 0) return -1;
    SavedCwd saved;
    int result = -1;
    if (tov_chdir(path.c_str(), 0) == 0) result = addCurPathToFile(treefile, use_HOME, 0);
    saved.restore();
    return result;
}

int deleteDir(pathbuf& path, const char* treefile, RemoveMode mode, const int* use_HOME,
              int assume_yes) {
    const bool recursive = mode == RemoveMode::recursive;
    tov_fixpath(path);
    struct stat st;
    if (::lstat(hostPath(path.c_str()), &st) != 0) {
        int err = errno;
        print_error("%s: %s\n", shownName(stderr, path.view()).c_str(), std::strerror(err));
        return -1;
    }
    if (S_ISLNK(st.st_mode)) return deleteLink(path, treefile);
    changeDisk(path, nullptr, nullptr, use_HOME);
    if (!tov_isdir(path.c_str(), 0)) {
        print_msg("%s is not a directory.\n", shownName(stdout, path.view()).c_str());
        return -1;
    }
    SavedCwd saved;
    if (tov_chdir(path.c_str(), 0) == 0) {
        pathbuf cwd;
        if (getCurPath(cwd.data(), pathbuf::capacity, homeSetting(use_HOME) == 1 ? 1 : 0))
            path.assign(cwd.c_str());
        saved.restore();
    }
    if (recursive) {
        saved.restore();
        if (removeHeldTree(path.c_str(), assume_yes) != 0) return -1;
    } else if (tov_rmdir(path.c_str(), 0) != 0) {
        return -1;
    }
    print_msg("Removed directory %s\n", shownName(stdout, path.view()).c_str());
    return cleanTreeFile(treefile, path.c_str());
}

int deleteLink(pathbuf& path, const char* treefile) {
    struct stat st;
    if (::stat(hostPath(path.c_str()), &st) != 0) {
        int err = errno;
        print_error("%s: %s\n", shownName(stderr, path.view()).c_str(), std::strerror(err));
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        print_msg("%s is a symbolic link to a file.\n", shownName(stdout, path.view()).c_str());
        return -1;
    }
    std::string name;
    const char* slash = std::strrchr(path.c_str(), '/');
    if (slash) {
        std::string parent(path.c_str(), static_cast<std::size_t>(slash - path.c_str()));
        if (parent.empty() || parent.back() == ':') parent += '/';
        // Without the link's own directory the name could remove another
        // file of the same name where we are.
        if (tov_chdir(parent.c_str(), 0) != 0) return -1;
        name = slash + 1;
    } else {
        name = path.c_str();
    }
    pathbuf cwd;
    if (!tov_getcwd(cwd.data(), pathbuf::capacity)) return -1;
    path.assign(cwd.c_str()).append('/').append(name);
    tov_fixstored(path);
    if (tov_unlink(name.c_str()) != 0) {
        int err = errno;
        print_error("Unable to remove symbolic link %s: %s\n",
                    shownName(stderr, path.view()).c_str(), std::strerror(err));
        return -1;
    }
    print_msg("Removed symbolic link %s\n", shownName(stdout, path.view()).c_str());
    return cleanTreeFile(treefile, path.c_str());
}

void rmTree(const char* dir) {
    if (!dir) return;
    int fd = ::open(hostPath(dir), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        print_error("Unable to change to directory %s: %s\n", shownName(stderr, dir).c_str(),
                    std::strerror(err));
        return;
    }
    rmTreeAt(fd, dir);
}

int list_alias_file(const char* aliasfile) {
    namesetPtr list = namesetNew();
    bool read = readAliasFile(aliasfile, [&](const AliasLine& line) {
        addToNamesetArray(textNew(line.line), list.get());
    });
    sort_list(list.get());
    for (unsigned long i = 0; i < getSizeOfNamesetArray(list.get()); ++i) {
        const char* entry = elementAtNamesetArray(i, list.get());
        AliasLine line;
        if (entry && splitAliasLine(entry, line))
            tov_printf("%s\t%s\n", shownName(stdout, line.name).c_str(),
                       shownName(stdout, line.directory).c_str());
    }
    freeNameset(list, 1);
    // A missing file holds no aliases; one that could not be read failed.
    return read || ::access(aliasfile, F_OK) != 0 ? 0 : -1;
}

int removeAlias(const char* aliasfile, const char* name) {
    std::string wanted = shownName(stderr, name);
    // Read and rewritten under the file's lock: lines that other runs add
    // meanwhile stay.
    FileUpdate update(aliasfile, /*create=*/false, /*quiet=*/0);
    RawLines raw;
    if (update.exists() && readRawLines(aliasfile, raw) == Read::Failed) return -1;
    if (raw.utf16) {
        print_error("%s", "Alias file in UTF-16 format is not supported.\n");
        return -1;
    }
    std::vector<bool> keep(raw.lines.size(), true);
    std::vector<std::string> removed;
    for (std::size_t i = 0; i < raw.lines.size(); ++i) {
        std::string text = lineText(raw.lines[i]);
        AliasLine alias;
        if (splitAliasLine(text.c_str(), alias) && alias.name == name) {
            keep[i] = false;
            removed.push_back(alias.directory);
        }
    }
    if (removed.empty()) {
        print_error("No alias %s in aliasfile %s\n", wanted.c_str(),
                    shownName(stderr, aliasfile).c_str());
        return -1;
    }
    if (rewriteLines(update, aliasfile, raw, keep) != 0) return -1;
    std::string shown = shownName(stdout, name);
    for (const std::string& directory : removed) {
        print_msg("%s", "");
        tov_printf("%s %s removed from aliasfile %s\n", shown.c_str(),
                   shownName(stdout, directory).c_str(), shownName(stdout, aliasfile).c_str());
    }
    return 0;
}

int unbanCurrentDir(const char* banfile, int use_HOME) {
    pathbuf cwd;
    if (!getCurPath(cwd.data(), pathbuf::capacity, use_HOME)) return -1;
    const std::string literal = literalPattern(cwd.view());
    FileUpdate update(banfile, /*create=*/false, /*quiet=*/0);
    RawLines raw;
    if (update.exists() && readRawLines(banfile, raw) == Read::Failed) return -1;
    std::vector<bool> keep(raw.lines.size(), true);
    namesetPtr others = namesetNew();
    unsigned removed = 0;
    for (std::size_t i = 0; i < raw.lines.size(); ++i) {
        pathbuf line(lineText(raw.lines[i]));
        if (line.empty()) continue;
        // A ban line is read as a stored path, as the search reads it; -b
        // writes the name's wildcard characters literally.
        tov_fixstored(line);
        if (line.view() == cwd.view() || line.view() == literal) {
            keep[i] = false;
            ++removed;
        } else {
            addToNamesetArray(textNew(line.c_str()), others.get());
        }
    }
    std::string shown = shownName(stdout, cwd.view());
    int still = pathInNameset(cwd.c_str(), others.get());
    if (removed == 0) {
        // A parent's ban or a pattern hides the directory all the same.
        if (still >= 0)
            print_error("%s is banned by %s in %s, not by a line of its own\n",
                        shownName(stderr, cwd.view()).c_str(),
                        shownName(stderr, elementAtNamesetArray(static_cast<unsigned long>(still),
                                                                others.get()))
                            .c_str(),
                        shownName(stderr, banfile).c_str());
        else
            print_error("%s is not banned in %s\n", shownName(stderr, cwd.view()).c_str(),
                        shownName(stderr, banfile).c_str());
        return -1;
    }
    if (rewriteLines(update, banfile, raw, keep) != 0) return -1;
    print_msg("%s removed from file %s\n", shown.c_str(), shownName(stdout, banfile).c_str());
    if (still >= 0)
        print_msg("%s is still banned by %s\n", shown.c_str(),
                  shownName(stdout,
                            elementAtNamesetArray(static_cast<unsigned long>(still), others.get()))
                      .c_str());
    return 0;
}
