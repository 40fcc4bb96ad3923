#include "driver/tov.h"

#include "common/Error.h"
#include "common/atomicfile.h"
#include "common/wfixpath.h"
#include "driver/goscript.h"
#include "driver/ranking.h"
#include "driver/run.h"
#include "stack/stack.h"
#include "treedata/finddirs.h"
#include "treedata/treefile.h"

#include <clocale>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// HOME and TOVHOME leave 20 characters of a path buffer for the file names
// the tool appends.
constexpr std::size_t kMaxHomeLength = TOV_MAXPATH - 20;
constexpr std::size_t kMaxUsersHomeLength = TOV_MAXPATH;
// A ';' list word that, wrapped in "*...*", still fits a path buffer.
constexpr std::size_t kMaxListWord = TOV_MAXPATH - 3;

void tooLong(const char* name) {
    print_error("Value of environment variable %s is too long.\n", name);
}

// Calls add for every non-empty word of the ';'-separated list that fits.
template <typename Add> void forEachListWord(const char* list, Add add) {
    if (!list) return;
    std::string_view rest(list);
    while (!rest.empty()) {
        std::size_t semi = rest.find(';');
        std::string_view word = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        if (!word.empty() && word.size() <= kMaxListWord) add(word);
    }
}

void appendPath(nameset* set, pathbuf& p) {
    tov_fixpath(p);
    addToNamesetArray(textNew(p.c_str()), set);
}

} // namespace

void addListToNameset(nameset* set, const char* list) {
    forEachListWord(list, [set](std::string_view word) {
        pathbuf p(word);
        appendPath(set, p);
    });
}

void addListToNamesetFilter(nameset* set, const char* list) {
    forEachListWord(list, [set](std::string_view word) {
        pathbuf p("*");
        p.append(word).append('*');
        appendPath(set, p);
    });
}

void reportNoStartDirectory(const TovRun& run) {
    print_error("Unable to get current working directory: %s\n",
                std::strerror(run.start_cwd_error));
}

int tov_exit(TovRun& run) {
    freeNameset(run.filter_list, 1);
    freeNameset(run.scan_dirs, 1);
    freeNameset(run.perfect_list, 1);
    freeNameset(run.wild_list, 1);
    freeNameset(run.extra_files, 1);
    freeNameset(run.banned_list, 1);
    freeNameset(run.relative_files, 1);
    freeTovStack(run.dir_stack, 1);
    freeNameset(run.exclude_list, 1);
    return 0;
}

namespace {

// A path that names a place relative to the working directory: not absolute,
// no drive, and not a pattern that begins with a wildcard ("*/node_modules"
// matches full paths as it is).
bool isRelativePath(const char* text) {
    return text[0] != '/' && text[0] != '*' && text[0] != '?' && text[0] != '[' &&
           !(std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':');
}

// Drops each ".." component together with the component before it.
std::string withoutDotDot(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(at, slash - at);
        if (part == "..") {
            if (parts.size() > 1) parts.pop_back();
        } else if (!part.empty() || parts.empty()) {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out.append(parts[i]);
    }
    return out.empty() || out == parts.front() ? out + "/" : out;
}

} // namespace

bool addExclusion(TovRun& run, const char* text) {
    if (!text || !*text) return true;
    if (isNameExclusion(text) || !isRelativePath(text)) {
        addToNamesetArray(textNew(text), run.exclude_list.get());
        return true;
    }
    std::string absolute = absoluteAgainst(run.start_cwd, text);
    if (absolute.empty()) {
        reportNoStartDirectory(run);
        return false;
    }
    pathbuf fixed;
    if (!fixedPathFits(absolute.c_str(), fixed)) {
        reportPathTooLong(absolute.c_str());
        return false;
    }
    std::string resolved = withoutDotDot(fixed.view());
    addToNamesetArray(textNew(resolved.c_str()), run.exclude_list.get());
    return true;
}

bool addExclusionFile(TovRun& run, const char* file, int quiet) {
    namesetPtr lines = namesetNew();
    bool ok = read_treefile(file, lines.get(), quiet) >= 0;
    for (unsigned long i = 0, n = getSizeOfNamesetArray(lines.get()); i < n; ++i)
        if (!addExclusion(run, elementAtNamesetArray(i, lines.get()))) ok = false;
    freeNameset(lines, 1);
    return ok;
}

int endWithoutDestination(TovRun& run, int status) {
    empty_tovgo(run.go_file.c_str(), run.settings.use_GoScript, run.settings.verbose);
    tov_exit(run);
    return status;
}

