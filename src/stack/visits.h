// The visit log: how often, and how lately, the user went to each directory,
// and the ranking of candidates that it gives.
//
// Visit log file ("visits.tov"): one line per directory,
// "COUNT LAST-TIME PATH\n": the count in decimal (at most two decimals), the
// time of the last visit in seconds since the epoch, and the canonical path
// (the rest of the line, blanks included). A path holding a line feed or a
// carriage return cannot be kept in a line file and is never recorded.
#pragma once

#include "display/display.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Visit {
    double count = 0;
    long long last = 0;
    std::string_view path; // into the log's own storage
};

// The entries of a log, sorted by path in byte order, one per directory.
// The paths live in the log (the file's text, and the paths added since), so
// a log is moved, never copied.
// The bytes of a file as read (not cleared before they are filled).
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return std::string_view(data.get(), size); }
};

class VisitLog {
  public:
    VisitLog() = default;
    VisitLog(VisitLog&&) = default;
    VisitLog& operator=(VisitLog&&) = default;
    VisitLog(const VisitLog&) = delete;
    VisitLog& operator=(const VisitLog&) = delete;

    std::vector<Visit> entries;

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const Visit& operator[](std::size_t i) const { return entries[i]; }
    // A lasting copy of path, for an entry.
    std::string_view keep(std::string_view path);
    // Takes over text, which the entries' paths may then view.
    std::string_view adopt(FileBytes text);

  private:
    std::vector<FileBytes> texts_;
    std::deque<std::string> added_;
};

// When the counts of the log add up to more than this, every count is
// multiplied by kVisitAgeing and the lines that fall below 1 go.
inline constexpr double kVisitCountLimit = 10000;
inline constexpr double kVisitAgeing = 0.9;

// The log in a file's text: malformed lines are skipped, and a directory
// named twice becomes one entry (counts added, the later time kept).
VisitLog parseVisitLog(std::string_view content);
// The file's text for the log, one line per entry.
std::string formatVisitLog(const VisitLog& log);
// One line of an import file: "SCORE PATH" (SCORE visits at time now) or
// "COUNT LAST-TIME PATH", fields separated by blanks, leading blanks allowed,
// the path absolute. false for anything else.
bool parseImportLine(std::string_view line, long long now, Visit& out);

// Whether path can be kept in the log: not empty, no line feed, no carriage
// return (and no NUL byte, which no name holds).
bool recordablePath(std::string_view path);
// Adds count visits to path at time when: an entry already there gains the
// count and keeps the later of the two times; otherwise a new entry.
void addVisits(VisitLog& log, std::string_view path, double count, long long when);
// Ages the log while its counts add up to more than kVisitCountLimit.
void ageVisitLog(VisitLog& log);
// Drops dir and every directory below it (paths compared byte for byte).
// true when something went.
bool forgetDirectory(VisitLog& log, std::string_view dir);

// The count weighted by how recent the last visit is: x4 within the hour,
// x2 within the day, x0.5 within the week, x0.25 after that.
double visitScore(const Visit& v, long long now);
// The log's entries by score, highest first (equal scores in byte order of
// their paths), for showing.
std::vector<const Visit*> entriesByScore(const VisitLog& log, long long now);

// The candidates found in the log, highest score first (equal scores in
// the candidates' order): their positions in sorted, which is in byte order.
std::vector<std::size_t> visitedByScore(const SortedTexts& sorted, const VisitLog& log,
                                        long long now);

// The log in file; an empty log when the file is missing or unreadable.
VisitLog readVisitLog(const char* file);
// Records one visit to dir at time now (read, add, age, rewrite, under the
// file's lock). Nothing for a path that cannot be recorded.
void recordVisit(const char* file, const char* dir, long long now);
// Removes dir and what is below it from the log in file, when the file exists.
void forgetVisits(const char* file, const char* dir);
// Merges the lines of from (see parseImportLine) into the log in file. Gives
// the number of lines taken, or -1 when from could not be read (reported).
// skipped counts the lines that were not.
long importVisits(const char* file, const char* from, long long now, long* skipped);
