// The closing step of a run: where the shell goes, confirmed by entering the
// directory, recorded on the stack and handed over through the go-script.
#include "common/Error.h"
#include "common/platform.h"
#include "common/tovdir.h"
#include "common/visible.h"
#include "common/wfixpath.h"
#include "display/display.h"
#include "driver/goscript.h"
#include "driver/ranking.h"
#include "driver/run.h"
#include "graphics/browser.h"
#include "graphics/dirnode.h"
#include "graphics/graphics.h"
#include "matching/aliasfile.h"
#include "matching/fileio.h"
#include "matching/scan.h"
#include "stack/stack.h"
#include "treedata/finddirs.h"
#include "treedata/replace.h"
#include "treedata/scanhint.h"
#include "treedata/treefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// A path buffer would have to cut this destination: going there would mean
// going somewhere else.
bool fitsPathBuffer(const char* s) {
    return std::strlen(s) < pathbuf::capacity;
}

void reportTooLong(const char* s) {
    print_error("Path too long, not changing to it: %.64s...\n", s);
}

// 1 when the file opens for reading (a quiet test; the stream is closed again).
bool canRead(const char* path) {
    std::FILE* f = tov_fopen(path, "r", /*quiet=*/1);
    if (!f) return false;
    tov_fclose(f, path, "r");
    return true;
}

// The destination as the go-script names it; empty (reported) when it is not
// absolute: the shell takes a relative path against its own directory, or
// against CDPATH, so only an absolute one names the destination for certain.
std::string goScriptDestination(const pathbuf& best_match) {
    const char* destination = hostPath(best_match.c_str());
    if (destination[0] == '/') return destination;
    print_error("Path is not absolute, not changing to it: %s\n",
                visibleName(best_match.view()).c_str());
    return std::string();
}

// Lines below bulky directories that make a first scan worth a hint: this
// many, or this many and a fifth of the file.
constexpr unsigned long kHintLines = 1000;
constexpr unsigned long kHintShare = 100;
// A name goes into the hint when this many lines lie below it.
constexpr unsigned long kHintPerName = 10;

// After the first scan: when much of the new file lies below build, cache
// and version-control directories, one line on how to leave them out.
// Nothing is excluded.
void hintExclusions(const TovRun& run) {
    unsigned long total = 0;
    std::vector<NameCount> counts =
        linesBelowNames(run.treefile.c_str(), bulkyDirectoryNames(), &total);
    unsigned long below = 0;
    for (const NameCount& c : counts) below += c.below;
    if (below < kHintLines && !(below >= kHintShare && below * 5 >= total)) return;
    std::stable_sort(counts.begin(), counts.end(),
                     [](const NameCount& a, const NameCount& b) { return a.below > b.below; });
    std::string names, words;
    unsigned long named = 0;
    for (const NameCount& c : counts) {
        if (c.below < kHintPerName && !words.empty()) break;
        names += (names.empty() ? "" : ", ") + c.name;
        words += (words.empty() ? "" : " ") + c.name;
        named += c.below;
    }
    // The file as the user would type it: under the home directory with "~".
    std::string file(run.excludefile.view());
    std::string home(run.home_dir.view());
    std::string shown;
    if (home.size() > 1 && file.compare(0, home.size() + 1, home + "/") == 0) {
        std::string rest = file.substr(home.size() + 1);
        quoteString(rest);
        shown = "~/" + rest;
    } else {
        quoteString(file);
        shown = file;
    }
    std::string command = words.find(' ') == std::string::npos
                              ? "echo " + words + " >> " + shown
                              : "printf '%s\\n' " + words + " >> " + shown;
    print_warning("hint: %lu of the %lu directories found lie below %s; to leave them out of "
                  "every scan: %s, then tov -s\n",
                  named, total, names.c_str(), shownName(stderr, command).c_str());
}

int finishWithGoScript(TovRun& run, pathbuf& best_match) {
    std::string quoted = goScriptDestination(best_match);
    if (quoted.empty()) return endWithoutDestination(run, TOV_EXIT_FAILED);
    quoteString(quoted);
    if (run.settings.just_go) tov_printf("%s\n", shownName(stdout, quoted).c_str());
    // The shell goes nowhere when the go-script could not be written.
    int written =
        writeGoFile(run.go_file.c_str(), quoted, run.settings.use_GoScript, run.settings.verbose);
    tov_exit(run);
    return written == 0 ? TOV_EXIT_DONE : TOV_EXIT_FAILED;
}

