#include "matching/scan.h"

#include "common/Error.h"
#include "matching/aliasfile.h"
#include "matching/fileio.h"
#include "matching/match.h"
#include "matching/matchl.h"
#include "matching/matchlists.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// How much of a file is read before the lists are sized for the rest.
constexpr std::size_t kSampleBytes = 1 << 20;

// The number of stars when the pattern is made of stars alone, else 0. Such
// a pattern matches without a look at the text: one star matches any text,
// two or more any text but the empty one.
int star_run(const std::string& pattern) {
    for (char c : pattern)
        if (c != '*') return 0;
    return static_cast<int>(pattern.size());
}

} // namespace

bool relativeLineStaysBelow(const char* line, std::size_t len) {
    if (len > 0 && line[0] == '/') return false;
    for (std::size_t start = 0; start <= len;) {
        const char* end = static_cast<const char*>(std::memchr(line + start, '/', len - start));
        std::size_t stop = end ? static_cast<std::size_t>(end - line) : len;
        if (stop - start == 2 && line[start] == '.' && line[start + 1] == '.') return false;
        start = stop + 1;
    }
    return true;
}

int check_double_match(const char* path, const nameset* list) {
    if (!path || !list) return 0;
    for (const text& t : list->array)
        if (t && std::strcmp(t.get(), path) == 0) return 1;
    return 0;
}

int check_filter(const char* path, const nameset* filter_list) {
    if (isEmptyNamesetArray(filter_list)) return 0;
    for (const text& t : filter_list->array)
        if (t && dd_match(path, t.get(), 1)) return 0;
    return 1;
}

