// Tab completion typed into real interactive shells (bash, zsh, fish) in a
// terminal.
#include "support/cli_env.h"
#include "support/tmux.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

const std::string kCompletion = std::string(TOV_SOURCE_DIR) + "/completion";
const std::string kFunctions = std::string(TOV_SOURCE_DIR) + "/shell";

struct Shell {
    const char* name;
    std::vector<std::string> argv;
    // Loads the shell function and the completion, as a start-up file
    // would; must print "ready-2" when done.
    std::string setup;
    // After a Tab that inserted the common beginning of several names, the
    // keys that list them (bash rings the bell once first).
    std::vector<std::string> listKeys;
};

std::string findShell(const char* name) {
    for (std::string dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
    return "";
}

// Starts shell (found at path) in tmux in env's home, with the tool first on
// PATH and the function and completion loaded; false when it did not come up.
bool startShell(TmuxSession& tmux, CliEnv& env, const Shell& shell, const std::string& path) {
    std::string bin = env.root() + "/bin";
    makeDirs(bin);
    if (::symlink(tovBinary().c_str(), (bin + "/tov").c_str()) != 0) return false;
    std::map<std::string, std::string> vars = env.env;
    vars["PATH"] = bin + ":" + vars["PATH"];
    vars["TERM"] = "screen";
    vars["XDG_CONFIG_HOME"] = env.root() + "/config";
    vars["XDG_DATA_HOME"] = env.root() + "/data";
    std::vector<std::string> argv = shell.argv;
    argv[0] = path;
    if (!tmux.start(argv, vars, env.home())) return false;
    tmux.type(shell.setup);
    tmux.sendKeys({"Enter"});
    return tmux.waitFor("ready-2");
}

std::vector<Shell> shells() {
    return {
        {"bash",
         {"bash", "--norc", "--noprofile"},
         ". " + shq(kFunctions + "/tov.sh") + "; . " + shq(kCompletion + "/tov.bash") +
             "; PS1='$ '; echo ready-$((1+1))",
         {"Tab", "Tab"}},
        {"zsh",
         {"zsh", "-f"},
         ". " + shq(kFunctions + "/tov.sh") + "; fpath=(" + shq(kCompletion) +
             " $fpath); autoload -Uz compinit; compinit -u -D; PS1='%% '; echo ready-$((1+1))",
         {"Tab"}},
        {"fish",
         {"fish", "--no-config"},
         "source " + shq(kFunctions + "/tov.fish") + "; source " + shq(kCompletion + "/tov.fish") +
             "; echo ready-(math 1+1)",
         {"Tab"}},
    };
}

// A name that runs commands wherever a shell expands it.
const char kCommandName[] = "odd/cmd`touch ran`$(touch ran)$HOME";

struct TabCase {
    const char* name;
    const char* typed;
    const char* inserted; // the line after the first Tab
    const char* listed;   // shown after a second Tab, or null
    const char* goesTo;   // with Enter after the Tab, the shell's new directory
};

const TabCase kTabCases[] = {
    {"CompletesTrailingComponents", "tov proj/s", "tov proj/src", nullptr, nullptr},
    {"QuotesABlank", "tov my", "tov my\\ dir", nullptr, "my dir"},
    // The common beginning first, then the list.
    {"ListsSeveralNames", "tov sr", "tov src", "srcold", nullptr},
    {"CompletesAnOption", "tov --wild-m", "tov --wild-match-only", nullptr, nullptr},
    {"CompletesALongOnlyOption", "tov --unb", "tov --unban", nullptr, nullptr},
    {"CompletedNameGoesThere", "tov proj/s", "tov proj/src", nullptr, "proj/src"},
    // The word reaches the tool unquoted; each shell quotes the completed
    // name in its own way.
    {"AfterABackslashBlank", "tov Tax\\ R", "Return", nullptr, "Tax Return"},
    {"InsideAnOpenQuote", "tov 'Tax R", "Return", nullptr, "Tax Return"},
    // Wildcard characters of a name reach the tool as sets: the word finds
    // that directory only.
    {"NameWithASet", "tov br", "ack", nullptr, "odd/br[ack]et"},
    {"NameWithQuotesAndWildcards", "tov it", "zq", nullptr, "odd/it's \"a*b?\" [zq]"},
    // Command substitutions and variables of a name stay text.
    {"NameWithCommandCharacters", "tov cmd", "HOME", nullptr, kCommandName},
    {"NameWithCommandCharactersInAQuote", "tov \"cmd", "HOME", nullptr, kCommandName},
    {"NameWithParentheses", "tov par", "ran", nullptr, "odd/par(touch ran)"},
    {"NameWithASemicolon", "tov semi", "ran", nullptr, "odd/semi;touch ran"},
    // Under the UTF-8 locale of the runs, letters fold as the search folds
    // them.
    {"AccentedNameInAnotherCase", "tov éc", "tov École", nullptr, "École"},
};

class TabCompletion : public ::testing::TestWithParam<std::tuple<Shell, TabCase>> {};

TEST_P(TabCompletion, InARealShell) {
    const Shell& shell = std::get<0>(GetParam());
    const TabCase& c = std::get<1>(GetParam());
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    std::string path = findShell(shell.name);
    if (path.empty()) GTEST_SKIP() << shell.name << " is not installed";

    CliEnv env;
    env.mkdirs({"proj/src", "other/src", "srcold", "my dir", "Tax Return", "odd/br[ack]et",
                "odd/brXet", "odd/it's \"a*b?\" [zq]", "odd/it's XaXbX zq", kCommandName,
                "odd/par(touch ran)", "odd/semi;touch ran", "École"});
    env.writeTreedata({env.home(), env.path("proj"), env.path("proj/src"), env.path("other"),
                       env.path("other/src"), env.path("srcold"), env.path("my dir"),
                       env.path("Tax Return"), env.path("odd"), env.path("odd/br[ack]et"),
                       env.path("odd/it's \"a*b?\" [zq]"), env.path(kCommandName),
                       env.path("odd/par(touch ran)"), env.path("odd/semi;touch ran"),
                       env.path("École")});
    TmuxSession tmux(100, 30);
    ASSERT_TRUE(startShell(tmux, env, shell, path)) << tmux.capture();

    tmux.type(c.typed);
    tmux.sendKeys({"Tab"});
    EXPECT_TRUE(tmux.waitFor(c.inserted)) << shell.name << ":\n" << tmux.capture();
    if (c.listed) {
        tmux.sendKeys(shell.listKeys);
        EXPECT_TRUE(tmux.waitFor(c.listed)) << shell.name << ":\n" << tmux.capture();
    }
    // Completion went nowhere and wrote no go-script.
    EXPECT_FALSE(env.exists("tov.go"));
    if (c.goesTo) {
        tmux.sendKeys({"Enter"});
        tmux.type("pwd");
        tmux.sendKeys({"Enter"});
        EXPECT_TRUE(tmux.waitFor("pwd\n" + env.path(c.goesTo) + "\n")) << shell.name << ":\n"
                                                                       << tmux.capture();
    }
    EXPECT_FALSE(env.exists("ran")) << shell.name << ": a completed name ran a command";
}

INSTANTIATE_TEST_SUITE_P(Shells, TabCompletion,
                         ::testing::Combine(::testing::ValuesIn(shells()),
                                            ::testing::ValuesIn(kTabCases)),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).name) + "_" +
                                    std::get<1>(i.param).name;
                         });

// bash breaks a word at '=', so a reply can only be added after it: a name
// that begins with '=' (offered as "[=]list", which the search finds) is
// not inserted there, where it would make "=[=]list", a stack move.
TEST(TabCompletionBash, NothingIsAddedAfterAWordBreakThatTheReplyLacks) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    const Shell bash = shells()[0];
    std::string path = findShell(bash.name);
    if (path.empty()) GTEST_SKIP() << "bash is not installed";
    CliEnv env;
    env.mkdirs({"odd/=list"});
    env.writeTreedata({env.home(), env.path("odd"), env.path("odd/=list")});
    TmuxSession tmux(100, 30);
    ASSERT_TRUE(startShell(tmux, env, bash, path)) << tmux.capture();
    tmux.type("tov =li");
    tmux.sendKeys({"Tab"});
    tmux.type("X");
    EXPECT_TRUE(tmux.waitFor("$ tov =liX")) << tmux.capture();
    tmux.sendKeys({"C-c"});
}

} // namespace