// After the tool has entered the destination: the canonical directory
// replaces what was found and goes on the stack.
int recordDestination(TovRun& run, pathbuf& best_match, bool show_found) {
    const tov_settings& s = run.settings;
    pathbuf tmp;
    if (tov_getcwd(tmp.data(), pathbuf::capacity)) {
        if (show_found && !s.quiet && !s.just_go)
            tov_printf("-> %s\n", shownName(stdout, best_match.view()).c_str());
        // The system's answer is canonical already. Normalising it would turn a
        // backslash, an ordinary character in names here, into a separator and
        // so name another directory.
        if (std::strchr(tmp.c_str(), '/')) {
            best_match.assign(tmp.view());
            // The stack file holds one path per line: a name with a line feed
            // would break it into two bogus entries, so such a path is not kept.
            if (!std::strchr(tmp.c_str(), '\n')) {
                stack_add(run.dir_stack.get(), tmp.c_str());
                stack_write(run.dir_stack.get(), run.stackfile.c_str());
            }
            noteVisit(run, tmp.c_str());
        }
    }
    return finishWithGoScript(run, best_match);
}

int goToStackDir(TovRun& run) {
    const tov_settings& s = run.settings;
    pathbuf best_match(s.stack_dir.c_str());
    if (!s.quiet && !s.just_go) tov_printf("-> %s\n", shownName(stdout, best_match.view()).c_str());
    changeDisk(best_match, nullptr, nullptr, &s.use_HOME);
    std::string quoted = goScriptDestination(best_match);
    if (quoted.empty()) return endWithoutDestination(run, TOV_EXIT_FAILED);
    if (tov_isdir(best_match.c_str(), 1)) noteVisit(run, best_match.c_str());
    quoteString(quoted);
    if (s.just_go) tov_printf("%s\n", shownName(stdout, quoted).c_str());
    int written = writeGoFile(run.go_file.c_str(), quoted, s.use_GoScript, s.verbose);
    stack_write(run.dir_stack.get(), run.stackfile.c_str());
    tov_exit(run);
    return written == 0 ? TOV_EXIT_DONE : TOV_EXIT_FAILED;
}

int directChange(TovRun& run) {
    const tov_settings& s = run.settings;
    if (s.use_stdout & STDOUT_DUMP) {
        tov_printf("%s\n", shownName(stdout, run.search_dir.view()).c_str());
        return endWithoutDestination(run, TOV_EXIT_DONE);
    }
    if (run.search_dir_cut) {
        reportTooLong(run.search_dir.c_str());
        return endWithoutDestination(run, TOV_EXIT_FAILED);
    }
    pathbuf best_match(run.search_dir.view());
    if (!s.quiet && !s.just_go) tov_printf("-> %s\n", shownName(stdout, best_match.view()).c_str());
    changeDisk(best_match, nullptr, nullptr, &s.use_HOME);
    // What follows works with the directory that is then current, but the
    // destination itself was not reached.
    bool entered = tov_chdir(run.search_dir.c_str(), 0) == 0;
    int status = recordDestination(run, best_match, false);
    return entered ? status : TOV_EXIT_FAILED;
}

int goToDestination(TovRun& run, const char* destination) {
    const tov_settings& s = run.settings;
    if (!fitsPathBuffer(destination)) {
        reportTooLong(destination);
        return endWithoutDestination(run, TOV_EXIT_FAILED);
    }
    pathbuf best_match(destination);
    if (s.use_stdout & STDOUT_DUMP) {
        tov_printf("%s\n", shownName(stdout, best_match.view()).c_str());
        return endWithoutDestination(run, TOV_EXIT_DONE);
    }
    pathbuf tmp(best_match.view());
    changeDisk(tmp, nullptr, nullptr, &s.use_HOME);
    if (tov_chdir(best_match.c_str(), 0) != 0) {
        print_msg("%s", "");
        tov_printf("Cannot change to %s\n", shownName(stdout, best_match.view()).c_str());
        empty_tovgo(run.go_file.c_str(), s.use_GoScript, s.verbose);
        if (!s.keep_paths) {
            cleanTreeFile(run.treefile.c_str(), tmp.c_str());
            forgetStaleVisits(run, tmp.c_str());
        }
        tov_exit(run);
        return TOV_EXIT_FAILED;
    }
    return recordDestination(run, best_match, true);
}

// The selected path of the tree browser, copied: the browser's buffer goes
// with the next call.
int browse(TovRun& run, dirnode* root) {
    tov_settings& s = run.settings;
    char* chosen =
        selectANode(root, s.use_HOME, s.ignore_case, s.graphics_mode, s.ignore_diacritics);
    if (!chosen) return endWithoutDestination(run, TOV_EXIT_FAILED);
    return goToDestination(run, std::string(chosen).c_str());
}

