#include "matching/matchl.h"

#include "common/platform.h"
#include "matching/match.h"
#include "matching/utf8match.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

namespace {

// One line of a code page's list: the base letter and the codes that count
// as it.
struct Folding {
    char base;
    std::initializer_list<unsigned char> codes;
};

constexpr foldtable identity() {
    foldtable t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    return t;
}

constexpr foldtable build(std::initializer_list<Folding> list) {
    foldtable t = identity();
    for (const Folding& f : list)
        for (unsigned char c : f.codes) t[c] = static_cast<unsigned char>(f.base);
    return t;
}

constexpr foldtable kIdentity = identity();

// IBM PC (US)
constexpr foldtable kCp437 = build({
    {'A', {0x8E, 0x8F}},
    {'a', {0x83, 0x84, 0x85, 0x86, 0xA0}},
    {'C', {0x80}},
    {'c', {0x87, 0x9B}},
    {'E', {0x90}},
    {'e', {0x82, 0x88, 0x89, 0x8A}},
    {'i', {0x8B, 0x8C, 0x8D, 0xA1}},
    {'N', {0xA5}},
    {'n', {0xA4}},
    {'O', {0x99}},
    {'o', {0x93, 0x94, 0x95, 0xA2}},
    {'U', {0x9A}},
    {'u', {0x81, 0x96, 0x97, 0xA3}},
    {'y', {0x98}},
});

// IBM PC Latin-1
constexpr foldtable kCp850 = build({
    {'A', {0x8E, 0x8F, 0xB5, 0xB6, 0xB7, 0xC7}},
    {'a', {0x83, 0x84, 0x85, 0x86, 0xA0, 0xC6}},
    {'C', {0x80}},
    {'c', {0x87}},
    {'E', {0x90, 0xD2, 0xD3, 0xD4}},
    {'e', {0x82, 0x88, 0x89, 0x8A}},
    {'I', {0xD6, 0xD7, 0xD8, 0xDE}},
    {'i', {0x8B, 0x8C, 0x8D, 0xA1, 0xD5}},
    {'N', {0xA5}},
    {'n', {0xA4}},
    {'O', {0x99, 0x9D, 0xE0, 0xE2, 0xE3, 0xE5}},
    {'o', {0x93, 0x94, 0x95, 0x9B, 0xA2, 0xE4}},
    {'U', {0x9A, 0xE9, 0xEA, 0xEB}},
    {'u', {0x81, 0x96, 0x97, 0xA3}},
    {'Y', {0xED}},
    {'y', {0x98, 0xEC}},
});

// IBM PC Latin-2
constexpr foldtable kCp852 = build({
    {'A', {0x8E, 0xA4, 0xB5, 0xB6, 0xC6}},
    {'a', {0x83, 0x84, 0xA0, 0xA5, 0xC7}},
    {'C', {0x80, 0x8F, 0xAC}},
    {'c', {0x86, 0x87, 0x9F}},
    {'D', {0xD1, 0xD2}},
    {'d', {0xD0, 0xD4}},
    {'E', {0x90, 0xA8, 0xB7, 0xD3}},
    {'e', {0x82, 0x89, 0xA9, 0xD8}},
    {'I', {0xD6, 0xD7}},
    {'i', {0x8C, 0xA1}},
    {'L', {0x91, 0x95}},
    {'l', {0x92, 0x96}},
    {'N', {0xD5, 0xE3}},
    {'n', {0xE4, 0xE5}},
    {'O', {0x8A, 0x99, 0xE0, 0xE2}},
    {'o', {0x8B, 0x93, 0x94, 0xA2}},
    {'R', {0xE8, 0xFC}},
    {'r', {0xEA, 0xFD}},
    {'S', {0x97, 0xB8, 0xE6}},
    {'s', {0x98, 0xAD, 0xE7}},
    {'T', {0x9B}},
    {'t', {0x9C}},
    {'U', {0x9A, 0xDE, 0xE9, 0xEB}},
    {'u', {0x81, 0x85, 0xA3, 0xFB}},
    {'Y', {0xED}},
    {'y', {0xEC}},
    {'Z', {0x8D, 0xA6, 0xBD}},
    {'z', {0xA7, 0xAB, 0xBE}},
});

// Windows Central European
constexpr foldtable kCp1250 = build({
    {'A', {0xA5, 0xC1, 0xC2, 0xC3, 0xC4}},
    {'a', {0xB9, 0xE1, 0xE2, 0xE3, 0xE4}},
    {'C', {0xC6, 0xC7, 0xC8}},
    {'c', {0xE6, 0xE7, 0xE8}},
    {'D', {0xCF, 0xD0}},
    {'d', {0xEF, 0xF0}},
    {'E', {0xC9, 0xCA, 0xCB, 0xCC}},
    {'e', {0xE9, 0xEA, 0xEB, 0xEC}},
    {'I', {0xCD, 0xCE}},
    {'i', {0xED, 0xEE}},
    {'L', {0xBC, 0xC5}},
    {'l', {0xBE, 0xE5}},
    {'N', {0xD1, 0xD2}},
    {'n', {0xF1, 0xF2}},
    {'O', {0xD3, 0xD4, 0xD5, 0xD6}},
    {'o', {0xF3, 0xF4, 0xF5, 0xF6}},
    {'R', {0xC0, 0xD8}},
    {'r', {0xE0, 0xF8}},
    {'S', {0x8A, 0x8C, 0xAA}},
    {'s', {0x9A, 0x9C, 0xBA}},
    {'T', {0x8D}},
    {'t', {0x9D}},
    {'U', {0xD9, 0xDA, 0xDB, 0xDC}},
    {'u', {0xF9, 0xFA, 0xFB, 0xFC}},
    {'Y', {0xDD}},
    {'y', {0xFD}},
    {'Z', {0x8E, 0x8F, 0xAF}},
    {'z', {0x9E, 0x9F, 0xBF}},
});

// Windows Western
constexpr foldtable kCp1252 = build({
    {'A', {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}},
    {'a', {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5}},
    {'C', {0xC7}},
    {'c', {0xE7}},
    {'D', {0xD0}},
    {'E', {0xC8, 0xC9, 0xCA, 0xCB}},
    {'e', {0xE8, 0xE9, 0xEA, 0xEB}},
    {'I', {0xCC, 0xCD, 0xCE, 0xCF}},
    {'i', {0xEC, 0xED, 0xEE, 0xEF}},
    {'N', {0xD1}},
    {'n', {0xF1}},
    {'O', {0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8}},
    {'o', {0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8}},
    {'S', {0x8A}},
    {'s', {0x9A}},
    {'U', {0xD9, 0xDA, 0xDB, 0xDC}},
    {'u', {0xF9, 0xFA, 0xFB, 0xFC}},
    {'Y', {0xDD}},
    {'y', {0xFD, 0xFF}},
    {'Z', {0x8E}},
    {'z', {0x9E}},
});

// ISO 8859-1
constexpr foldtable kIso88591 = build({
    {'A', {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}},
    {'a', {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5}},
    {'C', {0xC7}},
    {'c', {0xE7}},
    {'D', {0xD0}},
    {'E', {0xC8, 0xC9, 0xCA, 0xCB}},
    {'e', {0xE8, 0xE9, 0xEA, 0xEB}},
    {'I', {0xCC, 0xCD, 0xCE, 0xCF}},
    {'i', {0xEC, 0xED, 0xEE, 0xEF}},
    {'N', {0xD1}},
    {'n', {0xF1}},
    {'O', {0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8}},
    {'o', {0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8}},
    {'U', {0xD9, 0xDA, 0xDB, 0xDC}},
    {'u', {0xF9, 0xFA, 0xFB, 0xFC}},
    {'Y', {0xDD}},
    {'y', {0xFD, 0xFF}},
});

// ISO 8859-2
constexpr foldtable kIso88592 = build({
    {'A', {0xA1, 0xC1, 0xC2, 0xC3, 0xC4}},
    {'a', {0xB1, 0xE1, 0xE2, 0xE3, 0xE4}},
    {'C', {0xC6, 0xC7, 0xC8}},
    {'c', {0xE6, 0xE7, 0xE8}},
    {'D', {0xCF, 0xD0}},
    {'d', {0xEF, 0xF0}},
    {'E', {0xC9, 0xCA, 0xCB, 0xCC}},
    {'e', {0xE9, 0xEA, 0xEB, 0xEC}},
    {'I', {0xCD, 0xCE}},
    {'i', {0xED, 0xEE}},
    {'L', {0xA5, 0xC5}},
    {'l', {0xB5, 0xE5}},
    {'N', {0xD1, 0xD2}},
    {'n', {0xF1, 0xF2}},
    {'O', {0xD3, 0xD4, 0xD5, 0xD6}},
    {'o', {0xF3, 0xF4, 0xF5, 0xF6}},
    {'R', {0xC0, 0xD8}},
    {'r', {0xE0, 0xF8}},
    {'S', {0xA6, 0xA9, 0xAA}},
    {'s', {0xB6, 0xB9, 0xBA}},
    {'T', {0xAB}},
    {'t', {0xBB}},
    {'U', {0xD9, 0xDA, 0xDB, 0xDC}},
    {'u', {0xF9, 0xFA, 0xFB, 0xFC}},
    {'Y', {0xDD}},
    {'y', {0xFD}},
    {'Z', {0xAC, 0xAE, 0xAF}},
    {'z', {0xBC, 0xBE, 0xBF}},
});

// How two bytes are compared: folded, then lower-cased when case is ignored.
struct Keys {
    const unsigned char* fold;
    const std::int32_t* lower; // null when case matters
    bool plain;                // identity table and case matters

