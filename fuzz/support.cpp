/*
 * Takes a fuzz input apart from the front and keeps one scratch directory per process. Each read
 * through Input moves the same view forward, so the order of the calls decides which bytes a field
 * gets. The file helpers go through scratchDir, whose first call creates the directory and
 * registers its removal at exit.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

namespace fuzz {

unsigned Input::byte() {
    if (rest_.empty()) return 0;
    auto b = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    return b;
}

std::string Input::field() {
    std::size_t nul = rest_.find('\0');
    std::string out(rest_.substr(0, nul));
    // Without a NUL nothing is left; otherwise "ab\0cd" gives "ab" and leaves "cd".
    rest_ = nul == std::string_view::npos ? std::string_view() : rest_.substr(nul + 1);
    return out;
}

std::string Input::rest() {
    std::string out(rest_);
    rest_ = std::string_view();
    return out;
}

namespace {

std::string g_dir;

void removeDir() {
    std::error_code ec;
    // With ec a failed removal is reported there instead of thrown while the process exits.
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
}

} // namespace

const std::string& scratchDir() {
    if (g_dir.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tovfuzz.XXXXXX";
        // mkdtemp writes the unique name over the X's in place, so it needs tmpl's own buffer.
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        g_dir = tmpl;
        std::atexit(removeDir);
    }
    return g_dir;
}

std::string scratchFile(const std::string& name, std::string_view content) {
    std::string path = scratchDir() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
}

void removeScratch(const std::string& name) {
    ::unlink((scratchDir() + "/" + name).c_str());
}

std::vector<std::string> splitLines(std::string_view s) {
    std::vector<std::string> out;
    while (!s.empty()) {
        std::size_t lf = s.find('\n');
        out.emplace_back(s.substr(0, lf));
        // "a\n\nb\n" gives "a", "" and "b": inner empty lines are kept.
        s = lf == std::string_view::npos ? std::string_view() : s.substr(lf + 1);
    }
    return out;
}

void checkFailed(const char* what, const char* file, int line) {
    // Standard error may be closed (-close_fd_mask); the sanitizer's report
    // channel is not.
    char msg[512];
    std::snprintf(msg, sizeof msg, "invariant broken at %s:%d: %s", file, line, what);
    __sanitizer_report_error_summary(msg);
    std::abort();
}

} // namespace fuzz
