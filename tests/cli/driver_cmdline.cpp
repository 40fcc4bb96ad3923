// The command line: option letters and their third characters, values
// recognised by the word before them, order effects, the fixed texts and
// the fatal environment values.
#include "support/cli_env.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

// Each test builds its own CliEnv, fills HOME and the environment first, runs the tool with a list
// of words and then checks the status, the output, the go-script and the files left behind. Two
// tables of option rows, a table of help words and a table of oversized environment values feed
// parameterised suites; the single tests after them cover texts, user files, lists, aliases and
// the stack file. Checks after a second run in the same CliEnv build on the files the first run
// left. The usage text is compared byte for byte with the output, so a change in spacing must be
// made here as well.
const char* const kHelp =
    "Usage: tov [options] [directory]\n"
    "\n"
    "directory:  Name of directory to change to.\n"
    "            Wildcards *, ? and [SET] are supported.\n"
    "\n"
    "options:\n"
    "  -a                      Add current path to treefile\n"
    "  -aa                     Add current and all parent paths to treefile\n"
    "  -A PATH                 Add tree from PATH\n"
    "  -b                      Ban current path\n"
    "  -c,  --direct-cd        direct CD mode\n"
    "  -d DRIVE                set DRIVE for stack & go files (DOS)\n"
    "  -e                      add current path to Extra treefile\n"
    "  -ee                     add current and all parent paths to Extra treefile\n"
    "  -E PATH                 add tree from PATH to Extra treefile\n"
    "  -f FILE                 use extra treeFile\n"
    "  +f FILE                 add extra treeFile\n"
    "  -g                      Graphics\n"
    "  -gd                     Graphics, dump tree\n"
    "  -G PATH                 set PATH Go-script\n"
    "  -GN, --no-go-script     No Go-script\n"
    "  -h,  --help             show this Help\n"
    "  -i,  --ignore-case      Ignore case (default)\n"
    "  +i,  --no-ignore-case   regard case\n"
    "  -I,  --ignore-diacritics     Ignore diacritics\n"
    "  +I,  --no-ignore-diacritics  regard diacritics (default)\n"
    "  -j,  --just-go          Just go mode\n"
    "  -k,  --keep-paths       Keep paths\n"
    "  -K,  --color            colors\n"
    "  -l ALIAS                aLias current directory\n"
    "  -ls                     List the aliases\n"
    "  -L,  --license          show software License\n"
    "  -m DIR                  Make DIR, add to treefile\n"
    "  -M DIR                  Make DIR, add to extra treefile\n"
    "  -n PATH                 use relative treefile in PATH\n"
    "  +n PATH                 add relative treefile in PATH\n"
    "  -N,  --numbers          use Numbers\n"
    "  -o                      use stdOut\n"
    "  -od, --to-stdout        dump matches\n"
    "  -q,  --quiet            Quieter operation\n"
    "  -r DIR                  Remove DIR\n"
    "  -rmtree DIR             Remove DIR recursive\n"
    "  -s                      Scan disk from $HOME\n"
    "  -S PATH                 Scan disk from PATH\n"
    "  +S PATH                 Scan disk from PATH, create relative treefile\n"
    "  -t                      don't strip /tmp_mnt from paths\n"
    "  -T,  --ascii-tree       draw tree with ASCII characters\n"
    "  -Ta, --alt-tree-nav     Alternative tree navigation\n"
    "  -TC, --center-tree      Centered tree view\n"
    "  -Tc, --compact-tree     Compact tree\n"
    "  -Td, --cjk-width        support legacy CJK fonts\n"
    "  -u USER                 use USER's treefile\n"
    "  +u USER                 add USER's treefile\n"
    "  -v,  --verbose          Verbose operation\n"
    "  -V,  --version          show Version info\n"
    "  -w,  --wild-match-only  Wild matching only\n"
    "  -x PATH                 eXclude PATH during disk scan\n"
    "  -xf FILE                eXclude paths from FILE\n"
    "  -y,  --assume-yes       assume Yes on all queries\n"
    "  -z NUMBER               set max stack siZe\n"
    "  -[NUMBER]               push dir (NUMBER times)\n"
    "  +[NUMBER]               pop dir (NUMBER times)\n"
    "  =                       show stack\n";

