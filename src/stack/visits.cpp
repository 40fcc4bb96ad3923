#include "stack/visits.h"

#include "common/Error.h"
#include "common/visible.h"
#include "treedata/replace.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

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

bool pathBefore(const Visit& a, const Visit& b) {
    return a.path < b.path;
}

// Sorts the entries by path and merges those of one directory into one
// (counts added, the later time kept). A log written by the tool is sorted
// already, which the first pass finds out.
void sortAndMerge(std::vector<Visit>& entries) {
    if (!std::is_sorted(entries.begin(), entries.end(), pathBefore))
        std::stable_sort(entries.begin(), entries.end(), pathBefore);
    std::size_t w = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (w > 0 && entries[w - 1].path == entries[i].path) {
            Visit& v = entries[w - 1];
            v.count = roundCount(std::min(v.count + entries[i].count, kMaxCount));
            v.last = std::max(v.last, entries[i].last);
        } else {
            entries[w++] = entries[i];
        }
    }
    entries.resize(w);
}

// The number of decimal digits that start at p, none of them at or past
// end. Eight bytes at a time where they fit: a byte is a digit when both it
// and the byte six above it have 3 as their high half (a carry out of a byte
// that is no digit only disturbs the bytes after it).
std::size_t digitRun(const char* p, const char* end) {
    const char* q = p;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kThree = 0x3030303030303030ull;
        for (; end - q >= 8; q += 8) {
            std::uint64_t x;
            std::memcpy(&x, q, 8);
            std::uint64_t other =
                ((x & kHigh) ^ kThree) | (((x + 0x0606060606060606ull) & kHigh) ^ kThree);
            if (other) return static_cast<std::size_t>(q - p) + (std::countr_zero(other) >> 3);
        }
    }
    while (q < end && isDigit(*q)) ++q;
    return static_cast<std::size_t>(q - p);
}

// The value of n digits at p.
long long digitsValue(const char* p, std::size_t n) {
    long long v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// The fields of one line of the log.
struct LogLine {
    long long hundredths;  // the count, in hundredths as it is written
    std::string_view time; // its digits
    std::string_view path;
};

// One line of the log, p to lf (the line end, not included): "COUNT
// LAST-TIME PATH" with blanks between the fields, the count with at most two
// decimals and above 0, the time of at most 18 digits.
bool scanLogLine(const char* p, const char* lf, LogLine& out) {
    while (p < lf && isBlank(*p)) ++p;
    // At most 12 digits before the point: more than a count can be.
    std::size_t n = digitRun(p, lf);
    if (n == 0 || n > 12) return false;
    long long count = digitsValue(p, n) * 100;
    p += n;
    if (p < lf && *p == '.') {
        const char* fraction = ++p;
        n = digitRun(p, lf);
        if (n == 0 || n > 2) return false;
        count += (fraction[0] - '0') * 10 + (n == 2 ? fraction[1] - '0' : 0);
        p += n;
    }
    if (count == 0 || p == lf || !isBlank(*p)) return false;
    while (p < lf && isBlank(*p)) ++p;
    n = digitRun(p, lf);
    if (n == 0 || n > 18) return false;
    out.time = std::string_view(p, n);
    p += n;
    if (p == lf || !isBlank(*p)) return false;
    while (p < lf && isBlank(*p)) ++p;
    if (p == lf) return false;
    out.hundredths = count;
    out.path = std::string_view(p, static_cast<std::size_t>(lf - p));
    return true;
}

// The log in text, which it takes over. A log as the tool writes it (sorted,
// each directory once) is read in one pass; any other is sorted and merged
// afterwards.
VisitLog parseText(FileBytes text) {
    VisitLog log;
    std::string_view content = log.adopt(std::move(text));
    // About the lines of paths of a few levels; the vector grows if need be.
    log.entries.reserve(content.size() / 40 + 1);
    const char* p = content.data();
    const char* const end = p + content.size();
    bool ordered = true; // each path after the one before it
    while (p < end) {
        const char* lf =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!lf) lf = end;
        const char* stop = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
        LogLine l;
        // A path that could not have been recorded makes no entry.
        if (scanLogLine(p, stop, l) && !std::memchr(l.path.data(), '\r', l.path.size()) &&
            !std::memchr(l.path.data(), '\0', l.path.size())) {
            if (ordered && !log.entries.empty() && !(log.entries.back().path < l.path))
                ordered = false;
            log.entries.push_back(Visit{static_cast<double>(l.hundredths) / 100,
                                        digitsValue(l.time.data(), l.time.size()), l.path});
        }
        p = lf + 1;
    }
    if (!ordered) sortAndMerge(log.entries);
    return log;
}

