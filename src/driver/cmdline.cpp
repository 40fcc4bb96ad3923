// Reading the command line: options act in the order they are given.
#include "common/Error.h"
#include "common/tovdir.h"
#include "common/visible.h"
#include "common/wfixpath.h"
#include "display/display.h"
#include "driver/ranking.h"
#include "driver/run.h"
#include "driver/texts.h"
#include "matching/complete.h"
#include "matching/fileio.h"
#include "stack/stack.h"
#include "treedata/finddirs.h"
#include "treedata/maint.h"
#include "treedata/treefile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Handlers give this while reading should continue; read() passes any other value straight out as
// the result of the run, so an exit status must not be -1.
constexpr int kGoOn = -1;

// A decimal integer prefix: optional blanks and sign, then digits (0 when none).
int readNumber(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    // At most one sign is taken, and *s++ steps past it whichever it is: "+5" gives 5, "-5" gives
    // -5, and "+-5" stops at the second sign and gives 0.
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long value = 0;
    // The cast matters because isdigit is undefined for a negative char, which a byte above 127
    // can be.
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) {
        value = value * 10 + (*s - '0');
        // Capping inside the loop keeps a long row of digits from growing value without end, and
        // keeps the result within int: "99999999999" gives 1000000000.
        if (value > 1000000000L) value = 1000000000L;
    }
    return static_cast<int>(negative ? -value : value);
}

// The words after which the next word is that option's value.
bool takesValue(const char* word) {
    // Whole words are compared, so "-l" waits for a value while "-ls" does not, and "-G" does
    // while "-GN" does not. An option added here also needs a branch in optionValue.
    static const char* const options[] = {"-l", "-f", "+f",      "-n", "+n",       "-u", "+u",
                                          "-d", "-S", "+S",      "-z", "-A",       "-E", "-m",
                                          "-M", "-r", "-rmtree", "-G", "--unalias"};
    for (const char* o : options)
        if (std::strcmp(word, o) == 0) return true;
    // The long option of our own that takes a value.
    if (std::strcmp(word, "--import-visits") == 0) return true;
    // Only the first two characters count here, so "-x" and "-xf" both take a value; optionValue
    // looks at the third character to tell them apart.
    return std::strncmp(word, "-x", 2) == 0;
}

// A word that is read as an option or a stack move, never as a value.
bool isOptionWord(const char* word) {
    // Because of this test a value cannot begin with one of these characters: "-f -x" is a missing
    // value, not a file named "-x". An empty word is no option and may be a value or a directory
    // word.
    return word[0] == '-' || word[0] == '+' || word[0] == '=';
}

// The letters after "-" that the tool knows ("-h" and "-t" show the help).
bool knownLetter(char c) {
    // strchr also finds the terminating null of its string, so without the first test '\0' would
    // count as a known letter.
    return c != '\0' && std::strchr("aAbBcCdeEfgGhiIjkKlLmMnNoqrsStTuvVwxyz", c) != nullptr;
}

// A long option that stores a fixed value in one setting. The field is a pointer to member, so
// longOption can apply a row with a single assignment; of "--ignore-case --no-ignore-case" the
// later word wins, leaving 0.
struct Flag {
    const char* name;
    int tov_settings::*field;
    int value;
};
const Flag kFlags[] = {
    {"direct-cd", &tov_settings::direct_cd, 1},
    {"no-go-script", &tov_settings::use_GoScript, 0},
    {"ignore-case", &tov_settings::ignore_case, 1},
    {"no-ignore-case", &tov_settings::ignore_case, 0},
    {"ignore-diacritics", &tov_settings::ignore_diacritics, 1},
    {"no-ignore-diacritics", &tov_settings::ignore_diacritics, 0},
    {"just-go", &tov_settings::just_go, 1},
    {"keep-paths", &tov_settings::keep_paths, 1},
    {"numbers", &tov_settings::use_numbers, 1},
    {"quiet", &tov_settings::quiet, 1},
    {"verbose", &tov_settings::verbose, 1},
    {"wild-match-only", &tov_settings::wild_match_only, 1},
    {"assume-yes", &tov_settings::assume_yes, 1},
};

