// Real shells read the go-script and the shell functions: for every kind of
// name, each shell must end up in exactly that directory and run nothing
// else.
#include "support/cli_env.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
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
        for (const char* opt : {"extendedglob", "magic_equal_subst", "kshglob"})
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

TEST_P(Functions, PrivatePlaceIsOwnersOnlyAndRemovedAtExit) {
    std::string var = GetParam().fish ? "$__tov_dir" : "$_tov_dir";
    RunResult r = run("echo " + var);
    std::string dir = r.out.substr(0, r.out.find('\n'));
    ASSERT_EQ(dir.rfind(env_.root() + "/tov.", 0), 0u) << r.out << r.err;
    struct stat st;
    EXPECT_NE(::stat(dir.c_str(), &st), 0) << "removed when the shell exits";

    r = run(std::string(GetParam().fish ? "stat -c %a $__tov_dir" : "stat -c %a \"$_tov_dir\""));
    EXPECT_EQ(r.out, "700\n");
}

TEST_P(Functions, StaleGoScriptIsNeverRead) {
    std::string var = GetParam().fish ? "$__tov_dir" : "\"$_tov_dir\"";
    // -GN writes no go-script: the planted one must not be read either.
    RunResult r = run("echo 'cd /' > " + var + "/tov.go; tov -GN src >/dev/null; pwd -P");
    EXPECT_EQ(r.out, env_.path("other") + "\n") << r.err;
}

TEST_P(Functions, PassTheStatusAndArguments) {
    RunResult r = run("tov -od 'l*'; echo \"status $?\"");
    if (GetParam().fish) r = run("tov -od 'l*'; echo status $status");
    EXPECT_EQ(r.out, env_.path("other/lib") + "\nstatus 0\n") << r.err;
}

INSTANTIATE_TEST_SUITE_P(Shells, Functions, ::testing::ValuesIn(shells()),
                         [](const auto& info) { return std::string(info.param.name); });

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
