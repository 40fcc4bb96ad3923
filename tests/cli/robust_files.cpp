// Files that are not what the tool expects: tree-data files that are
// directories, FIFOs, dangling links or unreadable; a go-script that cannot
// be written; environment values that are too long; hand-edited alias files.
// Every run must end (no hang), report the problem and leave the odd file as
// it was.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

// How a file is spoiled before the run.
enum class Odd { Directory, Fifo, DanglingLink, LinkLoop };

struct OddCase {
    const char* name;
    Odd kind;
};

void makeOdd(const std::string& path, Odd kind) {
    switch (kind) {
    case Odd::Directory:
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        break;
    case Odd::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    case Odd::DanglingLink:
        ASSERT_EQ(::symlink((path + ".gone/nothing").c_str(), path.c_str()), 0);
        break;
    case Odd::LinkLoop:
        ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0);
        break;
    }
}

// The file's type, without following links.
mode_t typeOf(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & S_IFMT;
}

mode_t expectedType(Odd kind) {
    switch (kind) {
    case Odd::Directory:
        return S_IFDIR;
    case Odd::Fifo:
        return S_IFIFO;
    default:
        return S_IFLNK;
    }
}

void PrintTo(const OddCase& c, std::ostream* os) {
    *os << c.name;
}

class OddTreedata : public ::testing::TestWithParam<OddCase> {
  protected:
    void SetUp() override {
        env.mkdirs({"proj/src"});
        env.env["TMPDIR"] = env.root(); // the scan's fallback place
    }
    CliEnv env;
};

// The main tree-data file is odd: the run scans, falls back or reports, and
// ends; the odd file stays what it is.
TEST_P(OddTreedata, MainFileSearchEndsAndReports) {
    const std::string file = env.path("treedata.tov");
    makeOdd(file, GetParam().kind);
    RunResult r = env.run({"src"}, "", "", 20);
    ASSERT_FALSE(r.timedOut) << "the run hung on the odd tree-data file";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    EXPECT_EQ(typeOf(file), expectedType(GetParam().kind));
}

// Named with -f, the odd file is refused with the opener's message and the
// search goes on with the other files.
TEST_P(OddTreedata, ExtraFileIsRefusedAndSearchGoesOn) {
    env.writeTreedata({env.path("proj/src")});
    const std::string odd = env.path("odd.tov");
    makeOdd(odd, GetParam().kind);
    RunResult r = env.run({"+f", odd, "src"}, "", "", 20);
    ASSERT_FALSE(r.timedOut) << "the run hung on the odd tree-data file";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Unable to read file " + odd), std::string::npos) << r.err;
    EXPECT_EQ(env.goScript().find("cd " + env.path("proj/src")) != std::string::npos, true)
        << env.goScript();
    EXPECT_EQ(typeOf(odd), expectedType(GetParam().kind));
}

// The ban file and the stack file are read (and the stack file written) the
// same way: an odd one is no reason to hang or fail.
TEST_P(OddTreedata, BanFileDoesNotStopTheRun) {
    env.writeTreedata({env.path("proj/src")});
    makeOdd(env.path("ban.tov"), GetParam().kind);
    RunResult r = env.run({"src"}, "", "", 20);
    ASSERT_FALSE(r.timedOut) << "the run hung on the odd ban file";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(env.goScript().find("cd " + env.path("proj/src")), std::string::npos)
        << env.goScript() << r.err;
}

TEST_P(OddTreedata, StackFileDoesNotStopTheRun) {
    env.writeTreedata({env.path("proj/src")});
    makeOdd(env.path("stack.tov"), GetParam().kind);
    RunResult r = env.run({"src"}, "", "", 20);
    ASSERT_FALSE(r.timedOut) << "the run hung on the odd stack file";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(env.goScript().find("cd " + env.path("proj/src")), std::string::npos)
        << env.goScript() << r.err;
    // A stack option on the odd file gives no target and no hang either.
    r = env.run({"-"}, "", "", 20);
    ASSERT_FALSE(r.timedOut) << "the stack move hung on the odd stack file";
    EXPECT_EQ(r.status, 0) << r.err;
}

