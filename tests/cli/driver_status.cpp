// Exit statuses and usage errors: 0 when the run got where it was asked to
// go or did what it was told, 1 when it did not, 2 when the command line
// could not be read (and then nothing at all is done).
#include "support/cli_env.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

// HOME has a/src, b/src, lib, empty and full/x; the tree-data file also
// lists a directory that is gone.
void setUpHome(const CliEnv& env) {
    // Checks what the exit status says about a run, first in one table of command lines and then
    // in tests of the usage errors and of first use. Most tests start from the same small HOME,
    // built by one helper before the tool is run. For usage errors the tree-data file is read
    // before and after, with -a placed ahead of the faulty word, so an option that acted too early
    // would show as a changed file.
    env.mkdirs({"a/src", "b/src", "lib", "empty", "full/x", "-old"});
    // The HOME directory itself is not listed, so an -a run there would alter the file. The name
    // -old begins with a dash to test words after "--".
    env.writeTreedata({env.path("a/src"), env.path("b/src"), env.path("lib"), env.path("empty"),
                       env.path("full"), env.path("gone"), env.path("-old")});
}

// The fields are filled by position, so a row with a prepare step gives the input too, even when
// it is empty.
struct StatusCase {
    const char* name;
    std::vector<std::string> args; // "{H}" stands for HOME
    int status;
    std::string input = "";
    // Runs after the common setup and before the measured run, and may call the tool itself: the
    // StackDump row first changes to lib so that the stack has something to print, while
    // StackDumpEmpty skips this and expects 1.
    std::function<void(const CliEnv&)> prepare = nullptr;
};

std::vector<std::string> expand(const std::vector<std::string>& args, const std::string& home) {
    std::vector<std::string> out;
    for (std::string a : args) {
        for (std::size_t at; (at = a.find("{H}")) != std::string::npos;) a.replace(at, 3, home);
        out.push_back(a);
    }
    return out;
}

class Status : public ::testing::TestWithParam<StatusCase> {};

TEST_P(Status, TellsWhetherTheRunDidItsJob) {
    const StatusCase& c = GetParam();
    CliEnv env;
    setUpHome(env);
    if (c.prepare) c.prepare(env);
    RunResult r = env.run(expand(c.args, env.home()), c.input);
    EXPECT_EQ(r.status, c.status) << "out:\n" << r.out << "err:\n" << r.err;
}