    unsigned key(unsigned char c) const {
        unsigned f = fold[c];
        return lower ? static_cast<unsigned>(lower[f]) : f;
    }
};

bool in_range(unsigned char low, unsigned char high, unsigned char c, const Keys& k) {
    if (low > high) return false;
    if (k.plain) return low <= c && c <= high;
    unsigned want = k.key(c);
    for (unsigned code = low; code <= high; ++code)
        if (k.key(static_cast<unsigned char>(code)) == want) return true;
    return false;
}

bool is_ordinary(unsigned char c) {
    return c != 0 && c != '*' && c != '?' && c != '[' && c != '\\';
}

int match(const unsigned char* p, const unsigned char* s, const Keys& k) {
    for (;;) {
        unsigned char pc = *p;
        switch (pc) {
        case 0:
            return *s == 0;
        case '?':
            if (!*s) return 0;
            ++p;
            ++s;
            break;
        case '*': {
            // A run of three or more stars behaves exactly as two: each star
            // but the last needs one more character, which the first already
            // demands of the rest.
            while (p[1] == '*' && p[2] == '*') ++p;
            if (!p[1]) return 1;
            if (!*s) return 2;
            const unsigned char* rest = p + 1;
            if (is_ordinary(*rest)) {
                // Positions whose character differs from the literal that
                // follows would give 0: skip them.
                unsigned want = k.key(*rest);
                for (; *s; ++s) {
                    if (k.key(*s) != want) continue;
                    int r = match(rest, s, k);
                    if (r) return r;
                }
                return 2;
            }
            for (; *s; ++s) {
                int r = match(rest, s, k);
                if (r) return r;
            }
            return 2;
        }
        case '[': {
            if (!*s) return 0;
            const unsigned char* q = p + 1;
            bool negate = false;
            if (*q == '!' || *q == '^') {
                negate = true;
                ++q;
            }
            const unsigned char* start = q;
            // The set ends at the first ']' that is not escaped; a ']' right
            // at the start closes it at once.
            while (*q && *q != ']') {
                if (*q == '\\') {
                    if (!q[1]) return 0;
                    q += 2;
                } else {
                    ++q;
                }
            }
            if (!*q) return 0;
            const unsigned char* close = q;

            unsigned want = k.key(*s);
            bool hit = false;
            bool range = false;
            unsigned char low = 0;
            for (const unsigned char* m = start; m < close && !hit;) {
                unsigned char c;
                if (*m == '\\') {
                    c = m[1];
                    m += 2;
                } else if (*m == '-' && m != start) {
                    range = true;
                    low = m[-1];
                    ++m;
                    continue;
                } else {
                    c = *m++;
                }
                if (m < close && *m == '-') {
                    // c is the low end of a range to come; a pending range
                    // is dropped.
                    range = false;
                    continue;
                }
                if (range) {
                    range = false;
                    hit = in_range(low, c, *s, k);
                } else {
                    hit = k.key(c) == want;
                }
            }
            if (hit == negate) return 0;
            p = close + 1;
            ++s;
            break;
        }
        case '\\':
            if (!p[1]) return 0;
            ++p;
            pc = *p;
            [[fallthrough]];
        default:
            if (!*s) return 0;
            if (k.key(pc) != k.key(*s)) return 0;
            ++p;
            ++s;
            break;
        }
    }
}

// Lower case of ASCII alone: the case folding of the UTF-8 rules for the
// ASCII texts that take the byte path there.
constexpr std::array<std::int32_t, 256> ascii_lower() {
    std::array<std::int32_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c >= 'A' && c <= 'Z' ? c + 32 : c;
    return t;
}
constexpr std::array<std::int32_t, 256> kAsciiLower = ascii_lower();

bool is_ascii(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) & 0x80) return false;
    return true;
}

