#include "matching/utf8match.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>

namespace utf8 {

namespace {

char32_t ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// The letters that have no canonical decomposition but are typed without
// their mark, and the ligatures typed as two letters.
struct Spelling {
    char32_t letter;
    const char* as;
};
constexpr Spelling kSpellings[] = {
    {0x00D8, "O"},  {0x00F8, "o"},  {0x0141, "L"},  {0x0142, "l"},  {0x0110, "D"},
    {0x0111, "d"},  {0x0126, "H"},  {0x0127, "h"},  {0x0131, "i"},  {0x0166, "T"},
    {0x0167, "t"},  {0x00DF, "ss"}, {0x1E9E, "SS"}, {0x00C6, "AE"}, {0x00E6, "ae"},
    {0x0152, "OE"}, {0x0153, "oe"}, {0x00DE, "TH"}, {0x00FE, "th"},
};

const char* spelled(char32_t c) {
    for (const Spelling& s : kSpellings)
        if (s.letter == c) return s.as;
    return nullptr;
}

// True when a text holding c may change under NFC: c may combine with the
// character before it or be reordered, or c is not its own composed form
// (a singleton such as KELVIN SIGN, an excluded composite, or one of the
// three Tibetan vowel signs that decompose into marks). A precomposed
// letter such as é is its own composed form. Characters below U+0300 never
// change.
bool nfc_sensitive(char32_t c) {
    if (c < 0x300) return false;
    if (c >= 0x1100 && c <= 0x11FF) return true; // Hangul jamo compose algorithmically
    const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
    if (p->combining_class != 0 || (p->comb_index != UINT16_MAX && (p->comb_index & 0x8000) != 0))
        return true;
    if (p->decomp_type != 0 || p->decomp_seqindex == UINT16_MAX) return false;
    // The length of the decomposition is kept in the top bits of its index:
    // 0 there is a singleton.
    return p->comp_exclusion || (p->decomp_seqindex >> 14) == 0 || c == 0x0F73 || c == 0x0F75 ||
           c == 0x0F81;
}

constexpr utf8proc_option_t kNfc =
    static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE);

// Replaces out[from..] with the composed form of the valid UTF-8 text
// [begin, end), each character folded when case is ignored.
void recompose(const unsigned char* begin, const unsigned char* end, std::size_t from,
               bool ignore_case, std::vector<char32_t>& out) {
    thread_local std::vector<utf8proc_int32_t> buffer;
    auto len = static_cast<utf8proc_ssize_t>(end - begin);
    if (buffer.size() < static_cast<std::size_t>(len) * 4 + 16)
        buffer.resize(static_cast<std::size_t>(len) * 4 + 16);
    utf8proc_ssize_t n;
    for (;;) {
        n = utf8proc_decompose(begin, len, buffer.data(),
                               static_cast<utf8proc_ssize_t>(buffer.size()), kNfc);
        if (n < 0) return; // cannot happen for valid text: keep the keys as they are
        if (static_cast<std::size_t>(n) <= buffer.size()) break;
        buffer.resize(static_cast<std::size_t>(n));
    }
    n = utf8proc_normalize_utf32(buffer.data(), n, kNfc);
    if (n < 0) return;
    out.resize(from);
    for (utf8proc_ssize_t i = 0; i < n; ++i) {
        auto c = static_cast<char32_t>(buffer[static_cast<std::size_t>(i)]);
        out.push_back(ignore_case ? fold_case(c) : c);
    }
}

bool starts_with(const char32_t* s, const std::u32string& seq) {
    for (std::size_t j = 0; j < seq.size(); ++j)
        if (s[j] != seq[j]) return false;
    return true;
}

// Ranges of more folded characters than this compare a character and its
// case variants instead of a table of every folded member.
constexpr char32_t kExactRange = 1 << 16;

} // namespace

