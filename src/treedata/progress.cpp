/*
 * Draws a one-line scan status on a terminal and redraws it in place. A step counts one directory
 * and, when enough time has passed since the last drawing, has the line fitted to the terminal
 * width and written over the previous one. Code without access to the object reaches it through a
 * file-level pointer, which the free functions at the end use and which the constructors and
 * destructor maintain. Other output should be preceded by a clear, so that it does not land on the
 * status text.
 */
#include "treedata/progress.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// The first object with a usable descriptor registers here and stays until destroyed; later ones
// do not displace it. While this is null, the free functions do nothing.
ScanProgress* g_active = nullptr;

// One character of a directory name as it is shown: its bytes (or "?") and
// the columns it takes.
struct Glyph {
    // Points into the string given to glyphsOf, or at a literal, so that string must outlive the
    // glyph.
    std::string_view bytes;
    int width;
};

std::vector<Glyph> glyphsOf(std::string_view s) {
    std::vector<Glyph> out;
    out.reserve(s.size());
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < s.size()) {
        wchar_t wc = 0;
        std::size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &state);
        // After a failed or partial conversion the shift state cannot be used further, hence the
        // reset before decoding resumes one byte on.
        if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            // An invalid or cut sequence (or an embedded NUL): one '?' per byte.
            state = std::mbstate_t{};
            out.push_back({"?", 1});
            ++i;
            continue;
        }
        int w = std::iswprint(static_cast<std::wint_t>(wc)) ? ::wcwidth(wc) : -1;
        if (w < 0)
            out.push_back({"?", 1});
        else
            out.push_back({s.substr(i, n), w});
        i += n;
    }
    return out;
}

// The status text and its width in columns.
std::string fitLine(unsigned long count, std::string_view dir, int columns, int* width) {
    char head[64];
    std::snprintf(head, sizeof head, "Tov: %lu directories, reading ", count);
    // The last column stays empty: a full row could wrap, and a carriage return would then no
    // longer reach the start of the text.
    int avail = columns - 1;
    std::string line;
    int used = 0;
    if (avail <= 0) {
        *width = 0;
        return line;
    }
    int headLen = static_cast<int>(std::strlen(head));
    if (headLen >= avail) {
        line.assign(head, static_cast<std::size_t>(avail));
        *width = avail;
        return line;
    }
    line = head;
    used = headLen;
    int room = avail - headLen;
    std::vector<Glyph> glyphs = glyphsOf(dir);
    int total = 0;
    for (const Glyph& g : glyphs) total += g.width;
    if (total <= room) {
        for (const Glyph& g : glyphs) line.append(g.bytes);
        *width = used + total;
        return line;
    }
    if (room <= 3) {
        line.append(static_cast<std::size_t>(room), '.');
        *width = avail;
        return line;
    }
    // Keep the end of the path: that is where the scan is.
    int tail = 0;
    // Walks back from the end while glyphs fit beside the three dots. With 40 columns and count 5,
    // the head takes 28 of 39, leaving room for 11; "/home/user/src" needs 14, so "...user/src" is
    // shown.
    std::size_t first = glyphs.size();
    while (first > 0 && tail + glyphs[first - 1].width <= room - 3) tail += glyphs[--first].width;
    line += "...";
    for (std::size_t k = first; k < glyphs.size(); ++k) line.append(glyphs[k].bytes);
    *width = used + 3 + tail;
    return line;
}

} // namespace

ScanProgress::ScanProgress() {
    if (::isatty(STDERR_FILENO) == 1) fd_ = STDERR_FILENO;
    if (fd_ >= 0 && !g_active) g_active = this;
}

ScanProgress::ScanProgress(int fd, int columns) : fd_(fd), columns_(columns) {
    if (fd_ >= 0 && !g_active) g_active = this;
}

ScanProgress::~ScanProgress() {
    finish();
    if (g_active == this) g_active = nullptr;
}

int ScanProgress::width() const {
    if (columns_ > 0) return columns_;
    struct winsize ws {};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

void ScanProgress::emit(const std::string& s) const {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        // The rest of the line is dropped on any other error.
        if (n <= 0) return; // a status line is not worth failing for
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void ScanProgress::step(const char* dir) {
    if (fd_ < 0) {
        ++count_;
        return;
    }
    step(dir, clock::now());
}

void ScanProgress::step(const char* dir, clock::time_point now) {
    ++count_;
    if (fd_ < 0) return;
    // The count has already gone up, so skipped drawings still show in the next number.
    if (drawnOnce_ && now - last_ < interval) return;
    last_ = now;
    drawnOnce_ = true;
    draw(dir);
}

void ScanProgress::draw(const char* dir) {
    int w = 0;
    std::string line = fitLine(count_, dir ? dir : "", width(), &w);
    // Text on standard output must reach the terminal before the line does.
    std::fflush(stdout);
    std::string out = "\r" + line;
    // Blanks cover what a longer previous line left: after 60 columns, a line of 45 gets 15
    // spaces.
    if (drawnWidth_ > w) out.append(static_cast<std::size_t>(drawnWidth_ - w), ' ');
    emit(out);
    drawnWidth_ = w;
}

void ScanProgress::clear() {
    if (fd_ < 0 || drawnWidth_ == 0) return;
    std::string out = "\r";
    out.append(static_cast<std::size_t>(drawnWidth_), ' ');
    out += '\r';
    emit(out);
    drawnWidth_ = 0;
    // Redraw at the next step, however soon it comes.
    drawnOnce_ = false;
}

void ScanProgress::finish() {
    // Must come before the descriptor is dropped, since clearing needs it. Later steps only count,
    // and a second call does nothing.
    clear();
    fd_ = -1;
}

std::string ScanProgress::formatLine(unsigned long count, std::string_view dir, int columns) {
    int w = 0;
    return fitLine(count, dir, columns, &w);
}

void scanProgressStep(const char* dir) {
    if (g_active) g_active->step(dir);
}

void scanProgressClear() {
    if (g_active) g_active->clear();
}
