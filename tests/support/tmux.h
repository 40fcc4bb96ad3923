// A program in a real terminal: a private tmux server per session, whose
// socket, start script and processes go with the session.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tovtest {

// Row r (from 0) of a captured screen; empty past the last row.
std::string screenRow(const std::string& screen, int r);

class TmuxSession {
  public:
    TmuxSession(int cols = 80, int lines = 25);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Starts argv in the terminal with exactly env (plus TERM, default
    // "screen" unless env has one) in cwd. When the program ends, the pane
    // shows "[exit N]" on a line of its own and stays.
    bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& cwd);
    // Keys in tmux's send-keys names: "Enter", "Escape", "C-c", "Up", "NPage", "j".
    void sendKeys(const std::vector<std::string>& keys);
    // Text typed literally.
    void type(const std::string& text);
    // The visible screen, one line per row.
    std::string capture() const;
    // Polls the screen until it contains text; false after timeoutMs.
    bool waitFor(const std::string& text, int timeoutMs = 10000) const;
    // Polls until the program has ended; its exit status, or -1 on time-out.
    int waitExit(int timeoutMs = 10000) const;
    void resize(int cols, int lines);
    // True when tmux is installed.
    static bool available();

  private:
    std::string tmux(const std::vector<std::string>& args) const;
    std::string dir_;
    std::string socket_;
    std::string script_;
    int cols_, lines_;
    bool started_ = false;
};

} // namespace tovtest
