// Many runs changing the same data files at once, as every open shell does:
// appends, stale-path cleanups, scans, stack, alias and ban changes never lose
// another run's work, a full disk never leaves half a line, leftovers of
// killed runs go (and only those), and a link planted by another user in a
// shared directory is never written through.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

std::string realHome(const CliEnv& env) {
    char buf[PATH_MAX];
    return ::realpath(env.home().c_str(), buf) ? buf : env.home();
}

std::string tov() {
    return shq(tovBinary());
}

// Runs every command at the same time (each in a subshell of its own) and
// waits for all of them; bounded in time.
RunResult together(const CliEnv& env, const std::vector<std::string>& commands) {
    std::string script;
    for (const auto& c : commands) script += "( " + c + " ) &\n";
    script += "wait\n";
    RunResult r = env.sh(script, "", env.home(), 120);
    EXPECT_FALSE(r.timedOut);
    return r;
}

std::set<std::string> lineSet(const std::string& s) {
    std::vector<std::string> l = lines(s);
    return {l.begin(), l.end()};
}

// 25 runs add a directory each while 25 others remove a stale path each from
// the same tree-data file: every addition stays and every stale path goes.
TEST(ConcurrentChanges, AppendsAndStaleCleanupsLoseNothing) {
    CliEnv env;
    const std::string home = realHome(env);
    constexpr int kRuns = 25;
    std::vector<std::string> kept{home + "/keep/one", home + "/keep/two"};
    env.writeTreedata(kept);
    for (int round = 0; round < 3; ++round) {
        std::string tree = env.read("treedata.tov");
        std::vector<std::string> commands, added, stale;
        for (int i = 0; i < kRuns; ++i) {
            std::string tag = std::to_string(round) + "_" + std::to_string(i);
            makeDirs(env.path("live/new_" + tag));
            added.push_back(home + "/live/new_" + tag);
            stale.push_back(home + "/gone/stale_" + tag);
            tree += stale.back() + "\n";
            commands.push_back("cd " + shq(added.back()) + " && " + tov() + " -a >/dev/null 2>>" +
                               shq(home + "/errors"));
            commands.push_back(tov() + " -q stale_" + tag + " >/dev/null 2>/dev/null");
        }
        env.write("treedata.tov", tree);
        together(env, commands);
        std::set<std::string> now = lineSet(env.read("treedata.tov"));
        int lost = 0, stayed = 0;
        for (const auto& a : added) lost += now.count(a) ? 0 : 1;
        for (const auto& s : stale) stayed += now.count(s);
        EXPECT_EQ(lost, 0) << "round " << round << ": added lines lost";
        EXPECT_EQ(stayed, 0) << "round " << round << ": stale lines kept";
        for (const auto& k : kept) EXPECT_TRUE(now.count(k)) << k;
        EXPECT_EQ(env.read("errors"), "");
        EXPECT_EQ(leftoverTemporaries(env.home()), std::vector<std::string>{});
    }
}

// 50 scans at once, five times: every one succeeds, and one whole scan is
// what stays.
TEST(ConcurrentChanges, FiftyScansAtOnceAllSucceed) {
    CliEnv env;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            makeDirs(env.path("big/d" + std::to_string(i) + "/e" + std::to_string(j)));
    ASSERT_EQ(env.run({"-s"}).status, 0);
    const std::set<std::string> complete = lineSet(env.read("treedata.tov"));
    for (int round = 0; round < 5; ++round) {
        std::vector<std::string> commands;
        for (int i = 0; i < 50; ++i)
            commands.push_back(tov() + " -s >/dev/null 2>>errors || echo failed >>errors");
        together(env, commands);
        EXPECT_EQ(env.read("errors"), "") << "round " << round;
        EXPECT_EQ(lineSet(env.read("treedata.tov")), complete);
        EXPECT_EQ(leftoverTemporaries(env.home()), std::vector<std::string>{});
    }
}

