// Interrupted and overlapping runs: a scan killed while it writes, and many
// runs that write the stack file and the go-script at the same time. Files
// are always whole: the old content or a complete new one, never a mixture,
// and no temporary file stays behind (except after SIGKILL, which no program
// can clean up after).
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

// A run of the tool in the background, with the fixture's environment, its
// output thrown away.
class Background {
  public:
    Background(const CliEnv& env, const std::vector<std::string>& args) {
        std::vector<std::string> envs;
        for (const auto& [k, v] : env.env) envs.push_back(k + "=" + v);
        std::vector<std::string> argv{tovBinary()};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> av, ev;
            for (auto& a : argv) av.push_back(a.data());
            av.push_back(nullptr);
            for (auto& e : envs) ev.push_back(e.data());
            ev.push_back(nullptr);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (::chdir(env.home().c_str()) != 0) ::_exit(125);
            ::execve(av[0], av.data(), ev.data());
            ::_exit(127);
        }
    }
    ~Background() {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool running() {
        if (done_) return false;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) {
            done_ = true;
            status_ = st;
        }
        return !done_;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    // The raw wait status.
    int wait() {
        if (!done_) {
            ::waitpid(pid_, &status_, 0);
            done_ = true;
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = 0;
};

// A tree of fan^3 directories below HOME/big.
void makeBigTree(const CliEnv& env, int fan) {
    for (int i = 0; i < fan; ++i)
        for (int j = 0; j < fan; ++j)
            for (int k = 0; k < fan; ++k)
                makeDirs(env.path("big/level_one_" + std::to_string(i) + "/level_two_" +
                                  std::to_string(j) + "/leaf_" + std::to_string(k)));
}

struct KillCase {
    const char* name;
    int sig;
    bool cleansUp; // the signal can be caught
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledScan : public ::testing::TestWithParam<KillCase> {};

// The scan is stopped while its new file is being written, then killed: the
// old tree-data file is still the whole old file.
TEST_P(KilledScan, OldTreedataStaysWhole) {
    CliEnv env;
    makeBigTree(env, 16);
    const std::string old = "/old/one\n/old/two\n";
    env.write("treedata.tov", old);

    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        Background scan(env, {"-s"});
        while (scan.running()) {
            if (!tovtest::leftoverTemporaries(env.home()).empty()) {
                scan.signal(SIGSTOP);
                caught = true;
                break;
            }
        }
        if (!caught) {
            // Finished before we saw it: start again from the old file.
            env.write("treedata.tov", old);
            continue;
        }
        scan.signal(GetParam().sig);
        scan.signal(SIGCONT);
        int st = scan.wait();
        EXPECT_TRUE(WIFSIGNALED(st)) << "status " << st;
        if (WIFSIGNALED(st)) {
            EXPECT_EQ(WTERMSIG(st), GetParam().sig);
        }
    }
    if (!caught) GTEST_SKIP() << "every scan finished before it could be interrupted";
    EXPECT_EQ(env.read("treedata.tov"), old);
    if (GetParam().cleansUp) {
        EXPECT_EQ(tovtest::leftoverTemporaries(env.home()), std::vector<std::string>{});
    }

    // The next run scans again (or searches the old file) without trouble.
    RunResult r = env.run({"-s"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(env.read("treedata.tov").find("/leaf_15"), std::string::npos);
    EXPECT_EQ(tovtest::leftoverTemporaries(env.home()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledScan,
                         ::testing::Values(KillCase{"Interrupt", SIGINT, true},
                                           KillCase{"Terminate", SIGTERM, true},
                                           KillCase{"Hangup", SIGHUP, true},
                                           KillCase{"Kill", SIGKILL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// 30 runs at once, each going to a directory of its own: afterwards the stack
// file and the go-script are each the complete work of one of them.
TEST(ConcurrentRuns, StackFileAndGoScriptStayWhole) {
    CliEnv env;
    constexpr int kRuns = 30;
    constexpr int kRounds = 3;
    // Every run of every round has a directory of its own, so that no entry
    // can be recorded twice.
    auto target = [](int round, int i) {
        return "target_" + std::to_string(round) + "_" + std::to_string(i);
    };
    std::vector<std::string> dirs;
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < kRuns; ++i) dirs.push_back(env.path("place/" + target(round, i)));
    for (const auto& d : dirs) makeDirs(d);
    env.writeTreedata(dirs);
    // A stack that is already full, so that every run rewrites all of it.
    std::string stack = "9 9\n";
    for (int i = 0; i < 10; ++i) stack += env.path("place/earlier_" + std::to_string(i)) + "\n";
    env.write("stack.tov", stack);
    std::set<std::string> known(dirs.begin(), dirs.end());
    for (int i = 0; i < 10; ++i) known.insert(env.path("place/earlier_" + std::to_string(i)));

    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<Background>> runs;
        for (int i = 0; i < kRuns; ++i)
            runs.push_back(std::make_unique<Background>(
                env, std::vector<std::string>{"-q", target(round, i)}));
        for (auto& r : runs) {
            int st = r->wait();
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
        }

        std::istringstream in(env.read("stack.tov"));
        int lastadded = -2, current = -2;
        ASSERT_TRUE(in >> lastadded >> current) << env.read("stack.tov");
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "");
        std::vector<std::string> entries;
        while (std::getline(in, line)) entries.push_back(line);
        EXPECT_EQ(entries.size(), 10u) << env.read("stack.tov");
        std::set<std::string> unique;
        for (const auto& e : entries) {
            EXPECT_TRUE(known.count(e)) << "not a path any run recorded: " << e;
            EXPECT_TRUE(unique.insert(e).second) << "twice: " << e;
        }
        EXPECT_GE(lastadded, 0);
        EXPECT_LT(lastadded, static_cast<int>(entries.size()));
        EXPECT_EQ(current, lastadded);

        std::string go = env.goScript();
        std::vector<std::string> goLines = lines(go);
        ASSERT_FALSE(goLines.empty());
        const std::string& cd = goLines.back();
        ASSERT_EQ(cd.rfind("cd ", 0), 0u) << go;
        EXPECT_TRUE(known.count(cd.substr(3))) << go;
        EXPECT_EQ(tovtest::leftoverTemporaries(env.home()), std::vector<std::string>{});
    }
}

// Scans that overlap: each replaces the tree-data file as a whole, so what is
// left is one complete scan, and no run's temporary file stays behind.
TEST(ConcurrentRuns, OverlappingScansLeaveOneWholeFile) {
    CliEnv env;
    makeBigTree(env, 8);
    RunResult first = env.run({"-s"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string complete = env.read("treedata.tov");
    std::vector<std::string> want = lines(complete);
    std::sort(want.begin(), want.end());

    std::vector<std::unique_ptr<Background>> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::make_unique<Background>(env, std::vector<std::string>{"-s"}));
    for (auto& r : runs) {
        int st = r->wait();
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
    }
    std::vector<std::string> got = lines(env.read("treedata.tov"));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(tovtest::leftoverTemporaries(env.home()), std::vector<std::string>{});
}

} // namespace