// A whole file into out. false with errno set when it cannot be read; a
// missing file gives ENOENT. Only a regular file, or with pipes also a FIFO
// or pipe, is read.
bool readWholeFd(int fd, FileBytes& out, bool pipes);

bool readWholeFile(const char* path, FileBytes& out, bool pipes) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    bool ok = readWholeFd(fd, out, pipes);
    int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

// As readWholeFile, from the start of the open file fd (left open).
bool readWholeFd(int fd, FileBytes& out, bool pipes) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !(pipes && S_ISFIFO(st.st_mode))) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (S_ISFIFO(st.st_mode)) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Room for the whole file and one byte more, so that the end shows at
    // once; a pipe's content grows the buffer as it comes.
    std::size_t capacity =
        S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
    out.data.reset(new char[capacity]);
    out.size = 0;
    const bool regular = S_ISREG(st.st_mode);
    for (;;) {
        if (out.size == capacity) {
            std::unique_ptr<char[]> bigger(new char[capacity * 2]);
            std::memcpy(bigger.get(), out.data.get(), out.size);
            out.data = std::move(bigger);
            capacity *= 2;
        }
        ssize_t n = regular ? ::pread(fd, out.data.get() + out.size, capacity - out.size,
                                      static_cast<off_t>(out.size))
                            : ::read(fd, out.data.get() + out.size, capacity - out.size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        out.size += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the pieces, one after the other, as the new content of the file
// under update (a complete new file, or the old one stays; failures are
// reported). They go to the file straight from where they are, in as few
// writes as the kernel allows, without the stream's buffer.
void writePieces(FileUpdate& update, std::initializer_list<std::string_view> pieces) {
    std::FILE* out = update.begin();
    if (!out) return;
    constexpr std::size_t kMost = 4;
    struct iovec iov[kMost];
    std::size_t n = 0;
    for (std::string_view piece : pieces)
        if (!piece.empty() && n < kMost) iov[n++] = {const_cast<char*>(piece.data()), piece.size()};
    int fd = ::fileno(out);
    std::size_t first = 0;
    while (first < n) {
        ssize_t w = ::writev(fd, iov + first, static_cast<int>(n - first));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // The rest goes through the stream, which keeps the failure
            // for the commit to report.
            for (; first < n; ++first)
                if (std::fwrite(iov[first].iov_base, 1, iov[first].iov_len, out) !=
                    iov[first].iov_len)
                    break;
            break;
        }
        auto done = static_cast<std::size_t>(w);
        while (first < n && done >= iov[first].iov_len) done -= iov[first++].iov_len;
        if (first < n) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + done;
            iov[first].iov_len -= done;
        }
    }
    update.commit();
}

// The text of the log file: true when it was read or does not exist (empty
// text). A file that exists but cannot be read is reported and left alone:
// writing would lose what it holds.
bool readLogText(const FileUpdate& update, const char* file, FileBytes& text) {
    // The file just locked is the one to read.
    if (update.fd() >= 0 && readWholeFd(update.fd(), text, /*pipes=*/false)) return true;
    if (readWholeFile(file, text, /*pipes=*/false)) return true;
    text = FileBytes{};
    if (errno == ENOENT) return true;
    int err = errno;
    print_error("Unable to read file %s: %s\n", shownName(stderr, file).c_str(),
                std::strerror(err));
    return false;
}

// Reads the log of file, lets change edit it, and writes it back when change
// gives true.
// The file's lock is held from before the read to after the rename, so that
// no visit another run records meanwhile is lost. A missing file is created
// with create, else there is nothing to change.
template <typename Change> void changeVisitLog(const char* file, bool create, Change change) {
    FileUpdate update(file, create, /*quiet=*/0);
    if (!update.exists()) return;
    FileBytes text;
    if (!readLogText(update, file, text)) return;
    VisitLog log = parseText(std::move(text));
    if (change(log)) {
        std::string content = formatVisitLog(log);
        writePieces(update, {content});
    }
}