int decode(const unsigned char* s, char32_t& key) {
    unsigned b = s[0];
    if (b < 0x80) {
        key = b;
        return 1;
    }
    int n;
    char32_t cp;
    unsigned lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0; // no overlong forms
        if (b == 0xED) hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F; // nothing above U+10FFFF
    } else {
        key = kInvalid + b;
        return 1;
    }
    for (int i = 1; i < n; ++i) {
        unsigned c = s[i];
        if (c < lo || c > hi) {
            // An incomplete sequence: its first byte stands alone, and the
            // next byte starts the next character.
            key = kInvalid + b;
            return 1;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
    }
    key = cp;
    return n;
}

char32_t fold_case(char32_t c) {
    if (c < 0x80) return ascii_lower(c);
    if (c >= kInvalid || c == 0x130) return c; // İ has no simple folding
    const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
    if (p->casefold_seqindex == UINT16_MAX) return c;
    utf8proc_int32_t buffer[4];
    utf8proc_int32_t boundclass = 0;
    utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), buffer, 4,
                                                 UTF8PROC_CASEFOLD, &boundclass);
    if (n == 1) return static_cast<char32_t>(buffer[0]);
    // The full folding has several characters (ẞ -> ss): the simple one
    // is the lower case (ẞ -> ß).
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

void fold_char(char32_t c, bool ignore_case, bool ignore_diacritics, std::u32string& out) {
    if (c < 0x80 || c >= kInvalid || !ignore_diacritics) {
        out += ignore_case ? fold_case(c) : c;
        return;
    }
    utf8proc_int32_t buffer[16];
    utf8proc_int32_t boundclass = 0;
    utf8proc_ssize_t n = utf8proc_decompose_char(
        static_cast<utf8proc_int32_t>(c), buffer, 16,
        static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK), &boundclass);
    if (n < 0 || n > 16) {
        buffer[0] = static_cast<utf8proc_int32_t>(c);
        n = 1;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) {
        auto d = static_cast<char32_t>(buffer[i]);
        if (const char* as = spelled(d)) {
            for (const char* a = as; *a; ++a)
                out += ignore_case ? ascii_lower(static_cast<char32_t>(*a))
                                   : static_cast<char32_t>(*a);
        } else {
            out += ignore_case ? fold_case(d) : d;
        }
    }
}

void name_keys(const char* name, bool ignore_case, bool ignore_diacritics,
               std::vector<char32_t>& out) {
    out.clear();
    const auto* s = reinterpret_cast<const unsigned char*>(name);
    if (ignore_diacritics) {
        // Each character decomposes on its own: no composition is needed.
        thread_local std::u32string folded;
        while (*s) {
            char32_t k;
            s += decode(s, k);
            if (k < 0x80) {
                out.push_back(ignore_case ? ascii_lower(k) : k);
            } else {
                folded.clear();
                fold_char(k, ignore_case, true, folded);
                out.insert(out.end(), folded.begin(), folded.end());
            }
        }
        out.push_back(0);
        return;
    }
    // A run of valid text is composed only when it holds a character that
    // NFC may change; an invalid byte ends the run.
    const unsigned char* run = s;
    std::size_t run_out = 0;
    bool sensitive = false;
    while (*s) {
        char32_t k;
        int n = decode(s, k);
        if (k >= kInvalid) {
            if (sensitive) recompose(run, s, run_out, ignore_case, out);
            out.push_back(k);
            s += n;
            run = s;
            run_out = out.size();
            sensitive = false;
            continue;
        }
        if (!sensitive && nfc_sensitive(k)) sensitive = true;
        out.push_back(ignore_case ? fold_case(k) : k);
        s += n;
    }
    if (sensitive) recompose(run, s, run_out, ignore_case, out);
    out.push_back(0);
}

bool composed(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        char32_t k;
        s += decode(s, k);
        if (k < kInvalid && nfc_sensitive(k)) return false;
    }
    return true;
}

std::string nfc(const char* text) {
    std::vector<char32_t> keys;
    name_keys(text, false, false, keys);
    std::string out;
    for (char32_t k : keys) {
        if (!k) break;
        if (k >= kInvalid) {
            out += static_cast<char>(k - kInvalid);
            continue;
        }
        utf8proc_uint8_t bytes[4];
        utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(k), bytes);
        out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    }
    return out;
}

