// End-to-end fixture: a temporary HOME with real directories, and runs of the
// built binary with a controlled environment.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tovtest {

// Path of the tool binary under test.
std::string tovBinary();

// A directory that is removed with everything below it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // exit status, or 128 + signal
    bool timedOut = false;
};

class CliEnv {
  public:
    CliEnv();
    // The temporary HOME (also TOVHOME unless changed).
    const std::string& home() const { return home_; }
    // The temporary root that holds home/ and anything else a test creates.
    const std::string& root() const { return tmp_.path(); }
    // rel relative to home (absolute paths are taken as they are).
    std::string path(const std::string& rel) const;

    void mkdirs(const std::vector<std::string>& rels) const;
    void write(const std::string& rel, const std::string& content) const;
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;
    // The main tree-data file, one line per entry.
    void writeTreedata(const std::vector<std::string>& lines) const;
    std::string goScript() const { return read("tov.go"); }

    // The environment every run gets (HOME, PATH, LANG, TERM=dumb); tests
    // change it freely.
    std::map<std::string, std::string> env;

    // Runs the binary with args from cwd (home by default), input on stdin.
    RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& cwd = "", int timeoutSec = 60) const;
    // Runs a command line through /bin/sh -c with the same environment.
    RunResult sh(const std::string& script, const std::string& input = "",
                 const std::string& cwd = "", int timeoutSec = 60) const;
    // Runs any program.
    RunResult exec(const std::vector<std::string>& argv, const std::string& input = "",
                   const std::string& cwd = "", int timeoutSec = 60) const;

  private:
    TempDir tmp_;
    std::string home_;
};

// Quotes s for a POSIX shell (single quotes).
std::string shq(const std::string& s);
// Splits on LF (a final LF does not add an empty line).
std::vector<std::string> lines(const std::string& s);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
// Creates every missing directory of path.
void makeDirs(const std::string& path);
// Names in dir that look like the temporary file of an unfinished rewrite
// (".NAME.tov-tmp-XXXXXX", or ".NAME.XXXXXX" as older versions named them).
std::vector<std::string> leftoverTemporaries(const std::string& dir);
// True when the command is on PATH.
bool haveCommand(const std::string& name);

} // namespace tovtest
