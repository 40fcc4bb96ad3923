// The wildcard matcher: '*', '?', sets with '!'/'^' negation and ranges, and
// backslash escapes, over whole strings: bytes, or under a UTF-8 locale
// characters by the rules of utf8match.h.
#pragma once

#include <string>
#include <string_view>

// The recursive core: 0 (no match), 1 (match) or 2 (no match, the string ran
// out while pattern characters remained).
int recmatch(const char* pattern, const char* string, int ignore_case);
// 1 when the whole string matches the whole pattern, else 0.
int dd_match(const char* string, const char* pattern, int ignore_case);
// 1 when the string holds an unescaped '*', '?' or '['.
int dd_iswild(const char* string);
// The pattern that matches exactly text: every character the matcher treats
// specially ('*', '?', '[', the backslash) as a one-character set.
std::string literalPattern(std::string_view text);
