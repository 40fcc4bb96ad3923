// The matcher of a UTF-8 locale against a slow reference that decodes,
// normalises and folds both texts first, then matches character strings by
// the wildcard rules, read straight from the pattern text.
//
// Input: a flag byte (bit 0: ignore case, bit 1: ignore diacritics), the
// pattern, NUL, the name.
#include "matching/match.h"
#include "matching/matchl.h"
#include "matching/utf8match.h"
#include "support.h"

#include <utf8proc.h>

#include <cstdlib>
#include <string>

namespace {

constexpr char32_t kInvalid = utf8::kInvalid;

// Decodes with the library's decoder; a byte it refuses is a character of
// its own. Each valid run is normalised by the library as a whole: NFC, or
// NFD without marks when diacritics are ignored.
std::u32string decode(const std::string& text, bool ignore_diacritics) {
    std::u32string out;
    const auto* s = reinterpret_cast<const utf8proc_uint8_t*>(text.c_str());
    auto n = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t run = 0, i = 0;
    auto flush = [&](utf8proc_ssize_t end) {
        if (end == run) return;
        utf8proc_uint8_t* normal = nullptr;
        auto options = static_cast<utf8proc_option_t>(ignore_diacritics
                                                          ? UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK
                                                          : UTF8PROC_COMPOSE | UTF8PROC_STABLE);
        utf8proc_ssize_t len = utf8proc_map(s + run, end - run, &normal, options);
        FUZZ_CHECK(len >= 0);
        for (utf8proc_ssize_t j = 0; j < len;) {
            utf8proc_int32_t c;
            utf8proc_ssize_t k = utf8proc_iterate(normal + j, len - j, &c);
            FUZZ_CHECK(k > 0);
            out += static_cast<char32_t>(c);
            j += k;
        }
        std::free(normal);
    };
    while (i < n) {
        utf8proc_int32_t c;
        utf8proc_ssize_t k = utf8proc_iterate(s + i, n - i, &c);
        if (k <= 0) {
            flush(i);
            out += kInvalid + s[i];
            run = ++i;
        } else {
            i += k;
        }
    }
    flush(n);
    return out;
}

// The keys of one character of the normalised text.
std::u32string fold(char32_t c, bool ignore_case, bool ignore_diacritics) {
    std::u32string keys;
    if (ignore_diacritics && c < kInvalid && c >= 0x80) {
        // What a normalised name holds: the decomposition, marks stripped.
        std::string one;
        utf8proc_uint8_t b[4];
        one.append(reinterpret_cast<char*>(b), utf8proc_encode_char(c, b));
        for (char32_t d : decode(one, true)) utf8::fold_char(d, ignore_case, true, keys);
        return keys;
    }
    utf8::fold_char(c, ignore_case, ignore_diacritics, keys);
    return keys;
}

std::u32string fold_all(const std::u32string& text, bool ignore_case, bool ignore_diacritics) {
    std::u32string out;
    for (char32_t c : text) out += fold(c, ignore_case, ignore_diacritics);
    return out;
}

struct Reference {
    std::u32string p; // the pattern's characters, composed
    bool ic, id;

    bool prefix(const std::u32string& s, std::size_t at, const std::u32string& keys) const {
        return !keys.empty() && s.compare(at, keys.size(), keys) == 0;
    }

    // The length of the set member at s[at] that matches first, or 0.
    std::size_t member(char32_t c, const std::u32string& s, std::size_t at) const {
        std::u32string k = fold(c, ic, id);
        return prefix(s, at, k) ? k.size() : 0;
    }

    std::size_t range(char32_t low, char32_t high, const std::u32string& s, std::size_t at) const {
        char32_t k = s[at];
        if ((low >= kInvalid) != (high >= kInvalid) || low > high) return 0;
        if ((k >= kInvalid) != (low >= kInvalid)) return 0;
        if ((!ic && !id) || k >= kInvalid) return low <= k && k <= high;
        if (high - low >= 1 << 16) {
            auto in = [&](char32_t x) { return low <= x && x <= high; };
            return in(k) || in(utf8proc_toupper(k)) || in(utf8proc_totitle(k));
        }
        // Every member of the range, folded, in order.
        std::size_t best = 0;
        for (char32_t x = low; x <= high; ++x) {
            if (x >= 0xD800 && x <= 0xDFFF) continue;
            std::u32string f = fold(x, ic, id);
            if (f.size() == 1 && f[0] == k) return 1;
            if (f.size() > 1 && prefix(s, at, f) && !best) best = f.size();
        }
        return best;
    }