// The appends onto an odd data file: each ends and names the file (a FIFO
// that nobody reads is not waited on).
TEST_P(OddTreedata, AppendsEndAndReport) {
    struct Append {
        const char* file;
        std::vector<std::string> args;
    };
    for (const Append& a : {Append{"treedata.tov", {"-a"}}, Append{"extra.tov", {"-e"}},
                            Append{"ban.tov", {"-b"}}, Append{"alias.tov", {"-l", "x"}}}) {
        const std::string file = env.path(a.file);
        makeOdd(file, GetParam().kind);
        RunResult r = env.run(a.args, "", env.path("proj/src"), 10);
        ASSERT_FALSE(r.timedOut) << "the append hung on the odd " << a.file;
        EXPECT_NE(r.err.find("Unable to write file " + file), std::string::npos)
            << a.file << ": " << r.err;
        EXPECT_EQ(typeOf(file), expectedType(GetParam().kind)) << a.file;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddTreedata,
                         ::testing::Values(OddCase{"Directory", Odd::Directory},
                                           OddCase{"Fifo", Odd::Fifo},
                                           OddCase{"DanglingLink", Odd::DanglingLink},
                                           OddCase{"LinkLoop", Odd::LinkLoop}),
                         [](const auto& info) { return std::string(info.param.name); });

// The full path of setpriv, or empty.
std::string setprivPath() {
    for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv", "/usr/sbin/setpriv"})
        if (::access(p, X_OK) == 0) return p;
    return "";
}

// Whether the tests can run the tool as the unprivileged user.
bool canDropPrivileges() {
    return ::geteuid() == 0 && !setprivPath().empty() &&
           ::system((setprivPath() + " --reuid=nobody --regid=nogroup --clear-groups true "
                                     ">/dev/null 2>&1")
                        .c_str()) == 0;
}

std::vector<std::string> asNobody(const std::vector<std::string>& args) {
    std::vector<std::string> argv{setprivPath(), "--reuid=nobody", "--regid=nogroup",
                                  "--clear-groups", tovBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

class Unprivileged : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!canDropPrivileges())
            GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
        // The unprivileged user may enter the temporary root and owns HOME.
        ::chmod(env.root().c_str(), 0755);
        ::chmod(env.home().c_str(), 0777);
        env.mkdirs({"proj/src"});
        ::chmod(env.path("proj").c_str(), 0755);
        fallback = env.root() + "/fallback";
        makeDirs(fallback);
        ::chmod(fallback.c_str(), 0777);
        env.env["TMPDIR"] = fallback;
    }
    CliEnv env;
    std::string fallback;
};

// An unreadable main tree-data file is not replaced behind its owner's back:
// the scan goes to the fallback place, and the search still finds the
// directory.
TEST_F(Unprivileged, UnreadableTreedataIsLeftAloneAndTheScanFallsBack) {
    const std::string old = "/somewhere/src\n";
    env.write("treedata.tov", old);
    ::chmod(env.path("treedata.tov").c_str(), 0600);
    RunResult r = env.exec(asNobody({"src"}), "", "", 30);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(env.path("treedata.tov")), std::string::npos) << r.err;
    EXPECT_EQ(env.read("treedata.tov"), old);
    EXPECT_NE(readFile(fallback + "/treedata.tov").find(env.path("proj/src")), std::string::npos);
    EXPECT_NE(env.goScript().find("cd " + env.path("proj/src")), std::string::npos)
        << env.goScript();
}

// An unreadable tree-data file named with -f is reported; the run goes on.
TEST_F(Unprivileged, UnreadableExtraFileIsReported) {
    env.writeTreedata({env.path("proj/src")});
    ::chmod(env.path("treedata.tov").c_str(), 0644);
    env.write("secret.tov", "/secret/src\n");
    ::chmod(env.path("secret.tov").c_str(), 0600);
    RunResult r = env.exec(asNobody({"+f", env.path("secret.tov"), "src"}), "", "", 30);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Unable to read file " + env.path("secret.tov")), std::string::npos)
        << r.err;
    EXPECT_NE(env.goScript().find("cd " + env.path("proj/src")), std::string::npos);
}

// A go-script in a directory the user may not write: reported, status 1 (the
// shell goes nowhere), and the directory is left as it was.
TEST_F(Unprivileged, GoScriptInReadOnlyDirectoryIsReported) {
    env.writeTreedata({env.path("proj/src")});
    ::chmod(env.path("treedata.tov").c_str(), 0644);
    makeDirs(env.root() + "/locked");
    ::chmod((env.root() + "/locked").c_str(), 0755);
    const std::string go = env.root() + "/locked/tov.go";
    RunResult r = env.exec(asNobody({"-G", go, "src"}), "", "", 30);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Unable to write file " + go), std::string::npos) << r.err;
    EXPECT_FALSE(env.exists(go));
}

struct GoPlace {
    const char* name;
    const char* setup; // shell commands run in HOME before the tool
    const char* go;    // the go-script place, relative to HOME
    bool option;       // named with -G (else the default place in HOME)
};