int pathInNameset(const char* path, const nameset* list) {
    if (!path || !list) return -1;
    for (std::size_t i = 0; i < list->array.size(); ++i) {
        const char* entry = list->array[i].get();
        if (!entry) continue;
        if (dd_match(path, entry, 1)) return static_cast<int>(i);
        // The entry also covers everything below it.
        std::size_t n = std::strlen(entry);
        char below[TOV_MAXPATH + 2];
        if (n + 3 <= sizeof below) {
            std::memcpy(below, entry, n);
            std::memcpy(below + n, "/*", 3);
            if (dd_match(path, below, 1)) return static_cast<int>(i);
        } else if (dd_match(path, (std::string(entry) + "/*").c_str(), 1)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void scanfile(const char* pattern, const char* treefile, int ignore_case, nameset* perfect_list,
              nameset* wild_list, nameset* banned_list, nameset* filter_list, int relative,
              int wild_match_only, int ignore_diacritics) {
    if (!pattern || !treefile) return;
    TreeFileReader reader;
    if (!reader.open(treefile, /*quiet=*/0, nullptr)) return;

    const char* slash = std::strrchr(pattern, '/');
    const char* last_part = slash ? slash + 1 : pattern;
    std::string name_pattern(last_part);
    std::string path_pattern;
    std::size_t pattern_len = std::strlen(pattern);
    if (pattern_len >= 2 && dd_match(pattern, "[a-z]:*", 1)) {
        // 'c:/src' is looked for as 'c*src' on drive-prefixed lines.
        path_pattern += pattern[0];
        path_pattern += '*';
        if (pattern_len > 3) path_pattern += pattern + 3;
    } else {
        path_pattern += '*';
        path_pattern += pattern;
    }
    bool plain = !dd_iswildl(last_part);
    if (plain) {
        name_pattern += '*';
        path_pattern += '*';
    }
    if (wild_match_only) plain = false;

    std::size_t prefix_len = 0;
    if (relative == 1) {
        const char* s = std::strrchr(treefile, '/');
        prefix_len = s ? static_cast<std::size_t>(s + 1 - treefile) : 0;
    }
    pathbuf candidate;
    candidate.assign(std::string_view(treefile, prefix_len));

    // The patterns are prepared once for the whole file.
    const NameMatcher last_part_matcher(last_part, ignore_case, ignore_diacritics);
    const NameMatcher name_matcher(name_pattern.c_str(), ignore_case, ignore_diacritics);
    const NameMatcher path_matcher(path_pattern.c_str(), ignore_case, ignore_diacritics);
    auto matches_last_part = [&](const char* string, std::size_t n) {
        return last_part_matcher.matches(string, n);
    };

    // Patterns of stars alone are decided without the matcher (for '*',
    // the pattern that keeps every line, nothing else is looked at).
    const int name_stars = star_run(name_pattern);
    const int path_stars = star_run(path_pattern);
    auto path_matches = [&](const char* line, std::size_t len) {
        if (path_stars) return path_stars == 1 || len > 0;
        return path_matcher.matches(line, len);
    };
    auto name_matches = [&](const char* last, std::size_t last_len) {
        if (name_stars) return name_stars == 1 || *last;
        return name_matcher.matches(last, last_len);
    };
    const bool need_last = plain || name_stars != 1;

    const bool banning = !isEmptyNamesetArray(banned_list);
    const bool filtering = !isEmptyNamesetArray(filter_list);
    ScanLists lists(perfect_list, wild_list);
    auto offer = [&](const char* line, std::size_t len, bool to_perfect) {
        const char* path = line;
        if (relative && !relativeLineStaysBelow(line, len)) return;
        if (relative == 1) {
            // A path that does not fit once the file's directory is in front
            // would be cut, and the cut path may name another directory.
            if (prefix_len + len >= pathbuf::capacity) return;
            candidate.clear();
            candidate.append(std::string_view(treefile, prefix_len));
            candidate.append(std::string_view(line, len));
            path = candidate.c_str();
            len = candidate.size();
        }
        if (banning && pathInNameset(path, banned_list) != -1) return;
        if (filtering && check_filter(path, filter_list)) return;
        lists.add(to_perfect, path, len);
    };

    // Once a sample of the file is read, the lists and their indexes are
    // sized for what the rest of the file is likely to add, which spares
    // most of the rebuilds of a big index.
    struct stat st;
    const std::size_t file_bytes =
        ::stat(treefile, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    std::size_t sample = std::max<std::size_t>(kSampleBytes, file_bytes / 32);
    std::size_t consumed = 0;
    auto predict = [&] {
        // A line takes two bytes at least.
        lists.predict(static_cast<double>(file_bytes - consumed) / static_cast<double>(consumed),
                      (file_bytes - consumed) / 2 + 1);
    };

    char* line = nullptr;
    int count;
    while ((count = reader.next(&line)) >= 0) {
        consumed += static_cast<std::size_t>(count) + 1;
        if (consumed >= sample && consumed < file_bytes) {
            sample = SIZE_MAX;
            predict();
        }
        // A line cut at the length limit (reported by the reader) is no
        // candidate: the cut path may name another, existing directory.
        if (reader.last_was_cut()) continue;
        std::size_t len = static_cast<std::size_t>(count);
        if (reader.may_hold_nul()) len = strnlen(line, len);
        if (len >= 2 && line[len - 1] == '/' && line[len - 2] != ':') line[--len] = '\0';
        const char* last = line;
        if (need_last) {
            const char* s = static_cast<const char*>(memrchr(line, '/', len));
            if (s) last = s + 1;
        }

        const std::size_t last_len = len - static_cast<std::size_t>(last - line);
        if (plain && matches_last_part(last, last_len) && path_matches(line, len)) {
            offer(line, len, /*to_perfect=*/true);
            continue;
        }
        if (lists.perfect_empty() && name_matches(last, last_len) && path_matches(line, len))
            offer(line, len, /*to_perfect=*/false);
    }
    lists.flush();
    reader.close();
}

void scanaliasfile(const char* alias, const char* aliasfile, nameset* perfect_list,
                   nameset* wild_list, int wild_match_only) {
    if (!alias || !aliasfile) return;
    if (alias[0] == '/') ++alias;
    nameset* target = wild_match_only ? wild_list : perfect_list;
    const std::string_view wanted(alias);
    readAliasFile(aliasfile, [&](const AliasLine& line) {
        if (!same_name(line.name.data(), line.name.size(), wanted.data(), wanted.size()) ||
            check_double_match(line.directory, target))
            return;
        addToNamesetArray(textNew(line.directory), target);
    });
}
