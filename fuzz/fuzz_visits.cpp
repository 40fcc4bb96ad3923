// The visit log: parseVisitLog over arbitrary files, recordVisit (which edits
// a log as the tool writes it where it stands, and reads, changes and writes
// any other whole), parseImportLine, and the search for visited candidates.
//
// Input: a byte choosing the directory to record (one of the log's own, or a
// fixed one), a field of candidate paths (one per line), then the log file.
#include "display/radixsort.h"
#include "stack/visits.h"
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr long long kNow = 1800000000;

// The log as the whole way writes it after one visit to dir.
std::string slowRecord(const std::string& content, const std::string& dir) {
    VisitLog log = parseVisitLog(content);
    addVisits(log, dir, 1, kNow);
    ageVisitLog(log);
    return formatVisitLog(log);
}

// The same entries written alike.
std::string normal(const std::string& content) {
    return formatVisitLog(parseVisitLog(content));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    unsigned pick = in.byte();
    std::vector<std::string> candidates = fuzz::splitLines(in.field());
    std::string content = in.rest();

    // What the writer gives reads back the same, sorted, one line each.
    VisitLog log = parseVisitLog(content);
    std::string written = formatVisitLog(log);
    FUZZ_CHECK(normal(written) == written);
    for (std::size_t i = 0; i < log.size(); ++i) {
        FUZZ_CHECK(log[i].count > 0);
        FUZZ_CHECK(recordablePath(log[i].path));
        if (i > 0) FUZZ_CHECK(log[i - 1].path < log[i].path);
    }

    // A visit gives the log the whole way gives, whichever way was taken.
    std::string dir = "/visited dir";
    if (!log.empty() && pick % 2) dir = std::string(log[(pick / 2) % log.size()].path);
    // (a name holds no NUL byte: the visit is to the name as the system
    // would give it)
    dir = dir.substr(0, dir.find('\0'));
    if (dir.empty()) dir = "/visited dir";
    std::string path = fuzz::scratchFile("visits.tov", content);
    recordVisit(path.c_str(), dir.c_str(), kNow);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr);
    std::string got;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) got.append(buf, n);
    std::fclose(f);
    FUZZ_CHECK(normal(got) == slowRecord(content, dir));

    // Import lines give what they name.
    for (const std::string& line : fuzz::splitLines(content)) {
        Visit v;
        if (!parseImportLine(line, kNow, v)) continue;
        FUZZ_CHECK(v.count > 0 && !v.path.empty() && v.path[0] == '/');
        FUZZ_CHECK(recordablePath(v.path));
    }

    // The visited candidates: exactly those the log names, best first.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<SortEntry> entries;
    for (std::string& c : candidates) entries.push_back({0, c.data(), c.size()});
    std::vector<std::size_t> found = visitedByScore(SortedTexts(entries), log, kNow);
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        for (const Visit& v : log.entries)
            if (v.path == candidates[i]) expected.push_back(i);
    std::vector<std::size_t> sortedFound = found;
    std::sort(sortedFound.begin(), sortedFound.end());
    FUZZ_CHECK(sortedFound == expected);
    for (std::size_t k = 1; k < found.size(); ++k) {
        auto score = [&](std::size_t i) {
            for (const Visit& v : log.entries)
                if (v.path == candidates[i]) return visitScore(v, kNow);
            return 0.0;
        };
        double a = score(found[k - 1]), b = score(found[k]);
        FUZZ_CHECK(a > b || (a == b && found[k - 1] < found[k]));
    }
    fuzz::removeScratch("visits.tov");
    return 0;
}