bool startUp(TovRun& run) {
    // The locale of the environment, for the categories the tool uses: the
    // character classes and case mapping (matching, the terminal) and the
    // language of the system's error texts. Loading the others would only
    // cost every run its start-up time.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");

    if (char* cwd = ::getcwd(nullptr, 0)) {
        run.start_cwd = cwd;
        std::free(cwd);
    } else {
        run.start_cwd_error = errno;
    }

    const char* home = std::getenv("HOME");
    if (home && std::strlen(home) > kMaxHomeLength) {
        tooLong("HOME");
        return false;
    }
    run.home_dir.assign(home ? home : "/");

    const char* tovhome = std::getenv("TOVHOME");
    const char* root = tovhome ? tovhome : home;
    const char* stackenv = std::getenv("TOVSTACKFILE");
    if (root) {
        if (std::strlen(root) > kMaxHomeLength) {
            tooLong("HOME or TOVHOME");
            return false;
        }
        run.settings.use_HOME = 1;
        run.rootdir.assign(root);
        tov_fixpath(run.rootdir);
        // A relative directory is taken against the directory the run
        // started in: the files are written after the run has entered its
        // destination or a scanned tree.
        std::string absolute = absoluteAgainst(run.start_cwd, run.rootdir.c_str());
        if (absolute.empty()) {
            reportNoStartDirectory(run);
            return false;
        }
        if (absolute.size() > kMaxHomeLength) {
            tooLong("HOME or TOVHOME");
            return false;
        }
        run.rootdir.assign(absolute);
        tov_fixpath(run.rootdir);
        // A root of "/" gives "//treedata.tov", which names the same file.
        run.treefile.assign(run.rootdir.view()).append("/treedata.tov");
        run.extratreefile.assign(run.rootdir.view()).append("/extra.tov");
        run.go_file.assign(run.rootdir.view()).append("/tov.go");
        run.banfile.assign(run.rootdir.view()).append("/ban.tov");
        run.excludefile.assign(run.rootdir.view()).append("/exclude.tov");
        run.aliasfile.assign(run.rootdir.view()).append("/alias.tov");
        run.visitsfile.assign(run.rootdir.view()).append("/visits.tov");
        run.stackfile =
            stackenv ? std::string(stackenv) : std::string(run.rootdir.view()) + "/stack.tov";
    } else {
        run.stackfile = stackenv ? stackenv : "c:/stack.tov";
        run.rootdir.assign("/");
        run.treefile.assign("/treedata.tov");
        run.extratreefile.assign("/extra.tov");
        run.banfile.assign("/ban.tov");
        run.excludefile.assign("/exclude.tov");
        run.aliasfile.assign("/alias.tov");
        run.visitsfile.assign("/visits.tov");
        run.go_file.assign("c:/tov.go");
    }
    if (stackenv && *stackenv) {
        std::string absolute = absoluteAgainst(run.start_cwd, stackenv);
        if (absolute.empty()) {
            reportNoStartDirectory(run);
            return false;
        }
        run.stackfile = absolute;
    }

    create_dir_for_file(run.treefile.c_str());
    if (root) warnIfShared(run.rootdir.c_str());

    run.search_dir.clear();
    run.perfect_list = namesetNew();
    run.wild_list = namesetNew();
    run.extra_files = namesetNew();
    run.relative_files = namesetNew();
    run.banned_list = namesetNew();
    run.exclude_list = namesetNew();
    run.filter_list = namesetNew();
    run.scan_dirs = namesetNew();
    run.dir_stack = TovStackNew(10);

    read_treefile(run.banfile.c_str(), run.banned_list.get(), /*quiet=*/1);

    addListToNameset(run.scan_dirs.get(), std::getenv("TOVSCAN"));
    // The exclusions that last, then those of the environment; missing is normal.
    addExclusionFile(run, run.excludefile.c_str(), /*quiet=*/1);
    {
        namesetPtr words = namesetNew();
        addListToNameset(words.get(), std::getenv("TOVEXCLUDE"));
        for (unsigned long i = 0, n = getSizeOfNamesetArray(words.get()); i < n; ++i)
            addExclusion(run, elementAtNamesetArray(i, words.get()));
        freeNameset(words, 1);
    }
    addListToNameset(run.banned_list.get(), std::getenv("TOVBAN"));
    addListToNamesetFilter(run.filter_list.get(), std::getenv("TOVFILTER"));

    const char* users = std::getenv("TOVUSERSHOME");
    if (users && std::strlen(users) > kMaxUsersHomeLength) {
        tooLong("TOVUSERSHOME");
        return false;
    }
    run.users_home.assign(users ? users : "//users");
    if (users) tov_fixpath(run.users_home);
    run.settings.rank_mode = rankModeFromEnv(std::getenv("TOVRANK"));
    return true;
}

namespace {

// glibc raises its threshold for serving big blocks from the system as soon
// as one such block is freed, and from then on a growing list's storage comes
// from the heap. Freeing a big heap block makes the allocator first merge
// every small free block it holds: at the end of a run with a million
// matches, that alone cost more than releasing the texts. With the threshold
// fixed at its initial value big blocks always come from, and go straight
// back to, the system.
void tuneAllocator() {
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace

int tov_main(int argc, char** argv) {
    tuneAllocator();
    try {
        TovRun run;
        if (!startUp(run)) return 1;
        if (argc <= 1) {
            stack_read(run.dir_stack.get(), run.stackfile.c_str());
            run.settings.stack_is_read = 1;
            return closingStep(run);
        }
        int status = readCommandLine(run, argc, argv);
        if (status >= 0) return status;
        return closingStep(run);
    } catch (const std::bad_alloc&) {
        malloc_error("tov");
    }
}