int decide(TovRun& run) {
    tov_settings& s = run.settings;
    for (;;) {
        nameset* list = nullptr;
        int perfect = 1;
        if (!isEmptyNamesetArray(run.perfect_list.get())) {
            list = run.perfect_list.get();
        } else if (!isEmptyNamesetArray(run.wild_list.get())) {
            list = run.wild_list.get();
            perfect = 0;
        }
        if (list) {
            unsigned long size = getSizeOfNamesetArray(list);
            // A dump goes nowhere, also with a single match.
            if (size == 1 && !(s.graphics_mode & GRAPH_DUMP)) {
                const char* only = elementAtNamesetArray(0, list);
                if (!only) return endWithoutDestination(run, TOV_EXIT_FAILED);
                return goToDestination(run, std::string(only).c_str());
            }
            if (s.graphics_mode & GRAPH_ON) {
                dirnodePtr root = createRootNode();
                buildTreeFromNameset(list, root.get());
                setXYTree(root.get(), s.graphics_mode);
                if (s.graphics_mode & GRAPH_DUMP) {
                    dumpTree(root.get(), s.graphics_mode);
                    return endWithoutDestination(run, TOV_EXIT_DONE);
                }
                return browse(run, root.get());
            }
            int i = s.just_go     ? pickDir(list, s.use_HOME)
                    : s.rank_mode ? chooseRanked(run, list, perfect)
                                  : display_list(list, perfect, s.use_numbers, s.use_stdout);
            // The dump printed every match; any other choice outside the list
            // was an abort.
            if (!s.just_go && (s.use_stdout & STDOUT_DUMP))
                return endWithoutDestination(run, TOV_EXIT_DONE);
            if (i < 1 || static_cast<unsigned long>(i) > size)
                return endWithoutDestination(run, TOV_EXIT_FAILED);
            const char* chosen = elementAtNamesetArray(static_cast<unsigned long>(i - 1), list);
            if (!chosen) return endWithoutDestination(run, TOV_EXIT_FAILED);
            std::string destination(chosen);
            return goToDestination(run, destination.c_str());
        }
        if (!s.direct_cd && tov_isdir(run.search_dir.c_str(), 1)) {
            if (run.search_dir_cut) {
                reportTooLong(run.search_dir.c_str());
                return endWithoutDestination(run, TOV_EXIT_FAILED);
            }
            addToNamesetArray(textNew(run.search_dir.c_str()), run.perfect_list.get());
            continue;
        }
        if (!(s.use_stdout & STDOUT_DUMP)) {
            print_msg("%s", "");
            tov_printf("No directory found matching %s\n",
                       shownName(stdout, run.search_dir.view()).c_str());
            print_msg("Perhaps you need to rescan the disk or path is banned.\n");
        }
        return endWithoutDestination(run, TOV_EXIT_FAILED);
    }
}

// The whole tree of every tree-data file in play, for browsing without a name.
int browseEverything(TovRun& run) {
    tov_settings& s = run.settings;
    dirnodePtr root = createRootNode();
    if (s.use_treefile)
        buildTreeFromFile(run.treefile.c_str(), root.get(), 0, run.treefile_relative ? 1 : 0);
    buildTreeFromFile(run.extratreefile.c_str(), root.get(), 1);
    for (const nameset* files : {run.extra_files.get(), run.relative_files.get()}) {
        int relative = files == run.relative_files.get() ? 1 : 0;
        unsigned long n = getSizeOfNamesetArray(files);
        for (unsigned long i = 0; i < n; ++i)
            if (const char* f = elementAtNamesetArray(i, files))
                buildTreeFromFile(f, root.get(), 0, relative);
    }
    sortTree(root.get());
    setXYTree(root.get(), s.graphics_mode);
    if (s.graphics_mode & GRAPH_DUMP) {
        dumpTree(root.get(), s.graphics_mode);
        // An empty tree printed nothing.
        return endWithoutDestination(run,
                                     isEmptyDirnode(root.get()) ? TOV_EXIT_FAILED : TOV_EXIT_DONE);
    }
    char* chosen =
        selectANode(root.get(), s.use_HOME, s.ignore_case, s.graphics_mode, s.ignore_diacritics);
    if (!chosen) return endWithoutDestination(run, TOV_EXIT_FAILED);
    addToNamesetArray(textNew(chosen), run.perfect_list.get());
    return decide(run);
}

