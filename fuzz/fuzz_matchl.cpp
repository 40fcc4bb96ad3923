// dd_matchl's core with every folding table of the code pages.
//
// Input: a byte choosing the table, a flag byte (bit 0: ignore case), the
// pattern, NUL, the string.
#include "matching/match.h"
#include "matching/matchl.h"
#include "support.h"

#include <clocale>
#include <string>

namespace {

constexpr int kCodePages[] = {437, 850, 852, 1250, 1252, 28591, 28592, 819};

std::string literal(const std::string& s) {
    std::string p;
    for (char c : s) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') p += '\\';
        p += c;
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    int cp = kCodePages[in.byte() % (sizeof kCodePages / sizeof kCodePages[0])];
    int ignore_case = in.byte() & 1;
    std::string pattern = in.field();
    std::string str = in.rest();
    str = str.c_str();
    const foldtable& table = tov_fold_table(cp);

    int r = recmatchl(pattern.c_str(), str.c_str(), ignore_case, table);
    FUZZ_CHECK(r == 0 || r == 1 || r == 2);

    // The entry point folds with the table of the process's code page.
    FUZZ_CHECK(
        dd_matchl(str.c_str(), pattern.c_str(), ignore_case, 1) ==
        (recmatchl(pattern.c_str(), str.c_str(), ignore_case, tov_current_fold_table(1)) == 1));
    // Without sets, folding only adds matches to the plain matcher's.
    if (pattern.find('[') == std::string::npos &&
        dd_match(str.c_str(), pattern.c_str(), ignore_case) == 1)
        FUZZ_CHECK(r == 1);
    // The folded spelling of a name finds the name.
    std::string folded;
    for (char c : str) folded += static_cast<char>(table[static_cast<unsigned char>(c)]);
    FUZZ_CHECK(recmatchl(literal(folded).c_str(), str.c_str(), ignore_case, table) == 1);
    FUZZ_CHECK(recmatchl(literal(str).c_str(), folded.c_str(), ignore_case, table) == 1);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The byte rules: the C locale's character set is not UTF-8 (the rules
    // of a UTF-8 locale have a target of their own, fuzz_utf8match).
    std::setlocale(LC_ALL, "C");
    // Every table keeps ASCII and folds into it, so folding twice is folding once.
    for (int cp : kCodePages) {
        const foldtable& t = tov_fold_table(cp);
        for (int c = 0; c < 256; ++c) {
            if (c < 128) FUZZ_CHECK(t[c] == c);
            FUZZ_CHECK(t[t[c]] == t[c]);
        }
    }
    return 0;
}