// s[0..n) in overlapping words, with few branches: names are short.
bool is_ascii(const char* s, std::size_t n) {
    std::uint64_t any;
    if (n >= 8) {
        std::uint64_t w;
        std::memcpy(&any, s + n - 8, 8);
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&w, s + i, 8);
            any |= w;
        }
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        any = a | b;
    } else if (n > 0) {
        any = static_cast<unsigned char>(s[0]) | static_cast<unsigned char>(s[n / 2]) |
              static_cast<unsigned char>(s[n - 1]);
    } else {
        any = 0;
    }
    return !(any & 0x8080808080808080ULL);
}

// True when the name holds one of the characters that are ASCII letters or
// marks after composition or case folding: KELVIN SIGN (K), GREEK QUESTION
// MARK (;), GREEK VARIA (`) and LATIN SMALL LETTER LONG S (s). Only these
// let a name that holds other bytes than ASCII compare unlike its bytes
// under an ASCII pattern of literals and stars.
bool may_become_ascii(const char* s, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (p[i] < 0xC5) continue;
        if ((p[i] == 0xC5 && p[i + 1] == 0xBF) || (p[i] == 0xCD && p[i + 1] == 0xBE) ||
            (i + 2 < n && p[i] == 0xE2 && p[i + 1] == 0x84 && p[i + 2] == 0xAA) ||
            (i + 2 < n && p[i] == 0xE1 && p[i + 1] == 0xBF && p[i + 2] == 0xAF))
            return true;
    }
    return false;
}