void PrintTo(const GoPlace& c, std::ostream* os) {
    *os << c.name;
}

class UnwritableGoScript : public ::testing::TestWithParam<GoPlace> {};

// Places where no go-script can be written, even as root: the run reports it
// and ends with status 1; nothing is put in their stead.
TEST_P(UnwritableGoScript, IsReportedAndTheRunEnds) {
    CliEnv env;
    env.mkdirs({"proj/src"});
    env.writeTreedata({env.path("proj/src")});
    ASSERT_EQ(env.sh(GetParam().setup).status, 0);
    const std::string go = env.path(GetParam().go);
    for (const char* search : {"src", "nomatchanywhere"}) {
        std::vector<std::string> args{search};
        if (GetParam().option) args.insert(args.begin(), {"-G", go});
        RunResult r = env.run(args, "", "", 20);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(go), std::string::npos) << r.err;
    }
    // The stack still records the search's destination.
    EXPECT_NE(env.read("stack.tov").find(env.path("proj/src")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnwritableGoScript,
    ::testing::Values(GoPlace{"ParentIsAFile", "echo x > plain", "plain/tov.go", true},
                      GoPlace{"IsADirectory", "mkdir -p tov.go/inner", "tov.go", false},
                      GoPlace{"ParentMissingUnderAFile", "echo x > f", "f/a/b/tov.go", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct LongEnv {
    const char* name;
    const char* variable;
    std::size_t length;
    const char* message; // empty: the value is accepted
};

void PrintTo(const LongEnv& c, std::ostream* os) {
    *os << c.name;
}

class LongEnvironment : public ::testing::TestWithParam<LongEnv> {};

// Values the tool cannot hold end the run with status 1 and the message;
// values at the limit are accepted.
TEST_P(LongEnvironment, EndsWithStatusOneOrIsAccepted) {
    CliEnv env;
    const LongEnv& c = GetParam();
    std::string value = env.root() + "/";
    while (value.size() < c.length) value += "d/";
    value.resize(c.length);
    if (value.back() == '/') value.back() = 'e';
    env.env[c.variable] = value;
    RunResult r = env.run({"-GN", "-q", "nomatchanywhere"}, "", "", 20);
    ASSERT_FALSE(r.timedOut);
    if (*c.message) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Tov: error: Value of environment variable ") + c.message +
                             " is too long.\n");
    } else {
        // Accepted: the search runs, and finds nothing.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.find("too long"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, LongEnvironment,
    ::testing::Values(LongEnv{"HomeOverLimit", "HOME", 1005, "HOME"},
                      LongEnv{"HomeAtLimit", "HOME", 1004, ""},
                      LongEnv{"HomeHuge", "HOME", 70000, "HOME"},
                      LongEnv{"TovhomeOverLimit", "TOVHOME", 1005, "HOME or TOVHOME"},
                      LongEnv{"TovhomeAtLimit", "TOVHOME", 1004, ""},
                      LongEnv{"UsersHomeOverLimit", "TOVUSERSHOME", 1025, "TOVUSERSHOME"},
                      LongEnv{"UsersHomeAtLimit", "TOVUSERSHOME", 1024, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Lists in the environment may be of any length: overlong words are skipped,
// nothing is cut into a different path.
TEST(LongLists, OverlongWordsAreSkipped) {
    CliEnv env;
    env.mkdirs({"proj/src"});
    env.writeTreedata({env.path("proj/src")});
    std::string huge(5000, 'x');
    env.env["TOVBAN"] = huge + ";/elsewhere";
    env.env["TOVFILTER"] = huge;
    env.env["TOVEXCLUDE"] = huge + ";" + huge;
    env.env["TOVSCAN"] = huge;
    RunResult r = env.run({"src"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(env.goScript().find("cd " + env.path("proj/src")), std::string::npos)
        << env.goScript();
}

// Alias files edited by hand: a line that begins with CR (files with LF CR
// line ends) still has its NAME after the blanks.
TEST(HandEditedAliasFile, CarriageReturnBeforeTheBlanks) {
    CliEnv env;
    env.mkdirs({"target dir", "other"});
    env.writeTreedata({env.path("other")});
    env.write("alias.tov",
              "zz " + env.path("other") + "\n\r  pr " + env.path("target dir") + "\n\r");
    RunResult r = env.run({"pr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(env.goScript().find("cd " + env.path("target\\ dir")), std::string::npos)
        << env.goScript() << r.out << r.err;
    // "/" names no alias: the empty name must not pick that line.
    r = env.run({"/"});
    EXPECT_EQ(env.goScript().find("target"), std::string::npos) << env.goScript();
}

} // namespace
