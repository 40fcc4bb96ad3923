/*
 * Entry points of the wildcard matcher for plain calls, which pass the work to recmatch_in, and
 * the helper that quotes text for it.
 */
#include "matching/match.h"

#include "matching/matchl.h"

int recmatch(const char* pattern, const char* string, int ignore_case) {
    return recmatch_in(pattern, string, ignore_case, /*ignore_diacritics=*/0, tov_charset());
}

int dd_match(const char* string, const char* pattern, int ignore_case) {
    // Compared with 1 because recmatch may also give 2, which is no match.
    return recmatch(pattern, string, ignore_case) == 1;
}

int dd_iswild(const char* string) {
    if (!string) return 0;
    for (const char* p = string; *p; ++p) {
        if (*p == '\\') {
            if (!p[1]) return 0;
            ++p;
        } else if (*p == '*' || *p == '?' || *p == '[') {
            return 1;
        }
    }
    return 0;
}

std::string literalPattern(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else if (c == '\\') {
            // Yields [\\], since a backslash escapes inside a set too.
            out += "[\\\\]";
        } else {
            out += c;
        }
    }
    return out;
}