    // True when the pattern from pi on holds only characters that fold to
    // nothing (marks, when diacritics are ignored).
    bool vanishes(std::size_t pi) const {
        while (pi < p.size()) {
            if (p[pi] == '\\' && pi + 1 < p.size())
                ++pi;
            else if (p[pi] == '*' || p[pi] == '?' || p[pi] == '[' || p[pi] == '\\')
                return false;
            if (!fold(p[pi], ic, id).empty()) return false;
            ++pi;
        }
        return true;
    }

    // The wildcard rules, as the tool's help describes them.
    int match(std::size_t pi, const std::u32string& s, std::size_t si) {
        for (;;) {
            if (pi == p.size()) return si == s.size();
            char32_t c = p[pi];
            if (c == '?') {
                if (si == s.size()) return 0;
                ++pi;
                ++si;
            } else if (c == '*') {
                if (vanishes(pi + 1)) return 1;
                if (si == s.size()) return 2;
                for (std::size_t at = si; at < s.size(); ++at) {
                    int r = match(pi + 1, s, at);
                    if (r) return r;
                }
                return 2;
            } else if (c == '[') {
                if (si == s.size()) return 0;
                std::size_t q = pi + 1;
                bool negate = q < p.size() && (p[q] == '!' || p[q] == '^');
                if (negate) ++q;
                std::size_t start = q;
                while (q < p.size() && p[q] != ']') q += p[q] == '\\' ? 2 : 1;
                if (q >= p.size()) return 0;
                std::size_t hit = 0;
                bool pending = false;
                char32_t low = 0;
                for (std::size_t m = start; m < q && !hit;) {
                    char32_t ch;
                    if (p[m] == '\\') {
                        ch = p[m + 1];
                        m += 2;
                    } else if (p[m] == '-' && m != start) {
                        pending = true;
                        low = p[m - 1];
                        ++m;
                        continue;
                    } else {
                        ch = p[m++];
                    }
                    if (m < q && p[m] == '-') {
                        pending = false;
                        continue;
                    }
                    hit = pending ? range(low, ch, s, si) : member(ch, s, si);
                    pending = false;
                }
                if (negate) {
                    if (hit) return 0;
                    hit = 1;
                }
                if (!hit) return 0;
                pi = q + 1;
                si += hit;
            } else {
                if (c == '\\') {
                    if (pi + 1 == p.size()) return 0;
                    c = p[++pi];
                }
                std::u32string k = fold(c, ic, id);
                if (s.compare(si, k.size(), k) != 0) return 0;
                ++pi;
                si += k.size();
            }
        }
    }
};

// The reference tries every split: a few stars keep it fast.
bool has_many_stars(const std::string& p) {
    int stars = 0;
    for (char c : p) stars += c == '*';
    return stars > 3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    unsigned flags = in.byte();
    bool ic = flags & 1, id = (flags & 2) != 0;
    std::string pattern = in.field();
    std::string name = in.rest();
    name = name.c_str();
    pattern = pattern.c_str();
    if (pattern.size() > 48 || name.size() > 48 || has_many_stars(pattern)) return 0;

    NameMatcher matcher(pattern.c_str(), ic, id, charset::utf8);
    int r = matcher.match(name.c_str());
    FUZZ_CHECK(r == 0 || r == 1 || r == 2);

    Reference ref{decode(pattern, false), ic, id};
    std::u32string keys = fold_all(decode(name, id), ic, id);
    FUZZ_CHECK((ref.match(0, keys, 0) == 1) == (r == 1));
    FUZZ_CHECK((recmatch_in(pattern.c_str(), name.c_str(), ic, id, charset::utf8) == 1) ==
               (r == 1));
    // The shortcuts of the prepared pattern decide as the full comparison.
    FUZZ_CHECK((utf8::Pattern(pattern.c_str(), ic, id).match(name.c_str()) == 1) == (r == 1));

    // The composed and the decomposed spelling of a name are the same name.
    std::string composed = utf8::nfc(name.c_str());
    FUZZ_CHECK(matcher.matches(composed.c_str()) == (r == 1));
    // A name matches itself with every wildcard character escaped.
    std::string literal;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') literal += '\\';
        literal += c;
    }
    FUZZ_CHECK(NameMatcher(literal.c_str(), ic, id, charset::utf8).match(name.c_str()) == 1);
    FUZZ_CHECK(
        NameMatcher(literalPattern(name).c_str(), ic, id, charset::utf8).matches(name.c_str()));
    return 0;
}
