#include "treedata/treefile.h"

#include "common/Error.h"
#include "common/platform.h"
#include "common/tovdir.h"
#include "common/visible.h"
#include "common/wfixpath.h"
#include "matching/fileio.h"
#include "matching/match.h"
#include "treedata/finddirs.h"
#include "treedata/internal.h"
#include "treedata/replace.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// 1 when entry names dir or lies below it. Directories whose names differ
// only in letter case are different directories here: the comparison is
// exact.
bool coveredBy(const char* entry, const std::string& dir) {
    std::size_t n = dir.size();
    std::size_t len = std::strlen(entry);
    if (len < n || std::memcmp(entry, dir.c_str(), n) != 0) return false;
    return len == n || entry[n] == '/';
}

// Reads the whole file into list: the mark kind, or -1 when it cannot be
// opened. complete becomes false when reading stopped on an error (the list
// then holds only part of the file).
int readWhole(const char* file, nameset* list, int quiet, bool* complete) {
    TreeFileReader reader;
    int bom = 0;
    if (!reader.open(file, quiet, &bom)) return -1;
    char* line = nullptr;
    pathbuf fixed;
    for (int n; (n = reader.next(&line)) >= 0;) {
        if (n == 0) continue;
        // Normalising may lengthen a line ("x:" -> "x:/"): not in the
        // reader's block.
        fixed.assign(std::string_view(line, static_cast<std::size_t>(n)));
        tov_fixstored(fixed);
        addToNamesetArray(textNew(fixed.c_str()), list);
    }
    if (complete) *complete = !reader.error();
    reader.close();
    return bom;
}

// Appends lines to file, all of them or none, and names each one added.
// 0, or -1 (reported).
int appendLines(const char* file, const std::vector<std::string>& lines) {
    Append out = openAppend(file, /*quiet=*/0);
    if (!out.stream) return -1;
    int err = 0;
    for (const std::string& line : lines) {
        if (tov_fprintf(out.stream, "%s\n", line.c_str()) < 0) {
            err = errno ? errno : EIO;
            break;
        }
    }
    // A full disk leaves the file as it was.
    if (finishAppend(out, file, err) != 0) return -1;
    for (const std::string& line : lines)
        print_msg("%s added to file %s\n", shownName(stdout, line).c_str(),
                  shownName(stdout, file).c_str());
    return 0;
}

} // namespace

int read_treefile(const char* file, nameset* list, int quiet) {
    return readWhole(file, list, quiet, nullptr);
}

namespace {

// Every entry of list, one per line; false when a write failed.
bool writeEntries(std::FILE* out, const nameset* list) {
    unsigned long n = getSizeOfNamesetArray(list);
    for (unsigned long i = 0; i < n; ++i) {
        const char* entry = elementAtNamesetArray(i, list);
        if (entry && tov_fprintf(out, "%s\n", entry) < 0) return false;
    }
    return true;
}

} // namespace

int writeList(const char* path, const nameset* list) {
    auto out = openReplacement(path, /*quiet=*/0);
    if (!out) return -1;
    // After a failed write the old file stays as it was.
    if (!writeEntries(out->stream(), list)) return -1;
    return commitReplacement(*out, path);
}

void rmDirFromList(const char* dir, nameset* list) {
    if (!dir || !list) return;
    pathbuf fixed(dir);
    tov_fixstored(fixed);
    // The directory is taken literally: "[old]" must not also drop "/o".
    std::string base(fixed.view());
    for (unsigned long i = 0; i < getSizeOfNamesetArray(list);) {
        const char* entry = elementAtNamesetArray(i, list);
        if (entry && coveredBy(entry, base))
            removeElementAtNamesetArray(i, list, /*free_text=*/1);
        else
            ++i;
    }
}

int pathIsGone(const char* dir) {
    if (!dir) return 0;
    struct stat st;
    if (::stat(hostPath(dir), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : 1;
    return errno == ENOENT || errno == ENOTDIR ? 1 : 0;
}

int cleanTreeFile(const char* treefile, const char* dir) {
    // A directory that is only out of reach for now (no permission, an I/O
    // error, a network file system that timed out) keeps its lines.
    if (!pathIsGone(dir)) return 0;
    // Read and written under the file's lock: what other runs add or remove
    // meanwhile stays.
    FileUpdate update(treefile, /*create=*/false, /*quiet=*/0);
    namesetPtr list = namesetNew();
    // A file read only in part is left alone: writing the part back would
    // lose the rest.
    bool complete = false;
    int result = -1;
    if (readWhole(treefile, list.get(), /*quiet=*/0, &complete) != -1 && complete) {
        unsigned long before = getSizeOfNamesetArray(list.get());
        rmDirFromList(dir, list.get());
        // Nothing to remove: the file stays as it is.
        result = 0;
        if (getSizeOfNamesetArray(list.get()) != before && update.exists()) {
            std::FILE* out = update.begin();
            result = out && writeEntries(out, list.get()) && update.commit() == 0 ? 0 : -1;
        }
    }
    freeNameset(list, 1);
    return result;
}

int addCurPathToFile(const char* treefile, const int* use_HOME, int parents) {
    pathbuf path;
    if (!getCurPath(path.data(), pathbuf::capacity, use_HOME)) return -1;
    // The path, and with parents each parent that still holds a '/': for
    // "/home/me/src" also "/home/me" and "/home", never "/" or "c:".
    std::vector<std::string> added{std::string(path.view())};
    if (parents) {
        std::string p(path.view());
        for (std::size_t slash = p.rfind('/'); slash != std::string::npos; slash = p.rfind('/')) {
            p.erase(slash);
            if (p.find('/') == std::string::npos) break;
            added.push_back(p);
        }
    }
    if (!fitsOnALine(path.view(), treefile)) return -1;
    return appendLines(treefile, added);
}

int addCurPathAsBan(const char* banfile, const int* use_HOME) {
    pathbuf path;
    if (!getCurPath(path.data(), pathbuf::capacity, use_HOME)) return -1;
    if (!fitsOnALine(path.view(), banfile)) return -1;
    // Ban lines are patterns: the name's own wildcard characters must not
    // reach its siblings.
    std::string line = literalPattern(path.view());
    if (line.size() >= TOV_MAXPATH) {
        print_error("Not written to %s, the line would be too long: %s\n", banfile,
                    visibleName(path.view()).c_str());
        return -1;
    }
    return appendLines(banfile, {line});
}

bool fitsOnALine(std::string_view text, const char* file) {
    if (text.find_first_of("\r\n") == std::string_view::npos) return true;
    print_error("Not written to %s, a line break cannot be part of a line: %s\n",
                shownName(stderr, file).c_str(), visibleName(text).c_str());
    return false;
}

char* getCurPath(char* buffer, std::size_t size, const int* use_HOME) {
    if (!buffer || size == 0) return nullptr;
    if (!tov_getcwd(buffer, size)) return nullptr;
    tov_fixstored(buffer, size);
    rmDriveLetter(buffer, use_HOME);
    return buffer;
}

void rmDriveLetter(char* path, const int* use_HOME) {
    if (!path || homeSetting(use_HOME) != 0) return;
    char* slash = std::strchr(path, '/');
    if (slash && slash != path) std::memmove(path, slash, std::strlen(slash) + 1);
}

void cleanPath(char* path, std::size_t length, std::size_t minimum) {
    if (!path || length <= minimum || length == 0) return;
    if (path[length - 1] == '/' && !(length >= 2 && path[length - 2] == ':'))
        path[length - 1] = '\0';
}