// A long option that turns on one bit of a setting holding several. The bit is ORed in, so
// "--color --center-tree" keeps both, and no row of the table clears a bit.
struct Bit {
    const char* name;
    int tov_settings::*field;
    int bit;
};
const Bit kBits[] = {
    {"color", &tov_settings::graphics_mode, GRAPH_COLOR},
    {"ascii-tree", &tov_settings::graphics_mode, GRAPH_ASCII},
    {"alt-tree-nav", &tov_settings::graphics_mode, GRAPH_ALT_NAV},
    {"center-tree", &tov_settings::graphics_mode, GRAPH_CENTER},
    {"compact-tree", &tov_settings::graphics_mode, GRAPH_COMPACT},
    {"cjk-width", &tov_settings::graphics_mode, GRAPH_CJK},
    {"to-stdout", &tov_settings::use_stdout, STDOUT_DUMP},
};

// The long options that act by themselves, beyond the flags and bits. Every
// name that longOption handles on its own must be here: the command line is
// checked against this list before anything acts.
const char* const kLongCommands[] = {"license", "version",       "help", "unalias",
                                     "unban",   "import-visits", "ranks"};

// Takes the name without its leading "--" and wants it whole: an abbreviation or a "name=value"
// form is unknown.
bool knownLongOption(const char* name) {
    for (const Flag& f : kFlags)
        if (std::strcmp(name, f.name) == 0) return true;
    for (const Bit& b : kBits)
        if (std::strcmp(name, b.name) == 0) return true;
    for (const char* c : kLongCommands)
        if (std::strcmp(name, c) == 0) return true;
    return false;
}

// For a single dash only the first letter is checked; what further letters mean is left to
// dashOption. A dash alone or followed by a digit is a stack move and passes.
bool knownOption(const char* word) {
    if (word[0] != '-') return true; // plus options and "=" never fail
    char second = word[1];
    if (second == '\0' || std::isdigit(static_cast<unsigned char>(second))) return true;
    if (second == '-') return knownLongOption(word + 2);
    return knownLetter(second);
}

// The arguments up to "--" as the run will read them: an option that is not
// known, or one whose value is missing, is a usage error, found before
// anything acts. Gives the position of the faulty word or 0.
int findUsageError(int argc, char** argv, bool* missing_value) {
    // Starting at 1 leaves 0 free to mean that no fault was found. A value needs no skipping here:
    // it never looks like an option word, so the walk passes over it like a directory word.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // What follows "--complete" is the word being typed, not an option.
        if (std::strcmp(arg, "--") == 0 || std::strcmp(arg, "--complete") == 0) return 0;
        if (!isOptionWord(arg)) continue;
        if (!knownOption(arg)) {
            *missing_value = false;
            return i;
        }
        // The next word is tested even when it is "--" or "--complete", so "-l --" is reported as
        // a missing value before the loop could stop at "--".
        if (takesValue(arg) && (i + 1 >= argc || isOptionWord(argv[i + 1]))) {
            *missing_value = true;
            return i;
        }
    }
    return 0;
}

// Walks the words once and changes the run as it goes, so an option affects only what stands to
// its right. An option with a value is handled in two steps: dashOption, plusOption or longOption
// first does what the word alone implies, then read() meets the next word and gives both to
// optionValue.
class CommandLine {
  public:
    explicit CommandLine(TovRun& run) : run_(run), s_(run.settings) {}
    int read(int argc, char** argv);