// The line of one entry, with its line end.
std::string logLine(double count, long long last, std::string_view path) {
    std::string line;
    line.reserve(path.size() + 32);
    appendCount(line, count);
    line += ' ';
    char buf[24];
    char* end = std::to_chars(buf, buf + sizeof buf, last).ptr;
    line.append(buf, static_cast<std::size_t>(end - buf));
    line += ' ';
    line += path;
    line += '\n';
    return line;
}

// A visit to dir recorded by editing the text of the log where it stands:
// the directory's line changes, or a new line goes where the order puts it,
// and every other line is written back as it was. Only for a log as the
// tool writes it (every line readable, sorted, each directory once, a line
// end at the end) that needs no ageing; false leaves the visit to the whole
// way (read, change, write).
bool recordInPlace(FileUpdate& update, std::string_view content, std::string_view dir,
                   long long now) {
    if (!content.empty() && content.back() != '\n') return false;
    const char* const end = content.data() + content.size();
    long long sum = 0; // in hundredths, as the counts are written
    double count = 1;
    long long last = now;
    const char* at = nullptr;
    const char* after = nullptr;
    const char* insert = nullptr;
    std::string_view previous;
    for (const char* p = content.data(); p < end;) {
        const char* line = p;
        const char* lf =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        LogLine l;
        if (!scanLogLine(p, lf, l) || lf[-1] == '\r') return false;
        // Out of order, or a directory twice: the whole way sorts and merges.
        if (previous.data() && !(previous < l.path)) return false;
        previous = l.path;
        sum += l.hundredths;
        // In a sorted log every line after dir's place is past it.
        if (!at && !insert) {
            int c = l.path.compare(dir);
            if (c == 0) {
                at = line;
                after = lf + 1;
                count = static_cast<double>(l.hundredths) / 100 + 1;
                last = std::max(digitsValue(l.time.data(), l.time.size()), now);
            } else if (c > 0) {
                insert = line;
            }
        }
        p = lf + 1;
    }
    if (sum + 100 > static_cast<long long>(kVisitCountLimit) * 100 || count > kMaxCount)
        return false;
    std::string line = logLine(count, last, dir);
    if (!at) at = after = insert ? insert : end;
    const char* begin = content.data();
    writePieces(update, {std::string_view(begin, static_cast<std::size_t>(at - begin)), line,
                         std::string_view(after, static_cast<std::size_t>(end - after))});
    return true;
}

// The order of visitScore in integers: the count in hundredths times 16,
// 8, 2 or 1 (four times the weight). Scores compare as their keys do.
std::uint64_t scoreKey(const Visit& v, long long now) {
    long long age = now - v.last;
    std::uint64_t weight = age <= 3600 ? 16 : age <= 86400 ? 8 : age <= 7 * 86400 ? 2 : 1;
    return static_cast<std::uint64_t>(std::llround(v.count * 100)) * weight;
}

// Sorts values by their bits from first up to end (first excluded below),
// keeping the order of equal ones: a counting sort per eleven bits.
void sortByBits(std::vector<std::uint64_t>& values, int first, int end) {
    constexpr int kDigit = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
    std::vector<std::uint64_t> other(values.size());
    std::vector<std::size_t> start(kBuckets);
    for (int shift = first; shift < end; shift += kDigit) {
        std::fill(start.begin(), start.end(), 0);
        for (std::uint64_t v : values) ++start[(v >> shift) & (kBuckets - 1)];
        std::size_t sum = 0;
        for (std::size_t& c : start) sum += std::exchange(c, sum);
        for (std::uint64_t v : values) other[start[(v >> shift) & (kBuckets - 1)]++] = v;
        values.swap(other);
    }
}

