#include "stack/visits.h"

#include "common/Error.h"
#include "treedata/replace.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// A count needs no more: ageing brings any sum back under the limit.
constexpr double kMaxCount = 1e12;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

void skipBlanks(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits, optionally followed by '.' and more digits; a value above 0 and not
// above kMaxCount.
bool readCount(std::string_view s, std::size_t& pos, double& out) {
    std::size_t start = pos;
    double v = 0;
    for (; pos < s.size() && isDigit(s[pos]); ++pos) {
        if (pos - start > 15) return false;
        v = v * 10 + (s[pos] - '0');
    }
    if (pos == start) return false;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t fraction = pos;
        double scale = 0.1;
        for (; pos < s.size() && isDigit(s[pos]); ++pos, scale /= 10) v += (s[pos] - '0') * scale;
        if (pos == fraction) return false;
    }
    if (!(v > 0) || v > kMaxCount) return false;
    out = v;
    return true;
}

// Decimal digits (at most 18), as seconds since the epoch.
bool readTime(std::string_view s, std::size_t& pos, long long& out) {
    std::size_t start = pos;
    long long v = 0;
    for (; pos < s.size() && isDigit(s[pos]); ++pos) {
        if (pos - start >= 18) return false;
        v = v * 10 + (s[pos] - '0');
    }
    if (pos == start) return false;
    out = v;
    return true;
}

// At least one blank.
bool readSeparator(std::string_view s, std::size_t& pos) {
    if (pos >= s.size() || !isBlank(s[pos])) return false;
    skipBlanks(s, pos);
    return true;
}

// Counts are kept, and written, with at most two decimals.
double roundCount(double c) {
    return std::round(c * 100) / 100;
}

void appendCount(std::string& out, double count) {
    long long hundredths = std::llround(count * 100);
    char buf[32];
    char* end = std::to_chars(buf, buf + sizeof buf, hundredths / 100).ptr;
    long long fraction = hundredths % 100;
    if (fraction) {
        *end++ = '.';
        *end++ = static_cast<char>('0' + fraction / 10);
        if (fraction % 10) *end++ = static_cast<char>('0' + fraction % 10);
    }
    out.append(buf, static_cast<std::size_t>(end - buf));
}

// Each line of content, without its line end (a CR before the LF goes too).
template <typename Line> void forEachLine(std::string_view content, Line line) {
    while (!content.empty()) {
        std::size_t lf = content.find('\n');
        std::string_view l = content.substr(0, lf);
        content = lf == std::string_view::npos ? std::string_view() : content.substr(lf + 1);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        line(l);
    }
}

// Merges entry into log, through index (path -> position).
void merge(VisitLog& log, std::unordered_map<std::string_view, std::size_t>& index, Visit entry) {
    auto found = index.find(entry.path);
    if (found != index.end()) {
        Visit& v = log[found->second];
        v.count = roundCount(std::min(v.count + entry.count, kMaxCount));
        v.last = std::max(v.last, entry.last);
        return;
    }
    // The index views the entries' strings: the caller has reserved room
    // for every entry, so that none of them moves.
    log.push_back(std::move(entry));
    index.emplace(log.back().path, log.size() - 1);
}

// A whole file into out. false with errno set when it cannot be read; a
// missing file gives ENOENT. Only a regular file, or with pipes also a FIFO
// or pipe, is read.
bool readWholeFile(const char* path, std::string& out, bool pipes) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    if (!S_ISREG(st.st_mode) && !(pipes && S_ISFIFO(st.st_mode))) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (S_ISFIFO(st.st_mode)) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    out.clear();
    if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Writes log over file (a complete new file, or the old one stays).
void writeVisitLog(const char* file, const VisitLog& log) {
    auto out = openReplacement(file, /*quiet=*/0);
    if (!out) return;
    std::string content = formatVisitLog(log);
    if (std::fwrite(content.data(), 1, content.size(), out->stream()) != content.size()) {
        int err = errno ? errno : EIO;
        print_error("Unable to write file %s: %s\n", file, std::strerror(err));
        return;
    }
    commitReplacement(*out, file);
}