  private:
    int dashOption(const char* arg);
    int longOption(const char* name);
    int plusOption(const char* arg);
    int optionValue(const char* option, const char* value);
    // True when value fits a path buffer, also normalised; otherwise reported.
    bool normalisedFits(const char* value);
    // The file named file in the directory value, made absolute and
    // normalised into out, when it fits; otherwise reported.
    bool writablePath(const char* value, const char* file, pathbuf& out);
    int stackShow();
    int complete(const char* word);
    void stackMove(bool push, int n);
    void readStackOnce();
    bool useUser(const char* user, bool only);
    void useRelative(const char* path, bool only);
    void verboseReport();
    void directoryWord(const char* arg);
    int end() { return endWithoutDestination(run_, commandStatus(run_)); }
    // A command's result: a failure marks the run.
    void done(int result) {
        // The flag is set and never cleared here, and reading goes on: one failed command does not
        // keep the later ones from acting.
        if (result != 0) run_.failed = true;
    }

    // These count the directory words and remember the latest one as typed, for the warning at the
    // end of read(); last_word_ points into argv and is null until the first such word.
    int directory_words_ = 0;
    const char* last_word_ = nullptr;

    TovRun& run_;
    tov_settings& s_;
};

int CommandLine::read(int argc, char** argv) {
    bool missing_value = false;
    if (int bad = findUsageError(argc, argv, &missing_value)) {
        std::string shown = shownName(stderr, argv[bad]);
        if (missing_value) {
            print_error("option %s needs a value\n", shown.c_str());
        } else {
            print_error("unknown option: %s\n", shown.c_str());
            print_help();
        }
        return endWithoutDestination(run_, TOV_EXIT_USAGE);
    }
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // After "--" even a word such as "-s" names a directory, and the word before it is no
        // longer looked at.
        if (!options) {
            directoryWord(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options = false;
            continue;
        }
        // The word that follows is never an option: it is what the user is
        // typing.
        if (std::strcmp(arg, "--complete") == 0) return complete(i + 1 < argc ? argv[i + 1] : "");
        int status = kGoOn;
        switch (arg[0]) {
        case '-':
            status = dashOption(arg);
            break;
        case '+':
            status = plusOption(arg);
            break;
        case '=':
            status = stackShow();
            break;
        default:
            // A value is recognised by looking back one word. Since a value cannot start with "-"
            // or "+", it is never mistaken for an option itself: in "-f a b", a is the value of -f
            // and b is a directory word.
            if (takesValue(argv[i - 1]))
                status = optionValue(argv[i - 1], arg);
            else
                directoryWord(arg);
        }
        if (status != kGoOn) return status;
    }
    // An unquoted pattern that the shell expanded: only the last word counts.
    if (directory_words_ > 1) {
        std::string shown = shownName(stderr, last_word_);
        print_warning("several directory words given; searching for the last one, \"%s\"; "
                      "quote wildcard patterns\n",
                      shown.c_str());
    }
    // Reported only after the last word, so that the lists include what options such as -x added.
    if (s_.verbose) verboseReport();
    // Read here even when no stack word was given, because the closing step adds the destination
    // to this stack and writes it back. Coming last, it leaves -d and -z their effect wherever
    // they stand, unless a stack word has already read the stack.
    readStackOnce();
    return kGoOn;
}

void CommandLine::directoryWord(const char* arg) {
    ++directory_words_;
    last_word_ = arg;
    run_.search_dir.assign(arg);
    // Measured on the word as typed, since the buffer can no longer tell that something was lost.
    // The closing step refuses a cut name. Each new directory word sets the flag afresh, so a
    // short last word clears it.
    run_.search_dir_cut = std::strlen(arg) >= pathbuf::capacity;
    tov_fixpath(run_.search_dir);
}