// The positions of hits (key, position among n; in the order of their
// positions), highest key first, equal keys by position.
std::vector<std::size_t> byScore(std::vector<std::pair<std::uint64_t, std::size_t>>& hits,
                                 std::size_t n) {
    std::vector<std::size_t> order;
    if (hits.empty()) return order;
    std::uint64_t top = 0;
    for (const auto& h : hits) top = std::max(top, h.first);
    const int low = std::bit_width(n), high = std::bit_width(top);
    order.reserve(hits.size());
    if (high + low <= 64 && hits.size() >= 64) {
        // Key and position in one number, the key's bits sorted: the hits
        // are in the order of their positions already.
        std::vector<std::uint64_t> packed;
        packed.reserve(hits.size());
        for (const auto& h : hits) packed.push_back((top - h.first) << low | h.second);
        sortByBits(packed, low, low + high);
        const std::uint64_t mask = (std::uint64_t{1} << low) - 1;
        for (std::uint64_t p : packed) order.push_back(static_cast<std::size_t>(p & mask));
        return order;
    }
    std::sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first > y.first;
        return x.second < y.second;
    });
    for (const auto& h : hits) order.push_back(h.second);
    return order;
}

} // namespace

std::string_view VisitLog::keep(std::string_view path) {
    added_.emplace_back(path);
    return added_.back();
}

std::string_view VisitLog::adopt(FileBytes text) {
    texts_.push_back(std::move(text));
    return texts_.back().view();
}

VisitLog parseVisitLog(std::string_view content) {
    FileBytes text;
    text.data.reset(new char[content.size() + 1]);
    text.size = content.size();
    std::memcpy(text.data.get(), content.data(), content.size());
    return parseText(std::move(text));
}

std::string formatVisitLog(const VisitLog& log) {
    std::string out;
    std::size_t size = 0;
    for (const Visit& v : log.entries) size += v.path.size() + 32;
    out.reserve(size);
    for (const Visit& v : log.entries) {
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
        if (!readTime(line, pos, when) || !readSeparator(line, pos)) return false;
    }
    if (pos >= line.size() || line[pos] != '/') return false;
    std::string_view path = line.substr(pos);
    if (!recordablePath(path)) return false;
    out.count = roundCount(first);
    if (out.count <= 0) return false;
    out.last = when;
    out.path = path;
    return true;
}

bool recordablePath(std::string_view path) {
    return !path.empty() && !std::memchr(path.data(), '\n', path.size()) &&
           !std::memchr(path.data(), '\r', path.size()) &&
           !std::memchr(path.data(), '\0', path.size());
}

void addVisits(VisitLog& log, std::string_view path, double count, long long when) {
    auto it = std::lower_bound(log.entries.begin(), log.entries.end(), path,
                               [](const Visit& v, std::string_view p) { return v.path < p; });
    if (it != log.entries.end() && it->path == path) {
        it->count = roundCount(std::min(it->count + count, kMaxCount));
        it->last = std::max(it->last, when);
        return;
    }
    log.entries.insert(it, Visit{roundCount(count), when, log.keep(path)});
}

void ageVisitLog(VisitLog& log) {
    for (;;) {
        // Summed in hundredths, as the counts are written: the visit that
        // brings the sum just over the limit is told apart exactly.
        long long sum = 0;
        for (const Visit& v : log.entries) sum += std::llround(v.count * 100);
        if (sum <= static_cast<long long>(kVisitCountLimit) * 100) return;
        for (Visit& v : log.entries) v.count = roundCount(v.count * kVisitAgeing);
        std::erase_if(log.entries, [](const Visit& v) { return v.count < 1; });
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
    return std::erase_if(log.entries, below) > 0;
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
    for (const Visit& v : log.entries) scored.emplace_back(visitScore(v, now), &v);
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second->path < b.second->path;
    });
    std::vector<const Visit*> out;
    out.reserve(scored.size());
    for (const auto& s : scored) out.push_back(s.second);
    return out;
}

