// Real shells read the go-script and the shell functions: for every kind of
// name, each shell must end up in exactly that directory and run nothing
// else.
#include "support/cli_env.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;
using tovtest::shq;

struct Shell {
    const char* name;
    std::vector<std::string> argv; // followed by the script
    bool fish = false;
};

const std::vector<Shell>& shells() {
    static const std::vector<Shell> all = {
        {"bash", {"bash", "--noprofile", "--norc", "-c"}},
        {"dash", {"dash", "-c"}},
        {"zsh", {"zsh", "-f", "-c"}},
        {"ksh", {"ksh", "-c"}},
        {"mksh", {"mksh", "-c"}},
        {"fish", {"fish", "--no-config", "-c"}, true},
    };
    return all;
}

// Every shell, and zsh once more with each option that gives more characters
// a meaning.
const std::vector<Shell>& goScriptReaders() {
    static const std::vector<Shell> all = [] {
        std::vector<Shell> v = shells();
        for (const char* opt : {"extendedglob", "magic_equal_subst", "kshglob", "rcquotes"})
            v.push_back({opt, {"zsh", "-f", "-o", opt, "-c"}});
        return v;
    }();
    return all;
}

// The full path of a program on PATH ("" when there is none): runs go
// through execve, which does not search.
std::string which(const std::string& name) {
    std::string cmd = "command -v " + shq(name);
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "";
    char buf[4096];
    std::string out;
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

RunResult runShell(const CliEnv& env, const Shell& sh, const std::string& script,
                   const std::string& cwd) {
    std::vector<std::string> argv = sh.argv;
    argv[0] = which(argv[0]);
    argv.push_back(script);
    return env.exec(argv, "", cwd);
}

struct NameCase {
    const char* label;
    std::string name;
};

const std::vector<NameCase>& nastyNames() {
    static const std::vector<NameCase> all = {
        {"space", "my dir"},
        {"quotes", "it's \"quoted\""},
        {"dollar", "$HOME$1${x}"},
        {"backquote", "`touch bq`"},
        {"backslash", "back\\slash\\"},
        {"glob", "*?[]a[!b]"},
        {"braces", "{a,b}"},
        {"tab", "tab\there"},
        {"newline", "new\nline"},
        {"newlineCommand", "x\ntouch nl\n"},
        {"tilde", "~"},
        {"tildeUser", "~root"},
        {"bang", "!!bang!"},
        {"hash", "#hash # x"},
        {"dash", "-leading"},
        {"plus", "+p=1%s"},
        {"utf8", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
        {"highBytes", "raw\xff\xfe\x80"},
        {"substitution", "$(touch x)"},
        {"semicolons", "a;b&c|d<e>f"},
        {"caret", "^a^b"},
        {"carriageReturn", "cr\rx"},
        {"equalsTilde", "p=~/x"},
        {"hashAfter", "ab#"},
        {"hashFirst", "#x"},
        {"caretFirst", "^a"},
        {"tildeInside", "x~y"},
        {"bangFirst", "!x"},
        {"bangInside", "a!b"},
        {"equalsFirst", "=x"},
        {"controls",
         [] {
             std::string c = "c";
             for (int b = 1; b < 0x20; ++b) c += static_cast<char>(b);
             return c + "\x7f";
         }()},
    };
    return all;
}

class GoScript : public ::testing::TestWithParam<NameCase> {};

// The tool enters the directory and writes the go-script; every shell that
// reads it lands exactly there, and nothing in the name runs.
TEST_P(GoScript, EveryShellLandsThere) {
    CliEnv env;
    std::string dir = env.path("n/" + GetParam().name);
    tovtest::makeDirs(dir);
    env.mkdirs({"side"});
    // Line feeds and carriage returns cannot live in a tree-data file: such
    // names are entered directly.
    RunResult r;
    if (GetParam().name.find_first_of("\r\n") != std::string::npos) {
        r = env.run({"-c", dir});
    } else {
        env.write("only.tov", dir + "\n");
        r = env.run({"-f", env.path("only.tov"), "*"});
    }
    ASSERT_EQ(r.status, 0) << r.err;
    std::string go = env.path("tov.go");
    ASSERT_NE(env.goScript(), "\n") << r.out << r.err;

    // Siblings that a pattern reading of the name would reach instead.
    env.mkdirs({"n/abbb", "n/a", "n/p=" + env.home() + "/x"});
    for (const Shell& sh : goScriptReaders()) {
        if (!tovtest::haveCommand(sh.argv[0])) continue;
        std::string script =
            sh.fish ? "source " + shq(go) + "; and pwd -P" : ". " + shq(go) + " && pwd -P";
        RunResult s = runShell(env, sh, script, env.path("side"));
        EXPECT_EQ(s.out, dir + "\n") << sh.name << " with go-script:\n" << env.goScript();
        EXPECT_EQ(s.err, "") << sh.name;
        EXPECT_EQ(s.status, 0) << sh.name;
        for (const char* trace : {"side/x", "side/bq", "side/nl", "n/x", "x"})
            EXPECT_FALSE(env.exists(trace)) << sh.name << " ran something: " << trace;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, GoScript, ::testing::ValuesIn(nastyNames()),
                         [](const auto& info) { return std::string(info.param.label); });

// Under a locale whose characters may be a byte from 0x80 up and an ASCII
// byte (GBK here; Big5 and Shift_JIS alike), such a byte and a backslash
// after it read as one character: a backquote the backslash was to quote
// would then run a command in bash and ksh. Every shell in that locale lands
// in the directory and runs nothing.
TEST(GoScriptLocale, DoubleByteLocaleLandsThere) {
    CliEnv env;
    const std::string locales = env.root() + "/locales";
    tovtest::makeDirs(locales);
    RunResult made =
        env.exec({"/bin/sh", "-c",
                  "localedef -f GBK -i zh_CN " + shq(locales + "/zh_CN.GBK") + " >/dev/null 2>&1"});
    if (made.status != 0) GTEST_SKIP() << "cannot make a GBK locale with localedef";
    env.env["LOCPATH"] = locales;
    env.env["LC_ALL"] = "zh_CN.GBK";
    env.mkdirs({"side"});
    for (const std::string name :
         {"g\x81`touch$IFS$@ran\x81`z", "\xd6\xd0\x81@x", "q\x81'y", "b\x81\\c", "\x81\x81$HOME"}) {
        std::string dir = env.path("n/" + name);
        tovtest::makeDirs(dir);
        env.write("only.tov", dir + "\n");
        ASSERT_EQ(env.run({"-f", env.path("only.tov"), "*"}).status, 0);
        std::string go = env.path("tov.go");
        for (const Shell& sh : shells()) {
            if (!tovtest::haveCommand(sh.argv[0])) continue;
            std::string script =
                sh.fish ? "source " + shq(go) + "; and pwd -P" : ". " + shq(go) + " && pwd -P";
            RunResult s = runShell(env, sh, script, env.path("side"));
            EXPECT_EQ(s.out, dir + "\n") << sh.name << " with go-script:\n" << env.goScript();
            EXPECT_FALSE(env.exists("side/ran\x81\\")) << sh.name << " ran a command";
        }
    }
}

// A destination whose quoted form is longer than a path buffer is written whole.
TEST(GoScriptLength, DeepDirectoryIsNotCut) {
    CliEnv env;
    std::string dir = env.path("deep");
    while (dir.size() < 900) dir += "/a b (c)";
    tovtest::makeDirs(dir);
    env.write("only.tov", dir + "\n");
    env.run({"-f", env.path("only.tov"), "*"});
    ASSERT_GT(env.goScript().size(), 1100u);
    RunResult s = env.exec({which("bash"), "--noprofile", "--norc", "-c",
                            ". " + shq(env.path("tov.go")) + " && pwd -P"});
    EXPECT_EQ(s.out, dir + "\n");
}

// The shell functions: tov.sh in every POSIX-family shell, tov.fish in fish.
std::string binDir() {
    std::string b = tovtest::tovBinary();
    return b.substr(0, b.rfind('/'));
}

// Where the shells keep their private places without XDG_RUNTIME_DIR.
std::string placesIn(const CliEnv& env) {
    return env.root() + "/tov-" + std::to_string(::getuid());
}

class Functions : public ::testing::TestWithParam<Shell> {
  protected:
    void SetUp() override {
        if (!tovtest::haveCommand(GetParam().argv[0])) GTEST_SKIP() << "not installed";
        env_.mkdirs({"proj/src", "other/lib"});
        env_.writeTreedata({env_.path("proj/src"), env_.path("other/lib")});
        env_.env["PATH"] = binDir() + ":" + env_.env["PATH"];
    }
    std::string load() const {
        std::string file =
            std::string(TOV_SOURCE_DIR) + "/shell/tov." + (GetParam().fish ? "fish" : "sh");
        return (GetParam().fish ? "source " : ". ") + shq(file) + "; ";
    }
    // Prints how many places the shells hold (a builtin last: zsh -c runs a
    // last outside command in its own place, as exec would).
    std::string countPlaces() const {
        std::string ls = "ls " + shq(placesIn(env_)) + " | wc -l";
        return GetParam().fish ? "echo (" + ls + ")" : "echo $(" + ls + ")";
    }
    RunResult run(const std::string& script) const {
        return runShell(env_, GetParam(), load() + script, env_.path("other"));
    }
    CliEnv env_;
};

TEST_P(Functions, ChangeTheShellsDirectory) {
    RunResult r = run("tov src; pwd -P; tov lib; pwd -P");
    EXPECT_EQ(r.out, "-> " + env_.path("proj/src") + "\n" + env_.path("proj/src") + "\n-> " +
                         env_.path("other/lib") + "\n" + env_.path("other/lib") + "\n")
        << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(env_.exists("tov.go")) << "the go-script lives in the shell's own place";
}

// The entries of a directory ("" for none or a missing one), sorted.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_P(Functions, PrivatePlaceIsOwnersOnlyAndRemovedAtExit) {
    std::string var = GetParam().fish ? "$__tov_dir" : "\"$_tov_dir\"";
    struct Where {
        const char* runtime; // XDG_RUNTIME_DIR, relative to the root
        std::string base;
    };
    for (const Where& w :
         {Where{nullptr, placesIn(env_)}, Where{"run", env_.root() + "/run/tov"}}) {
        if (w.runtime) {
            tovtest::makeDirs(env_.root() + "/" + w.runtime);
            env_.env["XDG_RUNTIME_DIR"] = env_.root() + "/" + w.runtime;
        }
        // (A builtin last: zsh -c runs a last outside command in its own
        // place, as exec would.)
        RunResult r = run("stat -c %a " + var + " " + w.base + "; echo " + var);
        std::vector<std::string> out = tovtest::lines(r.out);
        ASSERT_EQ(out.size(), 3u) << r.out << r.err;
        EXPECT_EQ(out[0], "700");
        EXPECT_EQ(out[1], "700");
        EXPECT_EQ(out[2].rfind(w.base + "/", 0), 0u) << out[2];
        EXPECT_EQ(entries(w.base), std::vector<std::string>{}) << "removed when the shell exits";
    }
}

// Re-reading a start-up file loads the functions again: the shell keeps one
// place, and removes it at exit.
TEST_P(Functions, LoadingAgainKeepsOnePlace) {
    RunResult r = run(load() + load() + "tov src >/dev/null; " + countPlaces());
    EXPECT_EQ(r.out, "1\n") << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(entries(placesIn(env_)), std::vector<std::string>{});
}

// A shell that was killed cannot clean up: the next one that starts does,
// and leaves the places of running shells alone.
TEST_P(Functions, PlaceOfAKilledShellGoesWithTheNextStart) {
    std::string self = GetParam().fish ? "$fish_pid" : "$$";
    run("kill -9 " + self);
    ASSERT_EQ(entries(placesIn(env_)).size(), 1u);
    tovtest::makeDirs(placesIn(env_) + "/1"); // init: always running
    RunResult r = run(countPlaces());
    EXPECT_EQ(r.out, "2\n") << "init's and its own\n" << r.err;
    EXPECT_EQ(entries(placesIn(env_)), std::vector<std::string>{"1"});
}

// Start-up files may run with strict options: loading (twice) and a run
// work under them.
TEST_P(Functions, WorkUnderStrictOptions) {
    if (GetParam().fish) GTEST_SKIP() << "fish has no such options";
    RunResult r = runShell(env_, GetParam(), "set -eu; " + load() + load() + "tov src; pwd -P",
                           env_.path("other"));
    EXPECT_EQ(r.out, "-> " + env_.path("proj/src") + "\n" + env_.path("proj/src") + "\n") << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(entries(placesIn(env_)), std::vector<std::string>{});
}

// The user's EXIT trap runs, whether it was set before the functions were
// loaded or after, and the place is removed in both cases.
TEST_P(Functions, UsersExitTrapKeepsWorking) {
    if (GetParam().fish) GTEST_SKIP() << "fish has exit handlers, no trap to share";
    RunResult r = runShell(env_, GetParam(),
                           "trap 'echo before $?' EXIT; " + load() + "tov src >/dev/null; exit 3",
                           env_.path("other"));
    EXPECT_EQ(r.out, "before 3\n") << r.err;
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(entries(placesIn(env_)), std::vector<std::string>{});

    r = run("trap 'echo after' EXIT; tov src >/dev/null");
    EXPECT_EQ(r.out, "after\n") << r.err;
    EXPECT_EQ(entries(placesIn(env_)), std::vector<std::string>{});
}

// Without a private place (TMPDIR under a file) the function falls back to
// the tool's own go-script in TOVHOME, here a shared sticky folder. plant
// puts another user's tov.go there; the user (nobody) then runs "tov src"
// and must land in proj/src without sourcing the planted file, whose code
// would create shared/ran.
void expectPlantedGoScriptIgnored(CliEnv& env, const Shell& shell,
                                  const std::function<void(const std::string&)>& plant,
                                  const std::string& load) {
    ::chmod(env.root().c_str(), 0755);
    std::string shared = env.root() + "/shared";
    tovtest::makeDirs(shared);
    ::chmod(shared.c_str(), 01777);
    plant(shared);
    tovtest::writeFile(env.root() + "/file", "");
    env.env["TMPDIR"] = env.root() + "/file";
    env.env["TOVHOME"] = shared;
    tovtest::writeFile(shared + "/treedata.tov", env.path("proj/src") + "\n");
    ::chown(env.home().c_str(), 65534, 65534);

    std::vector<std::string> argv = {which("setpriv"), "--reuid=65534", "--regid=65534",
                                     "--clear-groups", which(shell.argv[0])};
    argv.insert(argv.end(), shell.argv.begin() + 1, shell.argv.end());
    argv.push_back(load + "tov src 2>/dev/null; pwd -P");
    RunResult r = env.exec(argv, "", env.path("other"));
    EXPECT_EQ(r.out, "-> " + env.path("proj/src") + "\n" + env.path("other") + "\n") << r.err;
    EXPECT_FALSE(env.exists(shared + "/ran"));
}

// Another user's file there is never read.
TEST_P(Functions, ForeignGoScriptIsNeverRead) {
    if (::geteuid() != 0 || !tovtest::haveCommand("setpriv"))
        GTEST_SKIP() << "needs root and setpriv to act as two users";
    expectPlantedGoScriptIgnored(
        env_, GetParam(),
        [](const std::string& shared) {
            tovtest::writeFile(shared + "/tov.go", "cd /\ntouch " + shared + "/ran\n");
            ASSERT_EQ(::chown((shared + "/tov.go").c_str(), 1, 1), 0); // daemon's
        },
        load());
}

// Nor another user's link there to a file of the user's own, whose content
// the other user may have chosen (a download, a log).
TEST_P(Functions, ForeignLinkToOwnFileIsNeverRead) {
    if (::geteuid() != 0 || !tovtest::haveCommand("setpriv"))
        GTEST_SKIP() << "needs root and setpriv to act as two users";
    std::string own = env_.path("download.txt");
    expectPlantedGoScriptIgnored(
        env_, GetParam(),
        [&own](const std::string& shared) {
            tovtest::writeFile(own, "cd /\ntouch " + shared + "/ran\n");
            ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::symlink(own.c_str(), (shared + "/tov.go").c_str()), 0);
            ASSERT_EQ(::lchown((shared + "/tov.go").c_str(), 1, 1), 0); // daemon's
        },
        load());
}

TEST_P(Functions, StaleGoScriptIsNeverRead) {
    std::string var = GetParam().fish ? "$__tov_dir" : "\"$_tov_dir\"";
    // -GN writes no go-script: the planted one must not be read either.
    RunResult r = run("echo 'cd /' > " + var + "/tov.go; tov -GN src >/dev/null; pwd -P");
    EXPECT_EQ(r.out, env_.path("other") + "\n") << r.err;
}

TEST_P(Functions, PassTheStatusAndArguments) {
    std::string status = GetParam().fish ? "; echo status $status; " : "; echo \"status $?\"; ";
    // Found, nothing found (the next command must not run there), a usage error.
    RunResult r =
        run("tov -od 'l*'" + status + "tov nosuch >/dev/null" + status +
            "tov nosuch >/dev/null && echo ran; tov --hlep >/dev/null 2>&1" + status + "pwd -P");
    EXPECT_EQ(r.out, env_.path("other/lib") + "\nstatus 0\nstatus 1\nstatus 2\n" +
                         env_.path("other") + "\n")
        << r.err;
}

INSTANTIATE_TEST_SUITE_P(Shells, Functions, ::testing::ValuesIn(shells()),
                         [](const auto& info) { return std::string(info.param.name); });

// zsh hands `tov sr*` to the tool unexpanded, as the other shells do with
// a quoted pattern (eval: an alias applies to the lines read after it).
TEST(Functions, ZshPassesPatternsUnexpanded) {
    if (!tovtest::haveCommand("zsh")) GTEST_SKIP() << "zsh not installed";
    CliEnv env;
    env.mkdirs({"sr1", "far/srfoo"});
    env.writeTreedata({env.path("far/srfoo")});
    env.env["PATH"] = binDir() + ":" + env.env["PATH"];
    RunResult r = env.exec(
        {which("zsh"), "-f", "-c",
         ". " + shq(std::string(TOV_SOURCE_DIR) + "/shell/tov.sh") + "; eval 'tov -GN -od sr*'"});
    EXPECT_EQ(r.out, env.path("far/srfoo") + "\n") << r.err;
}

TEST(Functions, ShellcheckIsClean) {
    if (!tovtest::haveCommand("shellcheck")) GTEST_SKIP() << "shellcheck not installed";
    CliEnv env;
    std::string file = std::string(TOV_SOURCE_DIR) + "/shell/tov.sh";
    for (const char* dialect : {"sh", "bash", "ksh"}) {
        RunResult r = env.exec({which("shellcheck"), "-s", dialect, file});
        EXPECT_EQ(r.status, 0) << dialect << ":\n" << r.out;
    }
}

} // namespace
