#include "treedata/maint.h"

#include "common/Error.h"
#include "common/nameset.h"
#include "common/tovdir.h"
#include "common/visible.h"
#include "common/wfixpath.h"
#include "display/display.h"
#include "matching/aliasfile.h"
#include "matching/fileio.h"
#include "treedata/finddirs.h"
#include "treedata/internal.h"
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

// Removes everything inside the directory open at fd (taken over), relative
// to descriptors only, so a directory swapped for a link meanwhile is never
// followed out of the tree.
void rmTreeAt(int fd, const char* dirname) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    // The names are taken first: removing entries while listing may make
    // some file systems skip others.
    std::vector<Entry> entries;
    while (struct dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        bool isdir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            isdir = S_ISDIR(st.st_mode);
        }
        entries.push_back({name, isdir});
    }
    int dfd = ::dirfd(d);
    for (const Entry& e : entries) {
        const char* name = e.name.c_str();
        if (e.dir) {
            int sub = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                int err = errno;
                print_error("Unable to change to directory %s: %s\n",
                            shownName(stderr, name).c_str(), std::strerror(err));
            } else {
                rmTreeAt(sub, name);
            }
            if (::unlinkat(dfd, name, AT_REMOVEDIR) != 0) {
                int err = errno;
                print_error("Unable to remove directory %s: %s\n", shownName(stderr, name).c_str(),
                            std::strerror(err));
            }
        } else if (::unlinkat(dfd, name, 0) != 0) {
            int err = errno;
            print_error("Unable to remove file %s: %s\n", shownName(stderr, name).c_str(),
                        std::strerror(err));
        }
    }
    if (::closedir(d) != 0) {
        int err = errno;
        print_error("Unable to close directory %s: %s\n", shownName(stderr, dirname).c_str(),
                    std::strerror(err));
    }
}

} // namespace

void makeDir(pathbuf& path, const char* treefile, const int* use_HOME) {
    tov_fixpath(path);
    changeDisk(path.data(), nullptr, nullptr, use_HOME);
    if (tov_mkdir(hostPath(path.c_str()), 0777, 0) != 0) return;
    SavedCwd saved;
    if (tov_chdir(hostPath(path.c_str()), 0) == 0) addCurPathToFile(treefile, use_HOME, 0);
    saved.restore();
}

void makeDir(char* path, const char* treefile, int use_HOME) {
    if (!path) return;
    pathbuf p(path);
    makeDir(p, treefile, &use_HOME);
    tov_strncpy(path, p.c_str(), TOV_MAXPATH);
}

void deleteDir(pathbuf& path, const char* treefile, int recursive, const int* use_HOME,
               int assume_yes) {
    tov_fixpath(path);
    struct stat st;
    if (::lstat(hostPath(path.c_str()), &st) != 0) {
        int err = errno;
        print_error("%s: %s\n", shownName(stderr, path.view()).c_str(), std::strerror(err));
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        deleteLink(path, treefile);
        return;
    }
    changeDisk(path.data(), nullptr, nullptr, use_HOME);
    if (!tov_isdir(hostPath(path.c_str()), 0)) {
        print_msg("%s is not a directory.\n", shownName(stdout, path.view()).c_str());
        return;
    }
    SavedCwd saved;
    if (tov_chdir(hostPath(path.c_str()), 0) == 0) {
        pathbuf cwd;
        if (getCurPath(cwd.data(), pathbuf::capacity, homeSetting(use_HOME) == 1 ? 1 : 0))
            path.assign(cwd.c_str());
        saved.restore();
    }
    if (recursive) {
        if (!assume_yes && askRemoval(path.c_str()) == Answer::No) return;
        saved.restore();
        rmTree(path.c_str());
        saved.restore();
    }
    if (tov_rmdir(hostPath(path.c_str()), 0) != 0) return;
    print_msg("Removed directory %s\n", shownName(stdout, path.view()).c_str());
    cleanTreeFile(treefile, path.c_str());
}

void deleteDir(char* path, const char* treefile, int recursive, int use_HOME, int assume_yes) {
    if (!path) return;
    pathbuf p(path);
    deleteDir(p, treefile, recursive, &use_HOME, assume_yes);
    tov_strncpy(path, p.c_str(), TOV_MAXPATH);
}

void deleteLink(pathbuf& path, const char* treefile) {
    struct stat st;
    if (::stat(hostPath(path.c_str()), &st) != 0) {
        int err = errno;
        print_error("%s: %s\n", shownName(stderr, path.view()).c_str(), std::strerror(err));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        print_msg("%s is a symbolic link to a file.\n", shownName(stdout, path.view()).c_str());
        return;
    }
    std::string name;
    const char* slash = std::strrchr(path.c_str(), '/');
    if (slash) {
        std::string parent(path.c_str(), static_cast<std::size_t>(slash - path.c_str()));
        if (parent.empty() || parent.back() == ':') parent += '/';
        // Without the link's own directory the name could remove another
        // file of the same name where we are.
        if (tov_chdir(hostPath(parent.c_str()), 0) != 0) return;
        name = slash + 1;
    } else {
        name = path.c_str();
    }
    pathbuf cwd;
    if (!tov_getcwd(cwd.data(), pathbuf::capacity)) return;
    path.assign(cwd.c_str()).append('/').append(name);
    tov_fixstored(path);
    if (tov_unlink(name.c_str()) != 0) {
        int err = errno;
        print_error("Unable to remove symbolic link %s: %s\n",
                    shownName(stderr, path.view()).c_str(), std::strerror(err));
        return;
    }
    print_msg("Removed symbolic link %s\n", shownName(stdout, path.view()).c_str());
    cleanTreeFile(treefile, path.c_str());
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

void list_alias_file(const char* aliasfile) {
    namesetPtr list = namesetNew();
    readAliasFile(aliasfile, [&](const AliasLine& line) {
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
}