int CommandLine::dashOption(const char* arg) {
    char second = arg[1];
    // For "-" alone arg[1] is already the terminator, so arg[2] must not be read.
    char third = second ? arg[2] : '\0';
    if (second == '\0') {
        stackMove(true, 1);
        return kGoOn;
    }
    if (std::isdigit(static_cast<unsigned char>(second))) {
        stackMove(true, readNumber(arg + 1));
        return kGoOn;
    }
    // A copy, because some of the calls below take its address: whatever they store there, the
    // setting stays as it was for the later words.
    int use_HOME = s_.use_HOME;
    switch (second) {
    case '-':
        return longOption(arg + 2);
    case 'a':
        done(addCurPathToFile(run_.treefile.c_str(), use_HOME, third == 'a' ? 1 : 0));
        s_.action_given = 1;
        break;
    case 'b':
    case 'B':
        done(addCurPathAsBan(run_.banfile.c_str(), &use_HOME));
        s_.action_given = 1;
        break;
    case 'c':
    case 'C':
        s_.direct_cd = 1;
        break;
    case 'e':
        done(addCurPathToFile(run_.extratreefile.c_str(), use_HOME, third == 'e' ? 1 : 0));
        s_.action_given = 1;
        break;
    // These letters only mark that a command was given; the work is done in optionValue once the
    // next word is read. The mark makes a run without a directory word or stack move end after the
    // command instead of going to the home directory.
    case 'A':
    case 'E':
    case 'm':
    case 'M':
    case 'r':
    case 'S':
        s_.action_given = 1;
        break;
    // These wait for their value too, but they only adjust the run and are no command: with
    // nothing else given, the run still goes to the home directory.
    case 'd':
    case 'f':
    case 'n':
    case 'u':
    case 'x':
    case 'z':
        break;
    case 'g':
        s_.graphics_mode |= GRAPH_ON;
        if (third == 'd') s_.graphics_mode |= GRAPH_DUMP;
        break;
    // Only "-GN" does something here. Plain "-G" names a place for the go-script, which
    // optionValue sets from the next word.
    case 'G':
        if (third == 'N') {
            s_.use_GoScript = 0;
            if (s_.verbose) print_msg("use_GoScript = 0\n");
        }
        break;
    case 'i':
        s_.ignore_case = 1;
        break;
    case 'I':
        s_.ignore_diacritics = 1;
        break;
    case 'j':
        s_.just_go = 1;
        break;
    case 'k':
        s_.keep_paths = 1;
        break;
    case 'K':
        s_.graphics_mode |= GRAPH_COLOR;
        break;
    case 'l':
        if (third == 's') {
            print_msg("%s", "");
            tov_printf("aliasfile: %s\n", shownName(stdout, run_.aliasfile.view()).c_str());
            done(list_alias_file(run_.aliasfile.c_str()));
            return end();
        }
        break;
    case 'L':
        print_license();
        return end();
    case 'N':
        s_.use_numbers = 1;
        break;
    // "-od" replaces the whole setting, while "-o" adds its bit, so an "-o" after "-od" leaves the
    // dump on.
    case 'o':
        if (third == 'd')
            s_.use_stdout = STDOUT_LIST | STDOUT_DUMP;
        else
            s_.use_stdout |= STDOUT_LIST;
        break;
    case 'q':
        s_.quiet = 1;
        break;
    // The scan runs at once with the exclusions collected so far: "-x name -s" leaves name out,
    // "-s -x name" does not.
    case 's':
        done(scanIntoTreefile(run_));
        s_.action_given = 1;
        break;
    case 'T':
        switch (third) {
        case 'a':
            s_.graphics_mode |= GRAPH_ALT_NAV;
            break;
        case 'C':
            s_.graphics_mode |= GRAPH_CENTER;
            break;
        case 'c':
            s_.graphics_mode |= GRAPH_COMPACT;
            break;
        case 'd':
            s_.graphics_mode |= GRAPH_CJK;
            break;
        default:
            s_.graphics_mode |= GRAPH_ASCII;
        }
        break;
    case 'v':
        // Set before the words to the right are read: "-v -GN" prints the changed setting, "-GN
        // -v" does not.
        s_.verbose = 1;
        if (const char* v = std::getenv("HOME"))
            print_msg("HOME=\"%s\"\n", shownName(stdout, v).c_str());
        else
            print_msg("HOME is not defined\n");
        if (const char* v = std::getenv("TOVHOME"))
            print_msg("TOVHOME=\"%s\"\n", shownName(stdout, v).c_str());
        else
            print_msg("TOVHOME is not defined\n");
        // Only its absence is told here; the directories themselves are listed by verboseReport
        // after the last word.
        if (!std::getenv("TOVSCAN")) print_msg("TOVSCAN is not defined\n");
        reportRanking(run_);
        break;
    case 'V':
        print_version();
        return end();
    case 'w':
        s_.wild_match_only = 1;
        break;
    case 'y':
        s_.assume_yes = 1;
        break;
    default: // "-h" and "-t" (unknown letters are usage errors)
        print_help();
        return end();
    }
    return kGoOn;
}