// "{H}" in a row stands for the temporary HOME.
std::string expand(std::string s, const std::string& home) {
    // The search restarts at the front after each replacement, so a home path that itself held
    // "{H}" would loop forever. With home /tmp/h, "cd {H}/src\n" becomes "cd /tmp/h/src\n".
    for (std::size_t p; (p = s.find("{H}")) != std::string::npos;) s.replace(p, 3, home);
    return s;
}

// Rows fill the fields by position, so a row that sets only the status still has to spell out the
// fields before it, as in nullptr, "", 2. Reordering the fields would change the meaning of the
// rows.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string out_has; // a piece of standard output ("" checks nothing)
    std::string go;      // the whole go-script; "-" when none may be written
    // Runs after the other checks and looks at the files the tool left; null means the row has
    // nothing more to check.
    std::function<void(const CliEnv&)> check = nullptr;
    // Text offered on standard input. The removal rows give "n\n", so a question that does get
    // asked is answered with no.
    std::string input = "";
    int status = 0;
};

// HOME has a, a/b, a/b/lib, src, other/src and scan/inner; the tree-data
// file lists all of them.
class Options : public ::testing::TestWithParam<OptionCase> {
  protected:
    void SetUp() override {
        // The directories scan/inner and gone exist on disk but stay out of the tree-data file
        // written below. That is what lets the scan rows tell a scanned entry from one that was
        // listed from the start.
        env_.mkdirs({"a/b/lib", "src", "other/src", "scan/inner", "gone"});
        env_.writeTreedata({env_.home(), env_.path("a"), env_.path("a/b"), env_.path("a/b/lib"),
                            env_.path("src"), env_.path("other"), env_.path("other/src")});
    }
    CliEnv env_;
};

// The checks use EXPECT, so one row reports a wrong status, output and go-script together instead
// of stopping at the first.
TEST_P(Options, Act) {
    const OptionCase& c = GetParam();
    std::vector<std::string> args;
    // The rows are built before any temporary HOME exists, so the placeholder can be replaced only
    // here, once the fixture has one.
    for (const auto& a : c.args) args.push_back(expand(a, env_.home()));
    RunResult r = env_.run(args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.out_has.empty()) {
        EXPECT_NE(r.out.find(expand(c.out_has, env_.home())), std::string::npos) << r.out;
    }
    // "-" asks for no tov.go at all, while "\n" asks for a file that was written but names no
    // destination. The two must not be mixed up: a run with -GN leaves no file, a plain -s leaves
    // the lone line feed.
    if (c.go == "-")
        EXPECT_FALSE(env_.exists("tov.go"));
    else
        EXPECT_EQ(env_.goScript(), expand(c.go, env_.home())) << r.out << r.err;
    if (c.check) c.check(env_);
}

std::string treedata(const CliEnv& e) {
    return e.read("treedata.tov");
}
// A plain substring test: "/scan" is also found in a line ending in /scan/inner, so a negative
// check on a directory rules out what lies below it too.
bool has(const std::string& s, const std::string& piece) {
    return s.find(piece) != std::string::npos;
}