struct Pattern::Token {
    enum Kind : std::uint8_t { end, literal, any, star, set, fail } kind;
    char32_t key;
    std::uint32_t set_index;
};

// A member of a set: one character (its folded keys) or a range.
struct Pattern::Item {
    bool range = false;
    std::u32string keys;
    char32_t low = 1, high = 0;
    // A folded range: the keys of its members, sorted, and the members that
    // fold to several keys.
    bool table = false;
    std::vector<char32_t> singles;
    std::vector<std::u32string> multis;
};

struct Pattern::Set {
    bool negate = false;
    std::vector<Item> items;
};

Pattern::Pattern(const char* pattern, bool ignore_case, bool ignore_diacritics)
    : ignore_case_(ignore_case), ignore_diacritics_(ignore_diacritics) {
    // The wildcard syntax is read on the composed pattern, before folding.
    std::vector<char32_t> cps;
    name_keys(pattern ? pattern : "", false, false, cps);
    cps.pop_back();
    parse(cps);
}

Pattern::~Pattern() = default;

void Pattern::parse(const std::vector<char32_t>& cps) {
    const bool folded = ignore_case_ || ignore_diacritics_;
    std::u32string keys;
    auto fold = [&](char32_t c) -> const std::u32string& {
        keys.clear();
        fold_char(c, ignore_case_, ignore_diacritics_, keys);
        return keys;
    };
    auto literal = [&](char32_t c) {
        for (char32_t k : fold(c)) tokens_.push_back({Token::literal, k, 0});
    };
    auto make_range = [&](char32_t low, char32_t high) {
        Item item;
        item.range = true;
        // A range between an invalid byte and a character holds nothing.
        if ((low >= kInvalid) != (high >= kInvalid) || low > high) return item;
        item.low = low;
        item.high = high;
        if (!folded || low >= kInvalid || high - low >= kExactRange) return item;
        item.table = true;
        for (char32_t x = low;; ++x) {
            if (x < 0xD800 || x > 0xDFFF) {
                const std::u32string& k = fold(x);
                if (k.size() == 1)
                    item.singles.push_back(k[0]);
                else if (k.size() > 1)
                    item.multis.push_back(k);
            }
            if (x == high) break;
        }
        std::sort(item.singles.begin(), item.singles.end());
        item.singles.erase(std::unique(item.singles.begin(), item.singles.end()),
                           item.singles.end());
        return item;
    };

    const std::size_t n = cps.size();
    for (std::size_t i = 0; i < n;) {
        char32_t c = cps[i];
        if (c == '?') {
            tokens_.push_back({Token::any, 0, 0});
            ++i;
        } else if (c == '*') {
            tokens_.push_back({Token::star, 0, 0});
            ++i;
        } else if (c == '\\') {
            if (i + 1 >= n) {
                tokens_.push_back({Token::fail, 0, 0});
                break;
            }
            literal(cps[i + 1]);
            i += 2;
        } else if (c == '[') {
            std::size_t q = i + 1;
            Set set;
            if (q < n && (cps[q] == '!' || cps[q] == '^')) {
                set.negate = true;
                ++q;
            }
            const std::size_t start = q;
            bool broken = false;
            while (q < n && cps[q] != ']') {
                if (cps[q] == '\\') {
                    if (q + 1 >= n) {
                        broken = true;
                        break;
                    }
                    q += 2;
                } else {
                    ++q;
                }
            }
            if (broken || q >= n) {
                // An unbalanced '[': every match fails here.
                tokens_.push_back({Token::fail, 0, 0});
                break;
            }
            const std::size_t close = q;
            bool range = false;
            char32_t low = 0;
            for (std::size_t m = start; m < close;) {
                char32_t ch;
                if (cps[m] == '\\') {
                    ch = cps[m + 1];
                    m += 2;
                } else if (cps[m] == '-' && m != start) {
                    range = true;
                    low = cps[m - 1];
                    ++m;
                    continue;
                } else {
                    ch = cps[m++];
                }
                if (m < close && cps[m] == '-') {
                    // ch is the low end of a range to come; a pending range
                    // is dropped.
                    range = false;
                    continue;
                }
                if (range) {
                    range = false;
                    set.items.push_back(make_range(low, ch));
                } else {
                    Item item;
                    item.keys = fold(ch);
                    set.items.push_back(std::move(item));
                }
            }
            tokens_.push_back({Token::set, 0, static_cast<std::uint32_t>(sets_.size())});
            sets_.push_back(std::move(set));
            i = close + 1;
        } else {
            literal(c);
            ++i;
        }
    }
    tokens_.push_back({Token::end, 0, 0});
}