// Prints the words that complete word, one per line, and ends the run
// without a go-script: completion never scans, writes or changes directory.
int CommandLine::complete(const char* word) {
    CompletionSources sources;
    sources.treefiles = {run_.treefile.c_str(), run_.extratreefile.c_str()};
    sources.aliasfile = run_.aliasfile.c_str();
    sources.banned_list = run_.banned_list.get();
    const std::vector<std::string> words = completionWords(word, sources);
    // Written byte for byte, not through shownName as in the messages, so that the shell gets the
    // real names. The status is 1 when nothing completes the word.
    for (const std::string& w : words) tov_printf("%s\n", w.c_str());
    tov_exit(run_);
    return words.empty() ? 1 : 0;
}

int CommandLine::longOption(const char* name) {
    for (const Flag& f : kFlags) {
        if (std::strcmp(name, f.name) == 0) {
            s_.*f.field = f.value;
            return kGoOn;
        }
    }
    for (const Bit& b : kBits) {
        if (std::strcmp(name, b.name) == 0) {
            s_.*b.field |= b.bit;
            return kGoOn;
        }
    }
    if (std::strcmp(name, "ranks") == 0) return printRanks(run_);
    if (std::strcmp(name, "import-visits") == 0) {
        s_.action_given = 1; // the file follows
        return kGoOn;
    }
    if (std::strcmp(name, "license") == 0) {
        print_license();
        return end();
    }
    if (std::strcmp(name, "version") == 0) {
        print_version();
        return end();
    }
    if (std::strcmp(name, "unalias") == 0) { // value follows
        s_.action_given = 1;
        return kGoOn;
    }
    if (std::strcmp(name, "unban") == 0) {
        s_.action_given = 1;
        done(unbanCurrentDir(run_.banfile.c_str(), s_.use_HOME));
        return kGoOn;
    }
    // findUsageError has already refused unknown names, so only "help" should arrive here. A name
    // added to kLongCommands without a branch above would show the help as well.
    print_help(); // "--help"
    return end();
}

int CommandLine::plusOption(const char* arg) {
    char second = arg[1];
    if (second == '\0')
        stackMove(false, 1);
    else if (std::isdigit(static_cast<unsigned char>(second)))
        stackMove(false, readNumber(arg + 1));
    else if (second == 'i')
        s_.ignore_case = 0;
    else if (second == 'I')
        s_.ignore_diacritics = 0;
    else if (second == 'S')
        s_.action_given = 1;
    // Words such as +f, +n and +u need nothing yet and wait for their value. An unknown plus word
    // also ends here, without effect, since knownOption lets it pass.
    return kGoOn;
}