// The row name becomes part of the test name, so it must be unique and hold only letters and
// digits. In the first row "-vq" has to print the HOME line of a verbose run, which shows that the
// q was not taken as a second option. In "-ex" the third character is not e, so the extra file
// gets the current path alone and none of its parents.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    ::testing::Values(
        // Letters: only the second character, and for some the third, count.
        OptionCase{"VerboseIgnoresRest", {"-vq", "lib"}, "Tov: HOME=\"{H}\"", "cd {H}/a/b/lib\n"},
        OptionCase{"ListAliasesThirdS", {"-lsx"}, "Tov: aliasfile: {H}/alias.tov", "\n"},
        OptionCase{"ExtraThirdCharNotE",
                   {"-ex"},
                   "",
                   "\n",
                   [](const CliEnv& e) { EXPECT_EQ(e.read("extra.tov"), e.home() + "\n"); }},
        OptionCase{"NoGoScript", {"-GN", "lib"}, "-> {H}/a/b/lib", "-"},
        OptionCase{"NoGoScriptLong", {"--no-go-script", "lib"}, "", "-"},
        OptionCase{"VerboseBeforeGN", {"-v", "-GN", "lib"}, "Tov: use_GoScript = 0\n", "-"},
        OptionCase{"DumpLong", {"--to-stdout", "src"}, "{H}/other/src\n{H}/src\n", "\n"},
        OptionCase{"DirectCdLong", {"--direct-cd", "scan/inner"}, "", "cd {H}/scan/inner\n"},
        // Values belong to the exact option word before them.
        OptionCase{"TwoWordsLastWins", {"src", "lib"}, "", "cd {H}/a/b/lib\n"},
        OptionCase{"ScanThenSearch",
                   {"-S", "{H}/scan", "inner"},
                   "",
                   "cd {H}/scan/inner\n",
                   [](const CliEnv& e) { EXPECT_FALSE(has(treedata(e), "/src")); }},
        OptionCase{"GluedValueIsSearch",
                   {"-Sfoo", "scan"},
                   "",
                   "cd {H}/scan\n",
                   [](const CliEnv& e) { EXPECT_TRUE(has(treedata(e), "/other/src")); }},
        // An option without its value is a usage error: nothing is done.
        OptionCase{"ValueOptionLast", {"lib", "-x"}, "", "\n", nullptr, "", 2},
        OptionCase{"ValueCannotBeOption", {"lib", "-f", "-x"}, "", "\n", nullptr, "", 2},
        OptionCase{"GoFileOption",
                   {"-G", "{H}/gone", "-V"},
                   "tov 6.0.1 (2017-08-28) - Quick Folder Hopper",
                   "-",
                   [](const CliEnv& e) { EXPECT_EQ(e.read("gone/tov.go"), "\n"); }},
        OptionCase{"ExtraFileOnly",
                   {"-f", "{H}/other.tov", "lib"},
                   "Tov: No directory found matching lib\n",
                   "\n",
                   nullptr,
                   "",
                   1},
        // Order: -x only affects scans after it; -y only removals after it.
        OptionCase{"ExcludeBeforeScan",
                   {"-x", "{H}/scan", "-s"},
                   "",
                   "\n",
                   [](const CliEnv& e) {
                       // This check alone would also pass if the scan had left an empty file; the
                       // next one makes sure that the rest of the tree is still listed.
                       EXPECT_FALSE(has(treedata(e), "/scan"));
                       EXPECT_TRUE(has(treedata(e), "/a/b/lib"));
                   }},
        OptionCase{"ExcludeAfterScan",
                   {"-s", "-x", "{H}/scan"},
                   "",
                   "\n",
                   [](const CliEnv& e) { EXPECT_TRUE(has(treedata(e), "/scan/inner")); }},
        OptionCase{"AssumeYesAfterRemoveAsks",
                   {"-rmtree", "{H}/a", "-y"},
                   "",
                   "\n",
                   [](const CliEnv& e) { EXPECT_TRUE(e.exists("a/b/lib")); },
                   "n\n",
                   1},
        OptionCase{"AssumeYesBeforeRemove",
                   {"-y", "-rmtree", "{H}/a"},
                   "",
                   "\n",
                   [](const CliEnv& e) {
                       // The input would decline the removal, so the directory can be gone only if
                       // -y stopped the question from being asked.
                       EXPECT_FALSE(e.exists("a"));
                       // One piece covers the entries a/b and a/b/lib, as both contain it; the
                       // entry for a itself is not covered.
                       EXPECT_FALSE(has(treedata(e), "/a/b"));
                   },
                   "n\n"},
        OptionCase{"AddThenSearch", {"-a", "lib"}, "", "cd {H}/a/b/lib\n", nullptr},
        OptionCase{"OtherUserMissing", {"-u", "root", "src"}, "", "cd {H}/src\n", nullptr},
        OptionCase{"PlusIgnoredLetter", {"+q", "lib"}, "", "cd {H}/a/b/lib\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Help for -h, -t, unknown letters, anything above 'z' and unknown long names.
class Help : public ::testing::TestWithParam<std::string> {};

// The word lib after the option names a real, listed directory. A go-script holding just a line
// feed therefore shows that the run ended at the help and did not go on to search.
TEST_P(Help, PrintsUsageAndEnds) {
    CliEnv env;
    env.mkdirs({"lib"});
    env.writeTreedata({env.path("lib")});
    RunResult r = env.run({GetParam(), "lib"});
    // What the help shows ends well; anything unknown is named first.
    bool known = GetParam() == "-h" || GetParam() == "-t" || GetParam() == "--help";
    EXPECT_EQ(r.status, known ? 0 : 2);
    // The usage goes to standard output in both cases; an unknown word differs by its status and
    // by the line on standard error.
    EXPECT_EQ(r.out, kHelp);
    // The message repeats the whole word, not just the letter: "-~x" is named in full, and so is
    // "--verbose=1", although --verbose alone is a valid option.
    EXPECT_EQ(r.err, known ? "" : "Tov: error: unknown option: " + GetParam() + "\n");
    EXPECT_EQ(env.goScript(), "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, Help,
                         ::testing::Values("-h", "-t", "-p", "--help", "--nonsense", "-{", "-~x",
                                           "--verbose=1"),
                         [](const auto& info) {
                             std::string n;
                             // Test names allow no punctuation, so other characters become
                             // underscores. The cast is needed because isalnum is undefined for
                             // negative char values.
                             for (char c : info.param)
                                 n += std::isalnum((unsigned char)c) ? c : '_';
                             // The index keeps names apart when words fold to the same text: "-{"
                             // at index 5 becomes "__5", and "-~x" at index 6 becomes "__x6".
                             return n + std::to_string(info.index);
                         });

TEST(Texts, VersionAndLicence) {
    CliEnv env;
    // Fixes the locale so that the text does not depend on the LANG of the machine running the
    // tests.
    env.env["LANG"] = "C";
    RunResult v = env.run({"--version"});
    std::vector<std::string> l = tovtest::lines(v.out);
    // An ASSERT, because the lines below index up to l[12] and would read past the end of a
    // shorter output.
    ASSERT_GE(l.size(), 14u);
    EXPECT_EQ(l[0], "tov 6.0.1 (2017-08-28) - Quick Folder Hopper");
    EXPECT_EQ(l[1], "Chdir for Dos and Unix.");
    EXPECT_EQ(l[2], "");
    // Calling rfind with position 0 can match only at the start, so this is a prefix test. The
    // rest of the line depends on the installed ncurses.
    EXPECT_EQ(l[5].rfind("Interface: ncurses version ", 0), 0u) << l[5];
    EXPECT_EQ(l[6], "ASCII_TREE=0");
    EXPECT_EQ(l[8].rfind("Current locale uses CP", 0), 0u);
    EXPECT_EQ(l[12], "Download the latest executables and sources from:");
    EXPECT_EQ(env.goScript(), "\n");

    RunResult lic = env.run({"-L"});
    EXPECT_EQ(lic.out.rfind("tov 6.0.1 (2017-08-28) - Quick Folder Hopper\n", 0), 0u);
    // The line feed inside the expected piece also pins where the licence text is wrapped.
    EXPECT_NE(lic.out.find("either version 2\nof the License, or (at your option) any later"),
              std::string::npos);
    // The last five bytes are "USA." and its line feed. With fewer than five bytes of output the
    // subtraction wraps and substr throws, which fails the test as well.
    EXPECT_EQ(lic.out.substr(lic.out.size() - 5), "USA.\n");
}

TEST(Texts, CodePageOfTheLocale) {
    CliEnv env;
    // With a UTF-8 locale the number in the line must be 65001; the test above, under the C
    // locale, checks only how that line begins.
    env.env["LANG"] = "C.UTF-8";
    EXPECT_NE(env.run({"-V"}).out.find("Current locale uses CP65001 encoding.\n"),
              std::string::npos);
}

// Environment values that do not fit end the process with status 1.
struct FatalCase {
    // The variable that is set and the name in the message are kept apart because they can differ:
    // an oversized TOVHOME is reported as "HOME or TOVHOME".
    const char* name;
    const char* variable;
    std::size_t length;
    const char* message_name;
};

class FatalEnv : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalEnv, EndsWithStatusOne) {
    CliEnv env;
    // The length counts the leading slash, so 1005 gives one slash and 1004 times x. A length of 0
    // would wrap in the subtraction, so rows need at least 1.
    env.env[GetParam().variable] = "/" + std::string(GetParam().length - 1, 'x');
    RunResult r = env.run({"foo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("Tov: error: Value of environment variable ") +
                         GetParam().message_name + " is too long.\n");
    // Such a run ends before any go-script is written, unlike a usage error, which leaves one with
    // a single line feed.
    EXPECT_FALSE(env.exists("tov.go"));
}

INSTANTIATE_TEST_SUITE_P(Table, FatalEnv,
                         ::testing::Values(FatalCase{"Home", "HOME", 1005, "HOME"},
                                           FatalCase{"TovHome", "TOVHOME", 1005, "HOME or TOVHOME"},
                                           FatalCase{"UsersHome", "TOVUSERSHOME", 1025,
                                                     "TOVUSERSHOME"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows above run under the suite name Table/FatalEnv, so this plain TEST does not share a
// suite with their fixture class, which gtest would reject.
TEST(FatalEnv, LimitsThemselvesAreFine) {
    CliEnv env;
    // One slash and 1023 times x make 1024 bytes, one less than the 1025 refused in the table. The
    // pair marks the exact limit, so both move together if it changes.
    env.env["TOVUSERSHOME"] = "/" + std::string(1023, 'x');
    EXPECT_EQ(env.run({"-V"}).status, 0);
}

TEST(UserFiles, TooLongCandidateEndsTheRun) {
    CliEnv env;
    // The value has 1001 bytes and is accepted by itself. The slash and the 20-byte user name add
    // 21, and "/treedata.tov" adds 13, giving a path of 1035 bytes, so the error must come from
    // the assembled path.
    env.env["TOVUSERSHOME"] = "/" + std::string(1000, 'x');
    RunResult r = env.run({"-u", std::string(20, 'u'), "foo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("TOVUSERSHOME is too long"), std::string::npos);
}

TEST(UserFiles, RootUsesTheRootBase) {
    CliEnv env;
    RunResult r = env.run({"-u", "root", "foo"});
    // The message lists both places that are tried, directly in the user's directory and in its
    // .tov directory. The double slash is part of the expected text. The test needs a machine
    // without a readable tree-data file in either place.
    EXPECT_NE(r.err.find("Unable to read file //root/treedata.tov or //root/.tov/treedata.tov\n"),
              std::string::npos)
        << r.err;
}

TEST(UserFiles, OtherUsersTreedataIsSearched) {
    CliEnv env;
    env.mkdirs({"users/ann/.tov", "annsproj"});
    // The tree-data file goes into ann's .tov directory, the second of the two places. The test
    // writes none in HOME.
    env.write("users/ann/.tov/treedata.tov", env.path("annsproj") + "\n");
    env.env["TOVUSERSHOME"] = env.path("users");
    RunResult r = env.run({"-u", "ann", "annsproj"});
    EXPECT_EQ(env.goScript(), "cd " + env.path("annsproj") + "\n") << r.err;
}

TEST(Lists, VerboseReportShowsFilters) {
    CliEnv env;
    // The empty part between the two semicolons and the one after the last must vanish: only src
    // and lib are reported, each wrapped in stars.
    env.env["TOVFILTER"] = "src;;lib;";
    env.env["TOVBAN"] = "/nowhere";
    // The order of the words matters here: -V ends the run before the lists are reported, so the
    // second run replaces it with a dump to reach the report.
    RunResult r = env.run({"-v", "-x", "/ex", "-V"});
    EXPECT_EQ(r.out.find("filtering"), std::string::npos) << "-V ends before the report";
    r = env.run({"-v", "-x", "/ex", "-od", "zzz"});
    // The lines are matched as one string, which fixes their order and leaves no room for a line
    // in between, such as a filter made from an empty part.
    EXPECT_NE(r.out.find("Tov: banning {/nowhere}\nTov: excluding {/ex}\nTov: filtering "
                         "{*src*}\nTov: filtering {*lib*}\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Tov: TOVSCAN is not defined\n"), std::string::npos);
}

TEST(Alias, AddsTheCurrentDirectoryAndEnds) {
    CliEnv env;
    env.mkdirs({"work/deep"});
    // The third argument is the directory the tool runs in, and that is the path the alias gets.
    // The word lib must be ignored, which the bare line feed in the go-script confirms.
    RunResult r = env.run({"-l", "dp", "lib"}, "", "work/deep");
    EXPECT_EQ(env.read("alias.tov"), "dp " + env.path("work/deep") + "\n");
    EXPECT_EQ(r.out, "Tov: " + env.path("work/deep") + " added to aliasfile " +
                         env.path("alias.tov") + "\n");
    EXPECT_EQ(env.goScript(), "\n");
    // A second run reads the alias file left by the first and must resolve the new name to its
    // directory.
    env.run({"dp"});
    EXPECT_EQ(env.goScript(), "cd " + env.path("work/deep") + "\n");
}

// An alias name that the alias file cannot hold as one word (only a blank
// separates the name from the directory) is refused: the line would name
// another directory.
TEST(Alias, NameThatIsNoWordIsRefused) {
    CliEnv env;
    env.mkdirs({"work/deep"});
    // The names have a blank inside, a blank in front, and no characters at all. Written out, "sp
    // ace" would read back as the alias sp with a directory starting with "ace".
    for (const char* name : {"sp ace", " lead", ""}) {
        RunResult r = env.run({"-l", name}, "", "work/deep");
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("Not written to " + env.path("alias.tov") +
                             ", an alias name is one word without blanks"),
                  std::string::npos)
            << name << ": " << r.err;
        // The refusal has to come before the file is created. As the loop shares one HOME, a file
        // left by one name would fail the later names too.
        EXPECT_FALSE(env.exists("alias.tov")) << name;
    }
}

// "-d" replaces a drive letter of the stack file, and only before a stack move.
TEST(StackFile, DriveOptionChangesOnlyADrivePrefix) {
    CliEnv env;
    // On Unix "c:" and "e:" are ordinary directory names, so the drive prefix can be tested with
    // relative paths and no real drives.
    env.mkdirs({"c:", "e:", "there"});
    env.write("e:/st.tov", "0 0\n" + env.path("there") + "\n");
    env.env["TOVSTACKFILE"] = "c:/st.tov";
    // The option turns c:/st.tov into e:/st.tov, the only place with a stack, so reaching the
    // directory shows that the letter was replaced.
    env.run({"-d", "e", "+"});
    EXPECT_EQ(env.goScript(), "cd " + env.path("there") + "\n");
    EXPECT_FALSE(env.exists("c:/st.tov"));

    // The same file is now named by an absolute path. It begins with a slash rather than a drive
    // letter, so -d x must leave it alone; the run also relies on the stack the first one left
    // there.
    env.env["TOVSTACKFILE"] = env.path("e:/st.tov");
    env.run({"-d", "x", "+"});
    EXPECT_EQ(env.goScript(), "cd " + env.path("there") + "\n");
    EXPECT_FALSE(env.exists("x:"));
}

} // namespace
