/*
 * Drives a program inside a detached tmux server and reads its screen back as text. start writes a
 * shell script that sets up the environment and has tmux run it in session "t"; keys go in through
 * send-keys, and waitFor and waitExit poll what capture returns. The exit status also travels over
 * the screen, as a marker printed by the script. Each operation is a separate tmux client call on
 * the session's own socket, so start has to come first.
 */
#include "tmux.h"

#include "cli_env.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tovtest {

namespace {

// The processes of session sid that still run (zombies left out): the pane's
// program and everything it started, wherever its process group.
std::vector<pid_t> sessionMembers(pid_t sid) {
    std::vector<pid_t> out;
    std::error_code ec;
    // Where /proc cannot be read the list is empty, which sessionEnds takes as an ended session.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may vanish between the listing and this read; its stat is then empty and the
        // entry is skipped below.
        std::string stat = readFile(entry.path() / "stat");
        // The command name stands in parentheses and may itself hold spaces or ')', so fields are
        // counted from the last one: "42 (a) b) S 1 42 40" gives state S, parent 1, group 42,
        // session 40.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0, pgrp = 0, session = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp,
                        &session) == 4 &&
            session == sid && state != 'Z')
            out.push_back(static_cast<pid_t>(std::atol(name.c_str())));
    }
    return out;
}

// Waits up to ms for session sid to have no running process.
bool sessionEnds(pid_t sid, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!sessionMembers(sid).empty()) {
        // The deadline is checked after looking, so even ms = 0 looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string runCapture(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    // Callers see standard output only; a command that could not be started looks like one that
    // printed nothing.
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
    // The server's socket and the start script live in a directory of the
    // session's own, which goes with the session.
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tovtest-tmux.XXXXXX";
    // When this fails dir_ stays empty, which makes start refuse and the destructor leave out the
    // removal.
    if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    socket_ = dir_ + "/socket";
}

TmuxSession::~TmuxSession() {
    if (started_) {
        // The pane's program leads a session of its own: everything it
        // started belongs to it. The shell or program in the pane gets the
        // hangup of the closing terminal, then what still runs is killed, so
        // nothing writes into a test's directories once the test is over.
        std::string pane = tmux({"display-message", "-p", "-t", "t", "#{pane_pid}"});
        // The pid has to be asked for while the server still runs. atol stops at the final
        // newline, and an empty answer gives 0.
        pid_t sid = static_cast<pid_t>(std::atol(pane.c_str()));
        tmux({"kill-server"});
        // The test for sid > 1 keeps a missing answer (0) from matching processes of session 0.
        // Programs get two seconds to end by themselves after the hangup.
        if (sid > 1 && !sessionEnds(sid, 2000)) {
            for (pid_t pid : sessionMembers(sid)) ::kill(pid, SIGKILL);
            sessionEnds(sid, 2000);
        }
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool TmuxSession::available() {
    return haveCommand("tmux");
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
    // The private socket and the empty configuration keep the user's own tmux server and settings
    // out. Quoting also stops the shell from taking an argument such as #{pane_pid} for a comment.
    std::string cmd = "tmux -S " + shq(socket_) + " -f /dev/null";
    for (const auto& a : args) cmd += " " + shq(a);
    cmd += " 2>/dev/null";
    return runCapture(cmd);
}

bool TmuxSession::start(const std::vector<std::string>& argv,
                        const std::map<std::string, std::string>& env, const std::string& cwd) {
    if (dir_.empty()) return false;
    script_ = dir_ + "/start.sh";
    // If cd fails the script ends before the program runs and prints no marker. env -i drops what
    // the tmux server passes on; with A="b c" and the program /bin/x the line reads env -i 'A=b c'
    // TERM=screen '/bin/x'.
    std::string s = "#!/bin/sh\ncd " + shq(cwd) + " || exit 1\nenv -i";
    bool haveTerm = false;
    for (const auto& [k, v] : env) {
        s += " " + shq(k + "=" + v);
        if (k == "TERM") haveTerm = true;
    }
    if (!haveTerm) s += " TERM=screen";
    for (const auto& a : argv) s += " " + shq(a);
    // The sleep keeps the pane open after the program's end, so the last screen and the marker can
    // still be captured.
    s += "\necho \"[exit $?]\"\nexec sleep 3600\n";
    writeFile(script_, s);
    tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(cols_), "-y", std::to_string(lines_),
          "/bin/sh " + script_});
    // Options are set on a running server, and new-session is what starts it, so these calls
    // cannot come first.
    tmux({"set-option", "-g", "window-size", "manual"});
    tmux({"set-option", "-g", "status", "off"});
    // From here on the destructor shuts the server down. The result says only that the commands
    // were given; whether the program came up shows on the screen.
    started_ = true;
    return true;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void TmuxSession::type(const std::string& text) {
    // With -l tmux looks up no key names: "Enter" types five letters.
    tmux({"send-keys", "-t", "t", "-l", text});
}

std::string TmuxSession::capture() const {
    return tmux({"capture-pane", "-p", "-t", "t"});
}

bool TmuxSession::waitFor(const std::string& text, int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Rows are separated by newlines, so text must fit within one row. Text left from before
        // the last key matches at once; wait for something new.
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
        // The first marker on the screen counts. A program ended by SIGTERM (15) shows 143, the
        // shell's 128 + 15.
        if (std::regex_search(screen, m, re)) return std::stoi(m[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void TmuxSession::resize(int cols, int lines) {
    // start reads the stored size, while resize-window changes a window that is already there.
    cols_ = cols;
    lines_ = lines;
    tmux({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(lines)});
}

} // namespace tovtest