int CommandLine::optionValue(const char* option, const char* value) {
    int use_HOME = s_.use_HOME;
    // A value that names a path is never cut to fit and then acted on: the
    // cut form may name another directory or file, perhaps one of the
    // user's. Such an option does nothing.
    if (std::strcmp(option, "--unalias") == 0) {
        done(removeAlias(run_.aliasfile.c_str(), value));
        return kGoOn;
    }
    // "-rmtree" gets a letter of its own, because its second character is 'r' and it would
    // otherwise run as "-r", with RemoveMode::directory instead of recursive. "-f" and "+f" share
    // a letter; where the sign matters, option[0] is looked at.
    char letter = std::strcmp(option, "-rmtree") == 0 ? 'R' : option[1];
    // -d uses only the first character of its value, -z reads a number, and -u checks the paths it
    // builds from the user name, so the length of the value itself is not tested for them.
    if (letter != 'l' && letter != 'd' && letter != 'z' && letter != 'u' && !pathFits(value)) {
        reportPathTooLong(value);
        run_.failed = true;
        return kGoOn;
    }
    if (letter == 'x') {
        pathbuf tmp;
        if (!fixedPathFits(value, tmp)) {
            reportPathTooLong(value);
            run_.failed = true;
            return kGoOn;
        }
        bool added = option[2] == 'f' ? addExclusionFile(run_, tmp.c_str(), /*quiet=*/0)
                                      : addExclusion(run_, tmp.c_str());
        if (!added) run_.failed = true;
        return kGoOn;
    }
    if (std::strcmp(option, "--import-visits") == 0) {
        if (!importVisitsFrom(run_, value)) run_.failed = true;
        return kGoOn;
    }
    pathbuf path(value); // values that are passed on as typed
    switch (letter) {
    case 'l':
        return addAlias(run_, value);
    case 'f':
        if (option[0] == '-') s_.use_treefile = 0;
        addToNamesetArray(textNew(value), run_.extra_files.get());
        break;
    case 'n':
        useRelative(value, option[0] == '-');
        break;
    case 'u':
        // A false result ends the run with status 1, unlike most failures here, which mark the run
        // as failed and let the next word be read.
        if (!useUser(value, option[0] == '-')) return 1;
        break;
    // Works only until the stack has been read, so it must stand before any stack word. With the
    // stack file "c:/tov/stack", the value "d:" gives "d:/tov/stack".
    case 'd':
        // Only a drive prefix is replaced: on a path without one the first
        // character is a directory name's, and changing it would put the
        // stack file somewhere else entirely.
        if (!s_.stack_is_read && value[0] && run_.stackfile.size() >= 2 &&
            std::isalpha(static_cast<unsigned char>(run_.stackfile[0])) && run_.stackfile[1] == ':')
            run_.stackfile[0] = value[0];
        break;
    case 'S':
        if (!normalisedFits(value)) {
            run_.failed = true;
            break;
        }
        if (option[0] == '+') {
            // The new file is named against the directory the run started
            // in: the scan enters the tree before the file is complete.
            pathbuf file;
            if (!writablePath(value, "/rtdata.tov", file)) {
                run_.failed = true;
                break;
            }
            // The run keeps the new file: a later -A on the same command line appends to it, and
            // the closing search reads it as a file of relative paths.
            run_.treefile = file;
            run_.treefile_relative = true;
            done(scanDisk(path, run_.treefile, {.relative = true}, &use_HOME,
                          run_.exclude_list.get()));
        } else {
            done(scanDisk(path, run_.treefile, {}, &use_HOME, run_.exclude_list.get()));
        }
        break;
    case 'A':
        if (!normalisedFits(value)) {
            run_.failed = true;
            break;
        }
        done(scanDisk(path, run_.treefile, {.append = true}, &use_HOME, run_.exclude_list.get()));
        break;
    case 'E':
        if (!normalisedFits(value)) {
            run_.failed = true;
            break;
        }
        done(scanDisk(path, run_.extratreefile, {.append = true}, &use_HOME,
                      run_.exclude_list.get()));
        break;
    case 'z': {
        int n = readNumber(value);
        // Ignored once the stack has been read. A negative size can come only from a quoted value
        // with a blank in front, such as " -5", because "-5" alone counts as an option word.
        if (!s_.stack_is_read && n >= 0) TovStackSetMaxsize(n, run_.dir_stack.get());
        break;
    }
    case 'm':
        if (!normalisedFits(value)) {
            run_.failed = true;
            break;
        }
        done(makeDir(path, run_.treefile.c_str(), &use_HOME));
        break;
    case 'M':
        if (!normalisedFits(value)) {
            run_.failed = true;
            break;
        }
        done(makeDir(path, run_.extratreefile.c_str(), &use_HOME));
        break;
    case 'r':
        if (!normalisedFits(value)) {
            run_.failed = true;
            break;
        }
        // assume_yes is passed as it stands now, so "-y" has to come before "-r" or "-rmtree" to
        // count.
        done(deleteDir(path, run_.treefile.c_str(), RemoveMode::directory, &use_HOME,
                       s_.assume_yes));
        break;
    case 'R':
        if (!normalisedFits(value)) {
            run_.failed = true;
            break;
        }
        done(deleteDir(path, run_.treefile.c_str(), RemoveMode::recursive, &use_HOME,
                       s_.assume_yes));
        break;
    case 'G': {
        // Built in a buffer of its own, so that go_file keeps its old value when writablePath
        // fails.
        pathbuf go;
        if (!writablePath(value, "/tov.go", go)) {
            run_.failed = true;
            break;
        }
        run_.go_file = go;
        break;
    }
    }
    return kGoOn;
}