std::size_t Pattern::set_hit(const Set& set, const char32_t* s) const {
    const char32_t k = *s;
    for (const Item& item : set.items) {
        if (!item.range) {
            if (!item.keys.empty() && starts_with(s, item.keys)) return item.keys.size();
            continue;
        }
        if (item.low > item.high || (k >= kInvalid) != (item.low >= kInvalid)) continue;
        if (item.table) {
            if (std::binary_search(item.singles.begin(), item.singles.end(), k)) return 1;
            for (const std::u32string& m : item.multis)
                if (starts_with(s, m)) return m.size();
            continue;
        }
        auto in = [&](char32_t c) { return item.low <= c && c <= item.high; };
        if (in(k)) return 1;
        if ((ignore_case_ || ignore_diacritics_) && k < kInvalid) {
            auto c = static_cast<utf8proc_int32_t>(k);
            if (in(static_cast<char32_t>(utf8proc_toupper(c))) ||
                in(static_cast<char32_t>(utf8proc_totitle(c))))
                return 1;
        }
    }
    return 0;
}

int Pattern::run(const Token* t, const char32_t* s) const {
    for (;;) {
        switch (t->kind) {
        case Token::end:
            return *s == 0;
        case Token::fail:
            return 0;
        case Token::any:
            if (!*s) return 0;
            ++t;
            ++s;
            break;
        case Token::literal:
            if (!*s || *s != t->key) return 0;
            ++t;
            ++s;
            break;
        case Token::set: {
            if (!*s) return 0;
            const Set& set = sets_[t->set_index];
            std::size_t n = set_hit(set, s);
            if (set.negate) {
                if (n) return 0;
                n = 1;
            } else if (!n) {
                return 0;
            }
            s += n;
            ++t;
            break;
        }
        case Token::star: {
            // As in the byte matcher: three or more stars behave as two.
            while (t[1].kind == Token::star && t[2].kind == Token::star) ++t;
            if (t[1].kind == Token::end) return 1;
            if (!*s) return 2;
            const Token* rest = t + 1;
            if (rest->kind == Token::literal) {
                for (; *s; ++s) {
                    if (*s != rest->key) continue;
                    int r = run(rest, s);
                    if (r) return r;
                }
                return 2;
            }
            for (; *s; ++s) {
                int r = run(rest, s);
                if (r) return r;
            }
            return 2;
        }
        }
    }
}

int Pattern::match_keys(const char32_t* keys) const {
    return run(tokens_.data(), keys);
}

int Pattern::match(const char* name) const {
    if (!name) return 0;
    // A name whose first character is ASCII (an ASCII byte that no mark
    // follows) is refused at once when the pattern begins with another.
    const auto* s = reinterpret_cast<const unsigned char*>(name);
    if (tokens_[0].kind == Token::literal && s[0] && s[0] < 0x80 && s[1] < 0x80) {
        char32_t k = ignore_case_ ? ascii_lower(s[0]) : s[0];
        if (k != tokens_[0].key) return 0;
    }
    name_keys(name, ignore_case_, ignore_diacritics_, keys_);
    return run(tokens_.data(), keys_.data());
}

} // namespace utf8