// Reads the log of file, lets change edit it, and writes it back when change
// gives true. A file that exists but cannot be read is left alone: writing
// would lose what it holds.
template <typename Change> void changeVisitLog(const char* file, Change change) {
    std::string content;
    if (!readWholeFile(file, content, /*pipes=*/false)) {
        if (errno != ENOENT) {
            int err = errno;
            print_error("Unable to read file %s: %s\n", file, std::strerror(err));
            return;
        }
        content.clear();
    }
    VisitLog log = parseVisitLog(content);
    if (change(log)) writeVisitLog(file, log);
}

} // namespace

VisitLog parseVisitLog(std::string_view content) {
    VisitLog log;
    log.reserve(static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(log.capacity());
    forEachLine(content, [&](std::string_view line) {
        Visit v;
        std::size_t pos = 0;
        skipBlanks(line, pos);
        if (!readCount(line, pos, v.count) || !readSeparator(line, pos) ||
            !readTime(line, pos, v.last) || !readSeparator(line, pos) || pos >= line.size())
            return;
        v.path.assign(line.substr(pos));
        if (!recordablePath(v.path)) return;
        v.count = roundCount(v.count);
        if (v.count <= 0) return;
        merge(log, index, std::move(v));
    });
    return log;
}

std::string formatVisitLog(const VisitLog& log) {
    std::string out;
    std::size_t size = 0;
    for (const Visit& v : log) size += v.path.size() + 40;
    out.reserve(size);
    for (const Visit& v : log) {
        appendCount(out, v.count);
        out += ' ';
        char buf[24];
        char* end = std::to_chars(buf, buf + sizeof buf, v.last).ptr;
        out.append(buf, static_cast<std::size_t>(end - buf));
        out += ' ';
        out += v.path;
        out += '\n';
    }
    return out;
}

bool parseImportLine(std::string_view line, long long now, Visit& out) {
    std::size_t pos = 0;
    skipBlanks(line, pos);
    double first = 0;
    if (!readCount(line, pos, first)) return false;
    // A score list may put a colon after the score.
    if (pos < line.size() && line[pos] == ':') ++pos;
    if (!readSeparator(line, pos)) return false;
    long long when = now;
    if (pos < line.size() && line[pos] != '/') {
        // COUNT LAST-TIME PATH: the count must be one a log could hold.
        if (!readTime(line, pos, when) || !readSeparator(line, pos)) return false;
    }
    if (pos >= line.size() || line[pos] != '/') return false;
    std::string_view path = line.substr(pos);
    if (!recordablePath(path)) return false;
    out.count = roundCount(first);
    if (out.count <= 0) return false;
    out.last = when;
    out.path.assign(path);
    return true;
}

bool recordablePath(std::string_view path) {
    return !path.empty() && path.find_first_of("\n\r") == std::string_view::npos;
}

void addVisits(VisitLog& log, std::string_view path, double count, long long when) {
    for (Visit& v : log) {
        if (v.path == path) {
            v.count = roundCount(std::min(v.count + count, kMaxCount));
            v.last = std::max(v.last, when);
            return;
        }
    }
    log.push_back(Visit{roundCount(count), when, std::string(path)});
}

void ageVisitLog(VisitLog& log) {
    for (;;) {
        double sum = 0;
        for (const Visit& v : log) sum += v.count;
        if (sum <= kVisitCountLimit) return;
        for (Visit& v : log) v.count = roundCount(v.count * kVisitAgeing);
        std::erase_if(log, [](const Visit& v) { return v.count < 1; });
    }
}

bool forgetDirectory(VisitLog& log, std::string_view dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    if (dir.empty()) return false;
    auto below = [dir](const Visit& v) {
        std::string_view p = v.path;
        if (p.size() < dir.size() || p.compare(0, dir.size(), dir) != 0) return false;
        return p.size() == dir.size() || p[dir.size()] == '/' || dir == "/";
    };
    return std::erase_if(log, below) > 0;
}

double visitScore(const Visit& v, long long now) {
    long long age = now - v.last;
    if (age <= 3600) return v.count * 4;
    if (age <= 86400) return v.count * 2;
    if (age <= 7 * 86400) return v.count * 0.5;
    return v.count * 0.25;
}

std::vector<const Visit*> entriesByScore(const VisitLog& log, long long now) {
    std::vector<std::pair<double, const Visit*>> scored;
    scored.reserve(log.size());
    for (const Visit& v : log) scored.emplace_back(visitScore(v, now), &v);
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second->path < b.second->path;
    });
    std::vector<const Visit*> out;
    out.reserve(scored.size());
    for (const auto& s : scored) out.push_back(s.second);
    return out;
}

