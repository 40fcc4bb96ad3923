// The wildcard matcher dd_match and its recursive core, over arbitrary
// patterns and strings.
//
// Input: one flag byte (bit 0: ignore case), the pattern, NUL, the string.
#include "matching/match.h"
#include "matching/matchl.h"
#include "support.h"

#include <clocale>
#include <string>

namespace {

// The pattern that matches exactly s: every wildcard character escaped.
std::string literal(const std::string& s) {
    std::string p;
    for (char c : s) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') p += '\\';
        p += c;
    }
    return p;
}

bool hasAny(const std::string& s, const char* chars) {
    return s.find_first_of(chars) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    int ignore_case = in.byte() & 1;
    std::string pattern = in.field();
    std::string str = in.rest();
    // The matcher works on C strings: an embedded NUL ends the string.
    str = str.c_str();

    int r = dd_match(str.c_str(), pattern.c_str(), ignore_case);
    FUZZ_CHECK(r == 0 || r == 1);
    int core = recmatch(pattern.c_str(), str.c_str(), ignore_case);
    FUZZ_CHECK(core == 0 || core == 1 || core == 2);
    FUZZ_CHECK((core == 1) == (r == 1));

    // The identity table changes nothing.
    FUZZ_CHECK(dd_matchl(str.c_str(), pattern.c_str(), ignore_case, 0) == r);
    FUZZ_CHECK(recmatchl(pattern.c_str(), str.c_str(), ignore_case, tov_identity_table()) == core);
    FUZZ_CHECK(dd_iswild(pattern.c_str()) == dd_iswildl(pattern.c_str()));

    // A pattern without any special character matches only itself.
    if (!hasAny(pattern, "*?[\\"))
        FUZZ_CHECK(dd_match(str.c_str(), pattern.c_str(), 0) == (str == pattern));
    if (!hasAny(pattern, "*?[")) FUZZ_CHECK(dd_iswild(pattern.c_str()) == 0);
    // A string matches itself escaped, and "*" after any escaped prefix of it.
    FUZZ_CHECK(dd_match(str.c_str(), literal(str).c_str(), ignore_case) == 1);
    std::string prefix = str.substr(0, pattern.size() % (str.size() + 1));
    FUZZ_CHECK(dd_match(str.c_str(), (literal(prefix) + "*").c_str(), ignore_case) == 1);
    FUZZ_CHECK(dd_match(str.c_str(), "*", ignore_case) == 1);
    // Ignoring case only adds matches (sets aside: a negated set may lose one).
    if (!hasAny(pattern, "[") && dd_match(str.c_str(), pattern.c_str(), 0) == 1)
        FUZZ_CHECK(dd_match(str.c_str(), pattern.c_str(), 1) == 1);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The byte rules: the C locale's character set is not UTF-8 (the rules
    // of a UTF-8 locale have a target of their own, fuzz_utf8match).
    std::setlocale(LC_ALL, "C");
    return 0;
}