std::vector<std::size_t> visitedByScore(const SortedTexts& sorted, const VisitLog& log,
                                        long long now) {
    const std::size_t n = sorted.size(), m = log.size();
    // Each hit as its score's key and its position in sorted.
    std::vector<std::pair<std::uint64_t, std::size_t>> hits;
    if (n == 0 || m == 0) return {};
    hits.reserve(std::min(n, m));
    // Both the candidates and the log are in byte order, so one walk through
    // both finds every candidate that was visited.
    if (m * 64 >= n) {
        // A log about as long as the list: step through both, asking for the
        // texts ahead of use (they lie anywhere on the heap), both ends of
        // each: a path of a few levels spans two cache lines as often as not.
        constexpr std::size_t kAhead = 48;
        const Visit* v = log.entries.data();
        const Visit* const last = v + m;
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                std::string_view ahead = sorted[i + kAhead];
                __builtin_prefetch(ahead.data());
                __builtin_prefetch(ahead.data() + ahead.size() - 1);
            }
            std::string_view c = sorted[i];
            int order;
            while ((order = c.compare(v->path)) > 0)
                if (++v == last) break;
            if (v == last) break;
            if (order == 0) hits.emplace_back(scoreKey(*v, now), i), ++v;
            if (v == last) break;
        }
    } else {
        // A short log and a long list: each logged directory is searched for
        // from where the one before it was, by steps that double, then by
        // bisection, so that it costs a few comparisons per entry of the log
        // however many candidates there are.
        std::size_t lo = 0;
        for (const Visit& v : log.entries) {
            std::size_t begin = lo, probe = lo, step = 1;
            while (probe < n && sorted[probe] < v.path) {
                begin = probe + 1;
                probe = begin + step;
                step *= 2;
            }
            for (std::size_t end = std::min(probe, n); begin < end;) {
                std::size_t mid = begin + (end - begin) / 2;
                if (sorted[mid] < v.path)
                    begin = mid + 1;
                else
                    end = mid;
            }
            if (begin >= n) break;
            lo = begin;
            if (sorted[begin] == v.path) hits.emplace_back(scoreKey(v, now), lo++);
        }
    }
    return byScore(hits, n);
}

VisitLog readVisitLog(const char* file) {
    FileBytes text;
    if (!readWholeFile(file, text, /*pipes=*/false)) return {};
    return parseText(std::move(text));
}

void recordVisit(const char* file, const char* dir, long long now) {
    if (!file || !dir || !recordablePath(dir)) return;
    FileUpdate update(file, /*create=*/true, /*quiet=*/0);
    if (!update.exists()) return;
    FileBytes text;
    if (!readLogText(update, file, text)) return;
    if (recordInPlace(update, text.view(), dir, now)) return;
    VisitLog log = parseText(std::move(text));
    addVisits(log, dir, 1, now);
    ageVisitLog(log);
    std::string content = formatVisitLog(log);
    writePieces(update, {content});
}

void forgetVisits(const char* file, const char* dir) {
    if (!file || !dir) return;
    changeVisitLog(file, /*create=*/false,
                   [&](VisitLog& log) { return forgetDirectory(log, dir); });
}

long importVisits(const char* file, const char* from, long long now, long* skipped) {
    FileBytes text;
    if (!readWholeFile(from, text, /*pipes=*/true)) {
        int err = errno;
        print_error("Unable to read file %s: %s\n", shownName(stderr, from).c_str(),
                    std::strerror(err));
        return -1;
    }
    VisitLog imported;
    std::string_view content = imported.adopt(std::move(text));
    long bad = 0;
    forEachLine(content, [&](std::string_view line) {
        std::size_t pos = 0;
        skipBlanks(line, pos);
        if (pos == line.size()) return; // a blank line is no entry, nor an error
        Visit v;
        if (!parseImportLine(line, now, v)) {
            ++bad;
            return;
        }
        // The log holds canonical directories: an imported path through a
        // link counts for the directory the link leads to.
        std::string path(v.path);
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            if (recordablePath(real)) v.path = imported.keep(real);
            std::free(real);
        }
        imported.entries.push_back(v);
    });
    if (skipped) *skipped = bad;
    if (imported.empty()) return 0;
    changeVisitLog(file, /*create=*/true, [&](VisitLog& log) {
        for (const Visit& v : imported.entries)
            log.entries.push_back(Visit{v.count, v.last, log.keep(v.path)});
        sortAndMerge(log.entries);
        ageVisitLog(log);
        return true;
    });
    return static_cast<long>(imported.size());
}
