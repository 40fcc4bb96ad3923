#include "tmux.h"

#include "cli_env.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tovtest {

namespace {
std::atomic<int> g_counter{0};

// Process groups of the panes of ended sessions. A program that outlives its
// terminal on purpose (a test of a lost terminal) gets until the test program
// ends to finish; whatever is still running then is killed, so that no test
// leaves a process behind.
// (A plain array: it must outlive every destructor that runs at exit.)
constexpr int kMaxGroups = 1024;
pid_t g_groups[kMaxGroups];
int g_groupCount = 0;

void killLeftovers() {
    for (int i = 0; i < g_groupCount; ++i) ::kill(-g_groups[i], SIGKILL);
}

std::string runCapture(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}
} // namespace

std::string screenRow(const std::string& screen, int r) {
    std::vector<std::string> rows = lines(screen);
    return r >= 0 && r < static_cast<int>(rows.size()) ? rows[r] : std::string();
}

TmuxSession::TmuxSession(int cols, int lines) : cols_(cols), lines_(lines) {
    socket_ = "tovtest-" + std::to_string(::getpid()) + "-" + std::to_string(g_counter++);
}

TmuxSession::~TmuxSession() {
    if (started_) {
        std::string pane = tmux({"display-message", "-p", "-t", "t", "#{pane_pid}"});
        pid_t pid = static_cast<pid_t>(std::atol(pane.c_str()));
        if (pid > 1 && g_groupCount < kMaxGroups) {
            if (g_groupCount == 0) std::atexit(killLeftovers);
            g_groups[g_groupCount++] = pid;
        }
        tmux({"kill-server"});
    }
    if (!script_.empty()) std::remove(script_.c_str());
}

bool TmuxSession::available() {
    return haveCommand("tmux");
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
    std::string cmd = "tmux -L " + shq(socket_) + " -f /dev/null";
    for (const auto& a : args) cmd += " " + shq(a);
    cmd += " 2>/dev/null";
    return runCapture(cmd);
}

bool TmuxSession::start(const std::vector<std::string>& argv,
                        const std::map<std::string, std::string>& env, const std::string& cwd) {
    script_ = "/tmp/" + socket_ + ".sh";
    std::string s = "#!/bin/sh\ncd " + shq(cwd) + " || exit 1\nenv -i";
    bool haveTerm = false;
    for (const auto& [k, v] : env) {
        s += " " + shq(k + "=" + v);
        if (k == "TERM") haveTerm = true;
    }
    if (!haveTerm) s += " TERM=screen";
    for (const auto& a : argv) s += " " + shq(a);
    s += "\necho \"[exit $?]\"\nexec sleep 3600\n";
    writeFile(script_, s);
    tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(cols_), "-y", std::to_string(lines_),
          "/bin/sh " + script_});
    tmux({"set-option", "-g", "window-size", "manual"});
    tmux({"set-option", "-g", "status", "off"});
    started_ = true;
    return true;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void TmuxSession::type(const std::string& text) {
    tmux({"send-keys", "-t", "t", "-l", text});
}

std::string TmuxSession::capture() const {
    return tmux({"capture-pane", "-p", "-t", "t"});
}

bool TmuxSession::waitFor(const std::string& text, int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (capture().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int TmuxSession::waitExit(int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    static const std::regex re("\\[exit ([0-9]+)\\]");
    while (std::chrono::steady_clock::now() < deadline) {
        std::string screen = capture();
        std::smatch m;
        if (std::regex_search(screen, m, re)) return std::stoi(m[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void TmuxSession::resize(int cols, int lines) {
    cols_ = cols;
    lines_ = lines;
    tmux({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(lines)});
}

} // namespace tovtest