// 50 runs mixing jumps (the stack), aliases, bans and stack moves: each
// jump's directory is on the stack, each alias and ban in its file, whole.
TEST(ConcurrentChanges, FiftyMixedRunsKeepStackAliasesAndBans) {
    CliEnv env;
    const std::string home = realHome(env);
    std::vector<std::string> dirs;
    for (int i = 0; i < 50; ++i) dirs.push_back(home + "/m/dir_" + std::to_string(i));
    for (const auto& d : dirs) makeDirs(d);
    env.writeTreedata(dirs);
    // The moves always find an entry to move to.
    makeDirs(home + "/m/seed");
    env.write("stack.tov", "0 0\n" + home + "/m/seed\n");
    std::vector<std::string> commands;
    std::set<std::string> jumps{home + "/m/seed"}, aliases, bans;
    for (int i = 0; i < 50; ++i) {
        const std::string& d = dirs[static_cast<std::size_t>(i)];
        std::string n = std::to_string(i);
        if (i % 10 == 9) {
            commands.push_back(tov() + " -z 60 - >/dev/null 2>/dev/null");
        } else if (i % 3 == 0) {
            jumps.insert(d);
            commands.push_back(tov() + " -z 60 -q dir_" + n + " >/dev/null 2>>errors");
        } else if (i % 3 == 1) {
            aliases.insert("al_" + n + " " + d);
            commands.push_back("cd " + shq(d) + " && " + tov() + " -l al_" + n + " >/dev/null 2>>" +
                               shq(home + "/errors"));
        } else {
            bans.insert(d);
            commands.push_back("cd " + shq(d) + " && " + tov() + " -b >/dev/null 2>>" +
                               shq(home + "/errors"));
        }
    }
    together(env, commands);
    EXPECT_EQ(env.read("errors"), "");
    std::vector<std::string> stack = lines(env.read("stack.tov"));
    ASSERT_FALSE(stack.empty());
    EXPECT_TRUE(std::regex_match(stack[0], std::regex("[0-9]+ [0-9]+"))) << stack[0];
    std::set<std::string> entries(stack.begin() + 1, stack.end());
    EXPECT_EQ(entries, jumps);
    EXPECT_EQ(lineSet(env.read("alias.tov")), aliases);
    EXPECT_EQ(lineSet(env.read("ban.tov")), bans);
    EXPECT_EQ(leftoverTemporaries(env.home()), std::vector<std::string>{});
}

// Appends that hit a full disk (a file-size limit) while other runs append
// too: no NUL byte, no half line, and every run that said it added its
// alias did.
TEST(ConcurrentChanges, FullDiskAppendsLeaveWholeLines) {
    CliEnv env;
    const std::string home = realHome(env);
    constexpr int kBlocks = 8; // 4096 bytes
    std::string old;
    for (int i = 0; old.size() < kBlocks * 512 - 300; ++i)
        old += "zz" + std::to_string(i) + " /nowhere/x\n";
    env.write("alias.tov", old);
    std::vector<std::string> commands;
    for (int i = 0; i < 24; ++i) {
        std::string n = std::to_string(i);
        makeDirs(env.path("a/place_number_" + n));
        std::string limit =
            i % 2 ? "trap '' XFSZ; ulimit -f " + std::to_string(kBlocks) + "; " : "";
        commands.push_back(limit + "cd " + shq(home + "/a/place_number_" + n) + " && exec " +
                           tov() + " -l al_" + n + " >" + shq(home + "/out_" + n) + " 2>/dev/null");
    }
    together(env, commands);
    std::string now = env.read("alias.tov");
    EXPECT_EQ(now.find('\0'), std::string::npos);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now.back(), '\n');
    EXPECT_EQ(now.compare(0, old.size(), old), 0) << "the old lines stay first";
    std::set<std::string> got = lineSet(now.substr(old.size()));
    std::set<std::string> said;
    for (int i = 0; i < 24; ++i) {
        std::string n = std::to_string(i);
        if (env.read("out_" + n).find("added to aliasfile") != std::string::npos)
            said.insert("al_" + n + " " + home + "/a/place_number_" + n);
        else
            EXPECT_EQ(i % 2, 1) << "a run without a limit failed";
    }
    EXPECT_EQ(got, said);
}