// Only a check: the normalised text is dropped, and the callers go on with the path as it was
// typed.
bool CommandLine::normalisedFits(const char* value) {
    pathbuf fixed;
    if (fixedPathFits(value, fixed)) return true;
    reportPathTooLong(value);
    return false;
}

bool CommandLine::writablePath(const char* value, const char* file, pathbuf& out) {
    // Normalised first: an empty value names the root, as it always did.
    pathbuf fixed;
    if (!fixedPathFits(value, fixed)) {
        reportPathTooLong(value);
        return false;
    }
    // Resolved against the directory in which the run started, not the current one, which an
    // earlier scan may have changed. Started in "/home/u", the value "sub" with "/tov.go" names
    // "/home/u/sub/tov.go".
    std::string target = absoluteAgainst(run_.start_cwd, fixed.c_str());
    if (target.empty()) {
        reportNoStartDirectory(run_);
        return false;
    }
    target += file;
    // The second check is needed because the start directory and the file name have made the path
    // longer than the value that passed above.
    if (fixedPathFits(target.c_str(), out)) return true;
    reportPathTooLong(target.c_str());
    return false;
}

void CommandLine::useRelative(const char* value, bool only) {
    pathbuf tmp;
    if (!fixedPathFits(value, tmp)) {
        reportPathTooLong(value);
        return;
    }
    if (only) s_.use_treefile = 0;
    changeDisk(tmp, nullptr, nullptr, &s_.use_HOME);
    // The value may name a directory, in which case its rtdata.tov is meant, or the tree file
    // itself. Anything that is not a directory is taken as the file, without testing here that it
    // can be read.
    if (tov_isdir(tmp.c_str(), 1)) {
        // The file in that directory: a cut name would be another file.
        std::string file = std::string(tmp.view()) + "/rtdata.tov";
        if (!fixedPathFits(file.c_str(), tmp)) {
            reportPathTooLong(file.c_str());
            return;
        }
    }
    addToNamesetArray(textNew(tmp.c_str()), run_.relative_files.get());
}

// Tries two places in turn and takes the first file that opens: for user u under "/home" these are
// "/home/u/treedata.tov" and "/home/u/.tov/treedata.tov". It gives false only when a path exceeds
// TOV_MAXPATH; a file that cannot be read marks the run as failed and gives true.
bool CommandLine::useUser(const char* user, bool only) {
    std::string base = std::strcmp(user, "root") == 0 ? "/" : run_.users_home.c_str();
    std::string first = base + "/" + user + "/treedata.tov";
    std::string second = base + "/" + user + "/.tov/treedata.tov";
    for (const std::string* candidate : {&first, &second}) {
        if (candidate->size() > TOV_MAXPATH) {
            print_error("Value of environment variable %s is too long.\n", "TOVUSERSHOME");
            return false;
        }
        if (!pathFits(candidate->c_str())) {
            reportPathTooLong(candidate->c_str());
            return true;
        }
        if (std::FILE* f = tov_fopen(candidate->c_str(), "r", /*quiet=*/1)) {
            tov_fclose(f, candidate->c_str(), "r");
            if (only) s_.use_treefile = 0;
            addToNamesetArray(textNew(candidate->c_str()), run_.extra_files.get());
            return true;
        }
    }
    // With "-u" the own tree file is left out even though neither file could be read, so the
    // search does not answer from a tree that was not asked for.
    if (only) s_.use_treefile = 0;
    print_error("Unable to read file %s or %s\n", shownName(stderr, first).c_str(),
                shownName(stderr, second).c_str());
    run_.failed = true;
    return true;
}