std::size_t rankByVisits(nameset* list, const VisitLog& log, long long now) {
    if (!list || list->array.empty() || log.empty()) return 0;
    std::vector<text>& a = list->array;
    // The list is in byte order (null slots first): each logged directory is
    // looked up by bisection, so a long list costs a few comparisons per
    // entry of the log and nothing per candidate.
    auto before = [](const text& t, const std::string& p) {
        return !t || std::strcmp(t.get(), p.c_str()) < 0;
    };
    std::vector<std::pair<double, std::size_t>> hits;
    for (const Visit& v : log) {
        auto it = std::lower_bound(a.begin(), a.end(), v.path, before);
        if (it != a.end() && *it && std::strcmp(it->get(), v.path.c_str()) == 0)
            hits.emplace_back(visitScore(v, now), static_cast<std::size_t>(it - a.begin()));
    }
    if (hits.empty()) return 0;
    std::sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first > y.first;
        return x.second < y.second;
    });
    std::vector<char> taken(a.size(), 0);
    std::vector<text> ranked;
    ranked.reserve(a.size());
    for (const auto& h : hits) {
        if (taken[h.second]) continue;
        taken[h.second] = 1;
        ranked.push_back(std::move(a[h.second]));
    }
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!taken[i]) ranked.push_back(std::move(a[i]));
    a.swap(ranked);
    return hits.size();
}

VisitLog readVisitLog(const char* file) {
    std::string content;
    if (!readWholeFile(file, content, /*pipes=*/false)) return {};
    return parseVisitLog(content);
}

void recordVisit(const char* file, const char* dir, long long now) {
    if (!file || !dir || !recordablePath(dir)) return;
    changeVisitLog(file, [&](VisitLog& log) {
        addVisits(log, dir, 1, now);
        ageVisitLog(log);
        return true;
    });
}

void forgetVisits(const char* file, const char* dir) {
    if (!file || !dir) return;
    changeVisitLog(file, [&](VisitLog& log) { return forgetDirectory(log, dir); });
}

long importVisits(const char* file, const char* from, long long now, long* skipped) {
    std::string content;
    if (!readWholeFile(from, content, /*pipes=*/true)) {
        int err = errno;
        print_error("Unable to read file %s: %s\n", from, std::strerror(err));
        return -1;
    }
    std::vector<Visit> lines;
    long bad = 0;
    forEachLine(content, [&](std::string_view line) {
        std::size_t pos = 0;
        skipBlanks(line, pos);
        if (pos == line.size()) return; // a blank line is no entry, nor an error
        Visit v;
        if (parseImportLine(line, now, v)) {
            // The log holds canonical directories: an imported path through a
            // link counts for the directory the link leads to.
            if (char* real = ::realpath(v.path.c_str(), nullptr)) {
                if (recordablePath(real)) v.path = real;
                std::free(real);
            }
            lines.push_back(std::move(v));
        } else {
            ++bad;
        }
    });
    if (skipped) *skipped = bad;
    if (lines.empty()) return 0;
    changeVisitLog(file, [&](VisitLog& log) {
        log.reserve(log.size() + lines.size());
        std::unordered_map<std::string_view, std::size_t> index;
        for (std::size_t i = 0; i < log.size(); ++i) index.emplace(log[i].path, i);
        for (Visit& v : lines) merge(log, index, std::move(v));
        ageVisitLog(log);
        return true;
    });
    return static_cast<long>(lines.size());
}
