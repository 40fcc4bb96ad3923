// Diacritic-insensitive matching: the matcher of match.h with every character
// first passed through a 256-entry folding table of the current code page.
//
// Under a UTF-8 locale every comparison of names follows the rules of
// utf8match.h instead: characters, not bytes, in composed form, with
// Unicode's case folding and diacritic folding.
#pragma once

#include <cstdint>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace utf8 {
class Pattern;
}

using foldtable = std::array<unsigned char, 256>;

// The identity table.
const foldtable& tov_identity_table();
// The current locale's single-byte lower-case mapping (indexable from -128
// to 255), the table that tolower and strcasecmp use.
const std::int32_t* tov_lower_table();
// The folding table of a code page (437, 850, 852, 1250, 1252, 28591, 28592);
// any other code page gives the identity table.
const foldtable& tov_fold_table(int codepage);
// The table that dd_matchl uses: the identity when ignore_diacritics is 0,
// else the table of the process's current code page.
const foldtable& tov_current_fold_table(int ignore_diacritics);

// How names are compared: byte by byte with the code-page tables, or as
// the characters of UTF-8 text.
enum class charset { bytes, utf8 };
// charset::utf8 when the locale's character set is UTF-8 (decided at the
// first call, after start-up has set the locale).
charset tov_charset();

// A pattern prepared once for many names, compared by the rules of
// dd_matchl in the given character set.
class NameMatcher {
  public:
    NameMatcher(const char* pattern, int ignore_case, int ignore_diacritics,
                charset set = tov_charset());
    ~NameMatcher();
    NameMatcher(const NameMatcher&) = delete;
    NameMatcher& operator=(const NameMatcher&) = delete;

    // 1 for a match, 0 or 2 for none (as recmatch). name_len is the length
    // of name.
    int match(const char* name, std::size_t name_len) const;
    int match(const char* name) const;
    bool matches(const char* name, std::size_t name_len) const {
        return match(name, name_len) == 1;
    }
    bool matches(const char* name) const { return match(name) == 1; }

  private:
    std::string pattern_;
    int ignore_case_;
    const foldtable* table_;
    // UTF-8 rules: the pattern is ASCII; it also has no '?' or '[' and
    // diacritics count, so that a name it matches as characters it matches
    // as bytes too.
    bool ascii_ = false;
    bool bytes_decide_ = false;
    // ... and it has no wildcard or backslash at all: one name only.
    bool literal_ = false;
    // UTF-8 rules: the ASCII letter a matching name must begin with (lower
    // case when case is ignored), or -1.
    int first_ = -1;
    std::unique_ptr<utf8::Pattern> utf8_;
};

// recmatch by the rules of the given character set.
int recmatch_in(const char* pattern, const char* string, int ignore_case, int ignore_diacritics,
                charset set);
// True when the two names are the same text: byte by byte, or under a UTF-8
// locale in composed form.
bool same_name(const char* a, std::size_t a_len, const char* b, std::size_t b_len);

// The byte core of dd_matchl with an explicit table; results as recmatch.
int recmatchl(const char* pattern, const char* string, int ignore_case, const foldtable& table);
// 1 when the whole string matches the whole pattern after folding, else 0
// (under a UTF-8 locale by its rules).
int dd_matchl(const char* string, const char* pattern, int ignore_case, int ignore_diacritics);
// Same test as dd_iswild.
int dd_iswildl(const char* string);