void CommandLine::readStackOnce() {
    if (s_.stack_is_read) return;
    stack_read(run_.dir_stack.get(), run_.stackfile.c_str());
    s_.stack_is_read = 1;
}

void CommandLine::stackMove(bool push, int n) {
    readStackOnce();
    const char* d = push ? stack_push(run_.dir_stack.get(), n) : stack_pop(run_.dir_stack.get(), n);
    // Without a directory from the stack nothing is written or marked, and the run continues as if
    // the word had not been given. With one, stack_hit makes the closing step go there, ahead of
    // any directory word.
    if (d) {
        s_.stack_dir = d;
        stack_write(run_.dir_stack.get(), run_.stackfile.c_str());
        s_.stack_hit = 1;
    }
}

int CommandLine::stackShow() {
    readStackOnce();
    int i = stack_print(run_.dir_stack.get(), s_.use_numbers, s_.use_stdout);
    if (i < 0) {
        // The dump shows the stack and asks nothing; anything else was a
        // choice not made.
        bool shown = (s_.use_stdout & STDOUT_DUMP) && !isEmptyTovStackDir(run_.dir_stack.get());
        return endWithoutDestination(run_, shown ? commandStatus(run_) : TOV_EXIT_FAILED);
    }
    // The index counts from 0 and is used as it is, unlike the choice from the match list in the
    // closing step, which counts from 1.
    if (const char* d = elementAtTovStackDir(static_cast<unsigned long>(i), run_.dir_stack.get())) {
        s_.stack_dir = d;
        stack_write(run_.dir_stack.get(), run_.stackfile.c_str());
        s_.stack_hit = 1;
    }
    return kGoOn;
}

void CommandLine::verboseReport() {
    // Each format must hold exactly one %s, which receives the entry; null entries are passed
    // over.
    auto report = [](const char* format, const nameset* set) {
        unsigned long n = getSizeOfNamesetArray(set);
        for (unsigned long i = 0; i < n; ++i)
            if (const char* e = elementAtNamesetArray(i, set))
                print_msg(format, shownName(stdout, e).c_str());
    };
    report("TOVSCAN directory {%s}\n", run_.scan_dirs.get());
    report("banning {%s}\n", run_.banned_list.get());
    report("excluding {%s}\n", run_.exclude_list.get());
    report("filtering {%s}\n", run_.filter_list.get());
}

} // namespace

int scanIntoTreefile(TovRun& run) {
    int use_HOME = run.settings.use_HOME;
    if (isEmptyNamesetArray(run.scan_dirs.get())) {
        pathbuf start(run.home_dir.view());
        return scanDisk(start, run.treefile, {}, &use_HOME, run.exclude_list.get());
    }
    int result = 0;
    unsigned long n = getSizeOfNamesetArray(run.scan_dirs.get());
    for (unsigned long i = 0; i < n; ++i) {
        pathbuf start(elementAtNamesetArray(i, run.scan_dirs.get()));
        // Only the first directory starts the file anew; the others append, or each scan would
        // replace the one before. A failure does not stop the loop: the remaining directories are
        // still scanned, and the result is then -1.
        if (scanDisk(start, run.treefile, {.append = i != 0}, &use_HOME, run.exclude_list.get()) !=
            0)
            result = -1;
    }
    return result;
}

// Gives -1 (kGoOn) when the words were read and the run should go on to its closing step; any
// other value is the exit status of a run that is already over.
int readCommandLine(TovRun& run, int argc, char** argv) {
    return CommandLine(run).read(argc, argv);
}