// With -o, src matches a/src and b/src, so the input "2\n" picks an entry and gives 0, while "0\n"
// aborts and gives 1. A directory named tov.go blocks the go-script in GoScriptNotWritten. A
// failed command gives 1 even beside one that worked, but a successful search after it brings the
// status back to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Status,
    ::testing::Values(
        // Searches.
        StatusCase{"Found", {"lib"}, 0}, StatusCase{"Home", {}, 0},
        StatusCase{"NothingFound", {"nosuch"}, 1}, StatusCase{"CannotEnter", {"gone"}, 1},
        StatusCase{"ListChoiceAborted", {"-o", "src"}, 1, "0\n"},
        StatusCase{"ListChosen", {"-o", "src"}, 0, "2\n"},
        StatusCase{"DirectChange", {"-c", "lib"}, 0},
        StatusCase{"GoScriptNotWritten",
                   {"-G", "{H}/gs", "lib"},
                   1,
                   "",
                   [](const CliEnv& env) { env.mkdirs({"gs/tov.go"}); }},
        // Dumps: status 1 when they found nothing to print.
        StatusCase{"DumpMatches", {"-od", "src"}, 0}, StatusCase{"DumpOne", {"-od", "lib"}, 0},
        StatusCase{"DumpNothing", {"-od", "nosuch"}, 1},
        StatusCase{"TreeDumpMatches", {"-gd", "src"}, 0},
        StatusCase{"TreeDumpEverything", {"-gd"}, 0},
        StatusCase{"StackDump", {"-od", "="}, 0, "", [](const CliEnv& env) { env.run({"lib"}); }},
        StatusCase{"StackDumpEmpty", {"-od", "="}, 1},
        StatusCase{"StackChoiceAborted",
                   {"-o", "="},
                   1,
                   "0\n",
                   [](const CliEnv& env) { env.run({"lib"}); }},
        // Commands.
        StatusCase{"AddPath", {"-a"}, 0}, StatusCase{"Scan", {"-s"}, 0},
        StatusCase{"ScanNoDirectory", {"-S", "{H}/nosuch"}, 1},
        StatusCase{"ScanMissingExcludeFile", {"-xf", "{H}/nosuch.tov", "-s"}, 1},
        StatusCase{"Make", {"-m", "new"}, 0},
        StatusCase{"MakeWithoutParent", {"-m", "no/such/new"}, 1},
        StatusCase{"MakeExisting", {"-m", "lib"}, 1}, StatusCase{"Remove", {"-r", "empty"}, 0},
        StatusCase{"RemoveNotEmpty", {"-r", "full"}, 1},
        StatusCase{"RemoveMissing", {"-r", "nosuch"}, 1},
        StatusCase{"RemoveTreeDeclined", {"-rmtree", "full"}, 1, "n\n"},
        StatusCase{"RemoveTree", {"-y", "-rmtree", "full"}, 0},
        StatusCase{"AliasAdded", {"-l", "web"}, 0}, StatusCase{"AliasesListed", {"-ls"}, 0},
        StatusCase{"OneFailureAmongCommands", {"-m", "new", "-r", "nosuch"}, 1},
        StatusCase{"CommandFailedButFound", {"-r", "nosuch", "lib"}, 0},
        // Fixed texts.
        StatusCase{"Version", {"-V"}, 0}, StatusCase{"Licence", {"-L"}, 0},
        StatusCase{"Help", {"-h"}, 0}, StatusCase{"LongHelp", {"--help"}, 0},
        StatusCase{"HelpT", {"-t"}, 0},
        // Usage errors.
        StatusCase{"UnknownOption", {"--hlep"}, 2}, StatusCase{"UnknownLetter", {"-p"}, 2},
        StatusCase{"MissingValue", {"-m"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// An option whose value is missing: the message, status 2, nothing done,
// not even by the options before it.
class MissingValue : public ::testing::TestWithParam<std::string> {};

TEST_P(MissingValue, IsReportedAndNothingIsDone) {
    CliEnv env;
    setUpHome(env);
    std::string before = env.read("treedata.tov");
    // The option stands last, before another option, and before "+". In the last two a word does
    // follow, but it must not be taken as the value.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-a", GetParam()},
                                                 {"-a", GetParam(), "-s"},
                                                 {"-a", GetParam(), "+"}}) {
        RunResult r = env.run(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.err, "Tov: error: option " + GetParam() + " needs a value\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(env.read("treedata.tov"), before) << "-a must not have run";
        // A go-script is still written, holding just a line feed, so no destination from an
        // earlier run remains in it.
        EXPECT_EQ(env.goScript(), "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MissingValue,
                         ::testing::Values("-l", "-f", "+f", "-n", "+n", "-u", "+u", "-d", "-S",
                                           "+S", "-z", "-A", "-E", "-m", "-M", "-r", "-rmtree",
                                           "-G", "-x", "-xf", "--unalias"),
                         [](const auto& info) {
                             std::string n;
                             // The plus is spelled out because dropping it would give "-f" and
                             // "+f" the same name; they become "f" and "plusf". Dashes are
                             // dropped, and with no index added, a new option must not fold to a
                             // name already used.
                             for (char c : info.param)
                                 if (c == '+')
                                     n += "plus";
                                 else if (std::isalnum(static_cast<unsigned char>(c)))
                                     n += c;
                             return n;
                         });

TEST(UsageErrors, UnknownOptionIsNamedBeforeTheUsage) {
    CliEnv env;
    setUpHome(env);
    // The usage is taken from a run of -h instead of a second copy of the text; the ASSERT below
    // stops the test if that run did not print it.
    std::string help = env.run({"-h"}).out;
    ASSERT_EQ(help.rfind("Usage: tov [options] [directory]\n", 0), 0u);
    for (const char* word : {"--hlep", "-p", "-{", "--verbose=1"}) {
        std::string before = env.read("treedata.tov");
        // The faulty word stands between a valid option and a valid directory, and neither of them
        // may take effect.
        RunResult r = env.run({"-a", word, "lib"});
        EXPECT_EQ(r.status, 2) << word;
        EXPECT_EQ(r.err, std::string("Tov: error: unknown option: ") + word + "\n");
        EXPECT_EQ(r.out, help);
        EXPECT_EQ(env.read("treedata.tov"), before) << "-a must not have run";
        EXPECT_EQ(env.goScript(), "\n");
    }
}

TEST(UsageErrors, DoubleDashEndsTheOptions) {
    CliEnv env;
    setUpHome(env);
    std::string before = env.read("treedata.tov");
    // Without the "--" the dash would make this word an option.
    RunResult r = env.run({"--", "-old"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(env.goScript(), "cd " + env.path("-old") + "\n");
    // After "--" every word is a directory word, also one that looks like an option.
    r = env.run({"--", "-a", "-old"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(env.read("treedata.tov"), before);
    EXPECT_EQ(env.goScript(), "cd " + env.path("-old") + "\n");
    // Options before it still act.
    r = env.run({"-od", "--", "src"});
    EXPECT_EQ(r.out, env.path("a/src") + "\n" + env.path("b/src") + "\n");
    // An option whose value would be "--" has none.
    r = env.run({"-m", "--", "x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(env.exists("x"));
}

TEST(UsageErrors, SeveralDirectoryWordsAreNamedOnce) {
    CliEnv env;
    setUpHome(env);
    RunResult r = env.run({"a", "b", "lib"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Tov: several directory words given; searching for the last one, \"lib\"; "
                     "quote wildcard patterns\n");
    EXPECT_EQ(env.goScript(), "cd " + env.path("lib") + "\n");
    // A value is not a directory word.
    r = env.run({"-x", "/tmp", "lib"});
    EXPECT_EQ(r.err, "");
}

// The README's check after installing, and TOVHOME on first use.
TEST(FirstUse, VersionCheckLeavesNothingAndTovHomeIsCreated) {
    CliEnv env;
    RunResult r = env.run({"-GN", "-V"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(env.exists("tov.go")) << "no stray go-script in HOME";
    // None of the directories on this path is made by the test, so the tool has to create the
    // parents as well.
    const std::string place = env.root() + "/data/share/tov";
    env.env["TOVHOME"] = place;
    r = env.run({"-GN", "-V"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Asks for write permission and not just existence, since the tool keeps its files there.
    EXPECT_EQ(::access(place.c_str(), W_OK), 0) << "TOVHOME created on first use";
    env.mkdirs({"lib"});
    r = env.run({"lib"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The go-script now lies outside HOME, so it is read by its full path instead of through the
    // CliEnv helpers, which work from HOME.
    EXPECT_EQ(tovtest::readFile(place + "/tov.go"), "cd " + env.path("lib") + "\n");
    EXPECT_FALSE(env.exists("treedata.tov")) << "nothing of the tool's in HOME";
}

} // namespace
