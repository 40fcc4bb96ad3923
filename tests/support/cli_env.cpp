/*
 * Gives a test a throwaway home directory and runs programs against it, collecting their output
 * and exit status. run and sh only build an argument vector; exec forks, ties the child's standard
 * streams to files under the temporary root, waits with a deadline and reads the files back.
 * Relative paths go through path, which anchors them at home. The stream files have fixed names,
 * so runs on one CliEnv must follow one another.
 */
#include "cli_env.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tovtest {

std::string tovBinary() {
    if (const char* b = std::getenv("TOV_TEST_BINARY")) return b;
    return TOV_BINARY;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tovtest.XXXXXX";
    // mkdtemp replaces the six X's in place, so tmpl holds the real name only after this call.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // A program that a test started may still be writing in here (it is
    // being ended): a removal that finds new entries goes round again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::error_code ec;
        // Give back every permission first, so that tests of unreadable
        // directories clean up too.
        for (auto it = fs::recursive_directory_iterator(
                 path_, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // chmod follows symbolic links, so links are left out; otherwise the mode of a target
            // outside the tree would change. The directory is opened up before increment descends
            // into it, which makes nested unreadable ones reachable.
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(path_.c_str(), 0700);
        fs::remove_all(path_, ec);
        // Five rounds with 50 ms between them wait about 250 ms in all; then the destructor gives
        // up without throwing.
        if (!fs::exists(path_, ec)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

CliEnv::CliEnv() {
    home_ = tmp_.path() + "/home";
    makeDirs(home_);
    // The map starts empty, so programs see nothing of the test runner's own environment.
    env["HOME"] = home_;
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
    env["LANG"] = "C.UTF-8";
    env["TERM"] = "dumb";
    env["TMPDIR"] = tmp_.path();
}

std::string CliEnv::path(const std::string& rel) const {
    // With home /tmp/x/home, "a/b" gives /tmp/x/home/a/b, "/etc" stays as it is and "" gives home
    // itself.
    if (!rel.empty() && rel[0] == '/') return rel;
    return rel.empty() ? home_ : home_ + "/" + rel;
}

void CliEnv::mkdirs(const std::vector<std::string>& rels) const {
    for (const auto& r : rels) makeDirs(path(r));
}

void CliEnv::write(const std::string& rel, const std::string& content) const {
    writeFile(path(rel), content);
}

std::string CliEnv::read(const std::string& rel) const {
    return readFile(path(rel));
}

bool CliEnv::exists(const std::string& rel) const {
    struct stat st;
    // lstat looks at the link itself, so a dangling symbolic link counts as existing.
    return ::lstat(path(rel).c_str(), &st) == 0;
}

void CliEnv::writeTreedata(const std::vector<std::string>& ls) const {
    std::string s;
    for (const auto& l : ls) s += l + "\n";
    write("treedata.tov", s);
}

RunResult CliEnv::run(const std::vector<std::string>& args, const std::string& input,
                      const std::string& cwd, int timeoutSec) const {
    std::vector<std::string> argv{tovBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return exec(argv, input, cwd, timeoutSec);
}

RunResult CliEnv::sh(const std::string& script, const std::string& input, const std::string& cwd,
                     int timeoutSec) const {
    return exec({"/bin/sh", "-c", script}, input, cwd, timeoutSec);
}

// argv must not be empty, and argv[0] must be a path, because execve does not search PATH.
RunResult CliEnv::exec(const std::vector<std::string>& argv, const std::string& input,
                       const std::string& cwd, int timeoutSec) const {
    RunResult r;
    // With files instead of pipes, the child can write any amount without the parent having to
    // drain it.
    std::string outPath = tmp_.path() + "/.run.out";
    std::string errPath = tmp_.path() + "/.run.err";
    std::string inPath = tmp_.path() + "/.run.in";
    writeFile(inPath, input);

    // envp points into these strings, so the list is complete before the first pointer is taken; a
    // later push_back could move them.
    std::vector<std::string> envs;
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> envp, av;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (auto& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    // Everything that allocates is done before the fork: in the child, another thread's heap lock
    // could stay held forever.
    std::string dir = cwd.empty() ? home_ : path(cwd);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = ::open(inPath.c_str(), O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the parent's exit handlers and buffered output. The codes 125 (directory),
        // 126 (streams) and 127 (execve) arrive in status like a program's own.
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setsid(); // no controlling terminal: like a pipe-fed run
        if (::chdir(dir.c_str()) != 0) ::_exit(125);
        ::execve(av[0], av.data(), envp.data());
        ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
    int st = 0;
    for (;;) {
        pid_t w = ::waitpid(pid, &st, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // An exit with 3 gives 3; a child ended by SIGKILL (9), as on a time-out, gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// Only the single quote is special inside single quotes, so it closes the string, adds an escaped
// quote and reopens: it's becomes 'it'\''s'. An empty string becomes '', which is still an
// argument.
std::string shq(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : s) {
        // "a\n\nb" gives "a", "" and "b": empty lines in the middle are kept.
        if (c == '\n') {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) v.push_back(cur);
    return v;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string. Copying runs to end of file without
    // asking for a size, which also suits /proc files.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
}

void makeDirs(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
}

std::vector<std::string> leftoverTemporaries(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string n = e.path().filename().string();
        // The shortest match has nine characters: in ".a.abcdef" the dot at index 9 - 7 = 2
        // precedes the six-character suffix. In the other form a '-' stands there, hence the
        // search for the infix.
        if (n.size() > 8 && n[0] == '.' &&
            (n[n.size() - 7] == '.' || n.find(".tov-tmp-") != std::string::npos))
            out.push_back(n);
    }
    return out;
}

bool haveCommand(const std::string& name) {
    // The shell started by system searches the PATH of the test process, not the one in
    // CliEnv::env.
    std::string cmd = "command -v " + shq(name) + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

} // namespace tovtest