int search(TovRun& run) {
    tov_settings& s = run.settings;
    // The cut pattern could find some other directory than the one asked for.
    if (run.search_dir_cut) {
        reportTooLong(run.search_dir.c_str());
        return endWithoutDestination(run, TOV_EXIT_FAILED);
    }
    changeDisk(run.search_dir, nullptr, nullptr, &s.use_HOME);
    const char* pattern = run.search_dir.c_str();
    auto scan = [&](const char* file, int relative) {
        scanfile(pattern, file, s.ignore_case, run.perfect_list.get(), run.wild_list.get(),
                 run.banned_list.get(), run.filter_list.get(), relative, s.wild_match_only,
                 s.ignore_diacritics);
    };
    if (s.use_treefile) {
        if (!canRead(run.treefile.c_str())) {
            // A first run scans the disk, in dump mode too; its messages
            // then stay out of the dump.
            bool dump = (s.use_stdout & STDOUT_DUMP) || (s.graphics_mode & GRAPH_DUMP);
            std::optional<MessagesToStandardError> quietDump;
            if (dump) quietDump.emplace();
            if (scanIntoTreefile(run) == 0) hintExclusions(run);
        }
        if (!run.search_dir.empty())
            scan(run.treefile.c_str(), run.treefile_relative ? RELATIVE_AS_IS : 0);
    }
    if (run.search_dir.empty()) {
        freeNameset(run.filter_list, 1);
        if (s.action_given) return endWithoutDestination(run, commandStatus(run));
        if (s.graphics_mode & GRAPH_ON) return browseEverything(run);
        return decide(run);
    }
    if (canRead(run.extratreefile.c_str())) scan(run.extratreefile.c_str(), 0);
    for (unsigned long i = 0, n = getSizeOfNamesetArray(run.extra_files.get()); i < n; ++i)
        if (const char* f = elementAtNamesetArray(i, run.extra_files.get())) scan(f, 0);
    for (unsigned long i = 0, n = getSizeOfNamesetArray(run.relative_files.get()); i < n; ++i)
        if (const char* f = elementAtNamesetArray(i, run.relative_files.get())) scan(f, 1);
    scanaliasfile(pattern, run.aliasfile.c_str(), run.perfect_list.get(), run.wild_list.get(),
                  s.wild_match_only);
    freeNameset(run.filter_list, 1);
    return decide(run);
}

} // namespace

int closingStep(TovRun& run) {
    const tov_settings& s = run.settings;
    if (run.search_dir.empty() && !(s.graphics_mode & GRAPH_ON))
        addToNamesetArray(textNew(run.home_dir.c_str()), run.perfect_list.get());
    if (s.stack_hit) return goToStackDir(run);
    if (s.direct_cd && !run.search_dir.empty() && tov_isdir(run.search_dir.c_str(), 1))
        return directChange(run);
    return search(run);
}

int pickDir(nameset* list, int use_HOME) {
    if (!list) return 0;
    sort_list(list);
    pathbuf current;
    if (!getCurPath(current.data(), pathbuf::capacity, use_HOME)) return 1;
    int p = inNameset(current.c_str(), list);
    if (p < 0) return 1;
    if (static_cast<unsigned long>(p) + 1 < getSizeOfNamesetArray(list)) return p + 2;
    return 1;
}

int addAlias(TovRun& run, const char* alias) {
    pathbuf tmp;
    if (!tov_getcwd(tmp.data(), pathbuf::capacity))
        return endWithoutDestination(run, TOV_EXIT_FAILED);
    tov_fixstored(tmp);
    rmDriveLetter(tmp.data(), run.settings.use_HOME);
    pathbuf name(alias);
    const std::string line = std::string(name.view()) + " " + std::string(tmp.view());
    if (!fitsOnALine(line, run.aliasfile.c_str()))
        return endWithoutDestination(run, TOV_EXIT_FAILED);
    // Written only when the reader gives back this name and this directory.
    AliasLine back;
    if (!splitAliasLine(line.c_str(), back) || back.line != line.c_str() ||
        std::string_view(back.directory) != tmp.view()) {
        print_error("Not written to %s, an alias name is one word without blanks: \"%s\"\n",
                    shownName(stderr, run.aliasfile.view()).c_str(),
                    visibleName(name.view()).c_str());
        return endWithoutDestination(run, TOV_EXIT_FAILED);
    }
    Append file = openAppend(run.aliasfile.c_str(), /*quiet=*/0);
    if (!file.stream) return endWithoutDestination(run, TOV_EXIT_FAILED);
    int err = 0;
    if (tov_fprintf(file.stream, "%s %s\n", name.c_str(), tmp.c_str()) < 0)
        err = errno ? errno : EIO;
    // The whole line or nothing: a full disk leaves the file as it was.
    if (finishAppend(file, run.aliasfile.c_str(), err) != 0)
        return endWithoutDestination(run, TOV_EXIT_FAILED);
    print_msg("%s", "");
    tov_printf("%s added to aliasfile %s\n", shownName(stdout, tmp.view()).c_str(),
               shownName(stdout, run.aliasfile.view()).c_str());
    return endWithoutDestination(run, commandStatus(run));
}