// An ASCII name under an ASCII pattern compares as bytes under the UTF-8
// rules too, with ASCII case folding.
int ascii_match(const char* pattern, const char* string, int ignore_case) {
    Keys k{kIdentity.data(), ignore_case ? kAsciiLower.data() : nullptr, !ignore_case};
    return match(reinterpret_cast<const unsigned char*>(pattern),
                 reinterpret_cast<const unsigned char*>(string), k);
}

} // namespace

charset tov_charset() {
    return tov_utf8_locale() ? charset::utf8 : charset::bytes;
}

NameMatcher::NameMatcher(const char* pattern, int ignore_case, int ignore_diacritics, charset set)
    : pattern_(pattern ? pattern : ""), ignore_case_(ignore_case),
      table_(&tov_current_fold_table(set == charset::bytes && ignore_diacritics)) {
    if (set == charset::utf8) {
        ascii_ = is_ascii(pattern_.c_str());
        bytes_decide_ =
            ascii_ && !ignore_diacritics && pattern_.find_first_of("?[") == std::string::npos;
        literal_ = bytes_decide_ && pattern_.find_first_of("*\\") == std::string::npos;
        // The first character, when it is an ASCII letter that no mark
        // follows (composition would make it another).
        const auto* p = reinterpret_cast<const unsigned char*>(pattern_.c_str());
        if (*p == '\\')
            ++p;
        else if (*p == '*' || *p == '?' || *p == '[')
            p = nullptr;
        if (p && *p && *p < 0x80 && p[1] < 0x80) first_ = ignore_case ? kAsciiLower[*p] : *p;
        utf8_ = std::make_unique<utf8::Pattern>(pattern_.c_str(), ignore_case, ignore_diacritics);
    }
}

NameMatcher::~NameMatcher() = default;

