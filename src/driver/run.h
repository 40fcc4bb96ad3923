// The state of one run that the driver's modules share: settings, file
// locations, the lists and the directory stack. Only the driver sees it.
#pragma once

#include "common/Text.h"
#include "common/nameset.h"
#include "driver/settings.h"
#include "stack/TovStack.h"

#include <string>

// Exit statuses of a run.
inline constexpr int TOV_EXIT_DONE = 0;   // a destination reached, or the commands done
inline constexpr int TOV_EXIT_FAILED = 1; // no destination, a dump that found nothing, or a
                                          // command that failed
inline constexpr int TOV_EXIT_USAGE = 2;  // the command line could not be read

struct TovRun {
    tov_settings settings;

    // The directory the run started in (empty when it cannot be read): every
    // file the run writes is named against it before anything changes the
    // working directory.
    std::string start_cwd;
    int start_cwd_error = 0;

    pathbuf home_dir;
    pathbuf rootdir;
    pathbuf treefile;
    // treefile is a relative tree-data file ("+S"): its paths are relative.
    bool treefile_relative = false;
    pathbuf extratreefile;
    pathbuf banfile;
    pathbuf excludefile; // the exclusions of every scan
    pathbuf aliasfile;
    pathbuf visitsfile; // the visit log, used only while ranking is on
    pathbuf go_file;
    std::string stackfile; // TOVSTACKFILE is taken as it is, without a length limit
    pathbuf users_home;
    pathbuf search_dir;
    // search_dir lost characters at the path limit: it must not be entered.
    bool search_dir_cut = false;
    // A command of the command line failed (reported where it failed).
    bool failed = false;

    namesetPtr perfect_list;
    namesetPtr wild_list;
    namesetPtr extra_files;
    namesetPtr relative_files;
    namesetPtr banned_list;
    namesetPtr exclude_list;
    namesetPtr filter_list;
    namesetPtr scan_dirs;
    TovStackPtr dir_stack;
};

// Splits list at ';' and appends each word (skipping empty ones and those
// longer than 1021 characters), normalised, to set. Nothing for a null list.
void addListToNameset(nameset* set, const char* list);
// The same, each word stored as "*" + word + "*".
void addListToNamesetFilter(nameset* set, const char* list);

// "Unable to get current working directory" for the start directory.
void reportNoStartDirectory(const TovRun& run);

// Releases the run's lists and stack; gives 0, the run's exit status.
int tov_exit(TovRun& run);

// Ends the run without a destination: the empty go-script, then tov_exit.
// Gives status.
int endWithoutDestination(TovRun& run, int status);
// Adds text to the exclusions of the scans: a name (no '/') or a pattern
// that begins with '/' or a wildcard as it is, a relative path made absolute
// against the directory the run started in. False when that path cannot be
// had or does not fit (reported).
bool addExclusion(TovRun& run, const char* text);
// Adds every line of an exclude file; false when the file cannot be read
// (reported unless quiet) or a line could not be added.
bool addExclusionFile(TovRun& run, const char* file, int quiet);

// The status of a run that only had commands to do.
inline int commandStatus(const TovRun& run) {
    return run.failed ? TOV_EXIT_FAILED : TOV_EXIT_DONE;
}

// The closing step after the command line: stack destination, direct change
// or search. Gives the exit status.
int closingStep(TovRun& run);

// The disk scan of "-s" into the main tree-data file: from home_dir, or from
// each TOVSCAN directory in turn (the first rewrites the file, the others
// append). 0, or -1 when a scan failed.
int scanIntoTreefile(TovRun& run);

// Adds the current directory to the alias file under alias, then ends the
// run; gives its status.
int addAlias(TovRun& run, const char* alias);

// The just-go choice: sorts list and gives the 1-based position of the entry
// after the current directory (1 when that is the last or not in the list),
// 0 for no list.
int pickDir(nameset* list, int use_HOME);

// Sets up the run from the environment. false when a value is too long (the
// message is out; the run ends with status 1).
bool startUp(TovRun& run);
// Reads the arguments in order. Gives -1 to go on to the closing step, or
// the exit status when an option ended the run.
int readCommandLine(TovRun& run, int argc, char** argv);