// An append onto a file whose last line has no line end (edited by hand)
// ends that line first.
struct EndCase {
    const char* name;
    const char* file;
    std::vector<std::string> args;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class AppendAfterUnterminatedLine : public testing::TestWithParam<EndCase> {};

TEST_P(AppendAfterUnterminatedLine, EndsTheLastLineFirst) {
    CliEnv env;
    const std::string home = realHome(env);
    makeDirs(env.path("here/sub"));
    const EndCase& c = GetParam();
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(a == "SUB" ? home + "/here/sub" : a);
    std::string file = c.file;
    std::string last = file == "alias.tov" ? "k /keep/me" : "/keep/me";
    env.write(file, last);
    // Something to find, so that no automatic scan is needed.
    if (file != "treedata.tov") env.writeTreedata({home + "/here"});
    RunResult r = env.run(args, "", home + "/here");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string now = env.read(file);
    EXPECT_EQ(now.rfind(last + "\n", 0), 0u) << now;
    for (const auto& l : lines(now)) EXPECT_EQ(l.find("/keep/me/"), std::string::npos) << now;
    EXPECT_GT(lines(now).size(), 1u) << now;
    EXPECT_EQ(now.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Options, AppendAfterUnterminatedLine,
                         testing::Values(EndCase{"Add", "treedata.tov", {"-a"}},
                                         EndCase{"AddTree", "treedata.tov", {"-A", "SUB"}},
                                         EndCase{"Extra", "extra.tov", {"-e"}},
                                         EndCase{"ExtraTree", "extra.tov", {"-E", "SUB"}},
                                         EndCase{"Ban", "ban.tov", {"-b"}},
                                         EndCase{"Make", "treedata.tov", {"-m", "made"}},
                                         EndCase{"Alias", "alias.tov", {"-l", "al"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that finds the stack locked by another waits for it, then writes.
TEST(ConcurrentChanges, ARunWaitsForTheLockHolder) {
    CliEnv env;
    const std::string home = realHome(env);
    makeDirs(env.path("target"));
    env.writeTreedata({home + "/target"});
    env.write("stack.tov", "0 0\n" + home + "/earlier\n");
    int fd = ::open(env.path("stack.tov").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::thread release([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(fd);
    });
    auto start = std::chrono::steady_clock::now();
    RunResult r = env.run({"-q", "target"});
    auto waited = std::chrono::steady_clock::now() - start;
    release.join();
    EXPECT_EQ(r.err, "");
    EXPECT_GE(waited, std::chrono::milliseconds(250)) << "the run did not wait for the lock";
    EXPECT_EQ(env.read("stack.tov"), "1 1\n" + home + "/earlier\n" + home + "/target\n");
}

// Whoever may read a file may lock it: another user's lock of the user's
// stack (a reader's flock held for hours) is not waited for, and the jump
// records the destination at once.
TEST(ConcurrentChanges, AnotherUsersLockIsNotWaitedFor) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: cannot lock as another user";
    // Also when the other user locks, hands the descriptor to a child and
    // ends: the kernel then names a process that is gone as the holder.
    for (bool handOver : {false, true}) {
        CliEnv env;
        const std::string home = realHome(env);
        ::chmod(env.root().c_str(), 0755);
        ::chmod(home.c_str(), 0755);
        makeDirs(env.path("target"));
        env.writeTreedata({home + "/target"});
        env.write("stack.tov", "0 0\n" + home + "/earlier\n");
        const std::string stack = env.path("stack.tov");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t locker = ::fork();
        ASSERT_GE(locker, 0);
        if (locker == 0) {
            ::close(ready[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
            int fd = ::open(stack.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
            if (handOver && ::fork() != 0) ::_exit(0);
            pid_t self = ::getpid();
            if (::write(ready[1], &self, sizeof self) != sizeof self) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        pid_t holder = 0;
        ASSERT_EQ(::read(ready[0], &holder, sizeof holder), static_cast<ssize_t>(sizeof holder))
            << "the other user could not lock the file";
        ::close(ready[0]);
        if (handOver) ::waitpid(locker, nullptr, 0);
        auto start = std::chrono::steady_clock::now();
        RunResult r = env.run({"-q", "target"});
        auto waited = std::chrono::steady_clock::now() - start;
        ::kill(holder, SIGKILL);
        if (!handOver) ::waitpid(locker, nullptr, 0);
        EXPECT_EQ(r.err, "") << "hand-over " << handOver;
        EXPECT_LT(waited, std::chrono::seconds(5))
            << "the run waited for another user's lock (hand-over " << handOver << ")";
        EXPECT_EQ(env.read("stack.tov"), "1 1\n" + home + "/earlier\n" + home + "/target\n");
    }
}

// What a killed run leaves beside each file the tool rewrites goes at the
// next rewrite of that file; a user's file of a similar name stays.
TEST(Leftovers, EveryRewrittenFileLosesItsKilledRunsTemporariesOnly) {
    CliEnv env;
    const std::string home = realHome(env);
    makeDirs(env.path("target"));
    env.writeTreedata({home + "/target", home + "/gone"});
    const std::vector<std::string> files{"treedata.tov", "stack.tov", "tov.go"};
    for (const auto& f : files) {
        env.write("." + f + ".tov-tmp-AbC123", "partial");
        env.write("." + f + ".backup", "mine");
        env.write("." + f + ".XyZ789", "mine too");
    }
    // A jump rewrites the stack and the go-script; a failed one the tree-data.
    ASSERT_EQ(env.run({"-q", "target"}).status, 0);
    ASSERT_EQ(env.run({"-q", "gone"}).status, 1); // cannot change there
    for (const auto& f : files) {
        EXPECT_FALSE(env.exists("." + f + ".tov-tmp-AbC123")) << f;
        EXPECT_EQ(env.read("." + f + ".backup"), "mine") << f;
        EXPECT_EQ(env.read("." + f + ".XyZ789"), "mine too") << f;
    }
    // A rescan leaves the user's files too.
    ASSERT_EQ(env.run({"-s"}).status, 0);
    EXPECT_EQ(env.read(".treedata.tov.backup"), "mine");
}

// A shared, sticky TOVHOME (mode 1777) where another user planted links to
// the victim's files: no write goes through them, the run says why, and the
// directory is reported as one that others can write. The victim's own link
// there is still written through.
class SharedHome : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "not root: cannot make links of other users";
        if (!haveCommand("setpriv")) GTEST_SKIP() << "setpriv is not installed";
        ::chmod(env.root().c_str(), 0755);
        shared = env.root() + "/shared";
        victim = env.root() + "/victim";
        makeDirs(shared);
        makeDirs(victim + "/target");
        ::chmod(shared.c_str(), 01777);
        ASSERT_EQ(::chown(victim.c_str(), kVictim, kVictim), 0);
        ASSERT_EQ(::chown((victim + "/target").c_str(), kVictim, kVictim), 0);
        env.env["HOME"] = victim;
        env.env["TOVHOME"] = shared;
    }
    // A file of the victim's with content, and a link to it in the shared
    // directory owned by owner.
    std::string plant(const std::string& name, uid_t owner) {
        std::string file = victim + "/precious_" + name;
        writeFile(file, "precious\n");
        EXPECT_EQ(::chown(file.c_str(), kVictim, kVictim), 0);
        std::string link = shared + "/" + name;
        EXPECT_EQ(::symlink(file.c_str(), link.c_str()), 0);
        EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
        return file;
    }
    RunResult asVictim(const std::vector<std::string>& args, const std::string& cwd = "") {
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=" + std::to_string(kVictim),
                                      "--regid=" + std::to_string(kVictim), "--clear-groups",
                                      tovBinary()};
        argv.insert(argv.end(), args.begin(), args.end());
        return env.exec(argv, "", cwd.empty() ? victim : cwd);
    }

    static constexpr uid_t kVictim = 65534;   // nobody
    static constexpr uid_t kAttacker = 54321; // some other user
    CliEnv env;
    std::string shared, victim;
};

TEST_F(SharedHome, ForeignLinksAreNotFollowed) {
    writeFile(shared + "/treedata.tov", victim + "/target\n");
    ::chmod((shared + "/treedata.tov").c_str(), 0666);
    std::vector<std::string> precious{plant("tov.go", kAttacker), plant("stack.tov", kAttacker),
                                      plant("alias.tov", kAttacker), plant("ban.tov", kAttacker)};
    RunResult jump = asVictim({"-q", "target"});
    RunResult alias = asVictim({"-l", "x"}, victim + "/target");
    RunResult ban = asVictim({"-b"}, victim + "/target");
    for (const auto& f : precious) EXPECT_EQ(readFile(f), "precious\n") << f;
    for (const RunResult* r : {&jump, &alias, &ban}) {
        EXPECT_NE(r->err.find("Directory " + shared + " can be written by other users"),
                  std::string::npos)
            << r->err;
        EXPECT_NE(r->err.find("Not following symbolic link " + shared + "/"), std::string::npos)
            << r->err << r->out;
    }
    EXPECT_EQ(alias.out.find("added to aliasfile"), std::string::npos) << alias.out;
}

// A medium that another user made (a stick, an unpacked archive): neither
// shared nor sticky, and its owners are whatever its maker chose. The link
// planted there for the relative file of a scan is not written through,
// whoever owns it (another user, root or the victim): the victim's file
// would get lines the maker chose.
TEST_F(SharedHome, ForeignLinkOnAMediumIsNotFollowed) {
    std::string stick = env.root() + "/stick";
    makeDirs(stick + "/touch ran");
    std::string precious = victim + "/.bashrc";
    writeFile(precious, "precious\n");
    ASSERT_EQ(::chown(precious.c_str(), kVictim, kVictim), 0);
    ASSERT_EQ(::chown(stick.c_str(), kAttacker, kAttacker), 0);
    ::chmod(stick.c_str(), 0777);
    ::chmod(shared.c_str(), 0755);
    env.env["TOVHOME"] = victim;
    for (uid_t owner : {kAttacker, uid_t{0}, kVictim}) {
        std::string link = stick + "/rtdata.tov";
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(precious.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
        RunResult r = asVictim({"+S", stick});
        EXPECT_EQ(readFile(precious), "precious\n") << "link owned by " << owner;
        EXPECT_NE(r.err.find("Not following symbolic link " + link), std::string::npos)
            << r.err << r.out;
    }
}

TEST_F(SharedHome, TheUsersOwnLinkIsWrittenThrough) {
    writeFile(shared + "/treedata.tov", victim + "/target\n");
    std::string go = plant("tov.go", kVictim);
    std::string aliases = plant("alias.tov", kVictim);
    RunResult jump = asVictim({"-q", "target"});
    EXPECT_EQ(jump.err.find("Not following"), std::string::npos) << jump.err;
    EXPECT_NE(readFile(go).find("cd " + victim + "/target\n"), std::string::npos);
    RunResult alias = asVictim({"-l", "x"}, victim + "/target");
    EXPECT_EQ(readFile(aliases), "precious\nx " + victim + "/target\n");
}

} // namespace