int NameMatcher::match(const char* name, std::size_t name_len) const {
    if (!name) return 0;
    if (!utf8_) return recmatchl(pattern_.c_str(), name, ignore_case_, *table_);
    if (first_ >= 0) {
        // A name whose first character is another ASCII letter (no mark
        // follows it) is refused at once.
        auto c = static_cast<unsigned char>(name[0]);
        if (!c) return 0;
        if (c < 0x80 && static_cast<unsigned char>(name[1]) < 0x80 &&
            (ignore_case_ ? kAsciiLower[c] : c) != first_)
            return 0;
    }
    if (literal_) {
        // A name of m ASCII letters: each character of the name takes a
        // byte at least, and one of the few that become ASCII three at
        // most.
        const std::size_t m = pattern_.size();
        if (name_len < m || name_len > 3 * m) return 0;
    }
    if (ascii_) {
        // An ASCII name compares as its bytes.
        if (is_ascii(name, name_len)) return ascii_match(pattern_.c_str(), name, ignore_case_);
        // The other names only match as characters where they match as
        // bytes: most are refused without decoding.
        if (bytes_decide_ && !may_become_ascii(name, name_len)) {
            int r = ascii_match(pattern_.c_str(), name, ignore_case_);
            // Letters and stars match characters as they match bytes, unless
            // composition joins a letter with a mark.
            if (r != 1 || utf8::composed(name)) return r;
        }
    }
    return utf8_->match(name);
}

int NameMatcher::match(const char* name) const {
    return name ? match(name, std::strlen(name)) : 0;
}

int recmatch_in(const char* pattern, const char* string, int ignore_case, int ignore_diacritics,
                charset set) {
    if (!pattern || !string) return 0;
    if (set == charset::bytes)
        return recmatchl(pattern, string, ignore_case, tov_current_fold_table(ignore_diacritics));
    if (is_ascii(pattern) && is_ascii(string)) return ascii_match(pattern, string, ignore_case);
    // The same few patterns (bans, exclusions, filters) meet many names:
    // each is prepared once.
    thread_local std::unordered_map<std::string, std::unique_ptr<NameMatcher>> prepared;
    std::string key(1,
                    static_cast<char>('0' + (ignore_case ? 1 : 0) + (ignore_diacritics ? 2 : 0)));
    key += pattern;
    auto it = prepared.find(key);
    if (it == prepared.end()) {
        if (prepared.size() >= 256) prepared.clear();
        it = prepared
                 .emplace(std::move(key), std::make_unique<NameMatcher>(pattern, ignore_case,
                                                                        ignore_diacritics, set))
                 .first;
    }
    return it->second->match(string);
}

bool same_name(const char* a, std::size_t a_len, const char* b, std::size_t b_len) {
    if (a_len == b_len && std::memcmp(a, b, a_len) == 0) return true;
    if (tov_charset() != charset::utf8) return false;
    std::string x(a, a_len), y(b, b_len);
    if (is_ascii(x.c_str()) && is_ascii(y.c_str())) return false;
    return utf8::nfc(x.c_str()) == utf8::nfc(y.c_str());
}

const std::int32_t* tov_lower_table() {
#ifdef __GLIBC__
    return *__ctype_tolower_loc();
#else
    static thread_local std::int32_t table[384];
    for (int c = -128; c < 256; ++c) table[c + 128] = c < 0 ? c : std::tolower(c);
    return table + 128;
#endif
}

const foldtable& tov_identity_table() {
    return kIdentity;
}

const foldtable& tov_fold_table(int codepage) {
    switch (codepage) {
    case 437:
        return kCp437;
    case 850:
        return kCp850;
    case 852:
        return kCp852;
    case 1250:
        return kCp1250;
    case 1252:
        return kCp1252;
    case 28591:
        return kIso88591;
    case 28592:
        return kIso88592;
    default:
        return kIdentity;
    }
}

const foldtable& tov_current_fold_table(int ignore_diacritics) {
    return ignore_diacritics ? tov_fold_table(query_con_codepage()) : kIdentity;
}

int recmatchl(const char* pattern, const char* string, int ignore_case, const foldtable& table) {
    if (!pattern || !string) return 0;
    Keys k{table.data(), ignore_case ? tov_lower_table() : nullptr,
           !ignore_case && &table == &kIdentity};
    return match(reinterpret_cast<const unsigned char*>(pattern),
                 reinterpret_cast<const unsigned char*>(string), k);
}

int dd_matchl(const char* string, const char* pattern, int ignore_case, int ignore_diacritics) {
    return recmatch_in(pattern, string, ignore_case, ignore_diacritics, tov_charset()) == 1;
}

int dd_iswildl(const char* string) {
    return dd_iswild(string);
}
