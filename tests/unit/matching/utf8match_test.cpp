// The UTF-8 rules of name matching: characters, composed form, Unicode case
// folding, diacritic folding and invalid bytes.
#include "matching/matchl.h"
#include "matching/utf8match.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <string>
#include <vector>

namespace {

// Checks how patterns match UTF-8 names, from whole matches down to the single code points that
// the matcher compares. The table runs each pattern and name through the UTF-8 rules and, where
// diacritics are not folded, through the byte rules too, so the differences between them stay
// fixed. Further tests call the lower layers directly: they compare with the byte matcher on ASCII
// texts, and with utf8proc over the whole range of code points. Those long loops support shortcuts
// in the matcher, so a newer Unicode table may make them fail. The flag values are bits, which
// lets one number in a row carry both switches.
enum Flags { none = 0, ic = 1, id = 2, both = 3 };

struct Case {
    const char* pattern;
    const char* name;
    int flags;
    bool utf8;  // the expected result under a UTF-8 locale
    // In rows with the id flag this value is not compared, so false there states nothing about the
    // byte rules.
    bool bytes; // the expected result of the byte rules, for the same texts
};

// "e\xcc\x81" is e + COMBINING ACUTE ACCENT, the decomposed form of é.
const Case kCases[] = {
    // '?' is one character, '*' as before.
    {"caf?", "café", none, true, false},
    {"caf??", "café", none, false, true},
    {"???", "日本語", none, true, false},
    {"*é", "café", none, true, true},
    {"ab**", "ab", none, false, false},
    {"a*b*c", "aXbYc", none, true, true},
    // Sets hold characters, ranges compare code points.
    {"caf[é]", "café", none, true, false},
    {"caf[!é]", "café", none, false, false},
    {"caf[!e]", "café", none, true, false},
    {"[α-ω]*", "λόγος", none, true, true},
    {"[α-ω]", "λ", none, true, false},
    {"[а-я]", "ж", none, true, false},
    {"[а-я]", "Ж", none, false, false},
    {"[а-я]", "Ж", ic, true, false},
    {"[\\]é]", "é", none, true, false},
    {"[é-]", "é", none, false, false},
    // Composed form on both sides, in every mode.
    {"café", "cafe\xcc\x81", none, true, false},
    {"cafe\xcc\x81", "café", none, true, false},
    {"caf?", "cafe\xcc\x81", none, true, false},
    {"caf[é]", "cafe\xcc\x81", none, true, false},
    {"CAFÉ", "cafe\xcc\x81", ic, true, false},
    {"cafe", "cafe\xcc\x81", none, false, false},
    {"cafe*", "cafe\xcc\x81", none, false, true},
    {"*e*", "cafe\u0301x", none, false, true},
    {"*e*", "cafe\u0301xe", none, true, true},
    {"e*", "e\u0301", none, false, true},
    {"e\u0301*", "éx", none, true, false},
    {"\\e*", "ex", none, true, true},
    {"E*", "ex", ic, true, true},
    {"*x*", "caféxé", ic, true, true},
    // Unicode simple case folding.
    {"école", "École", ic, true, false},
    {"école", "École", none, false, false},
    {"naïve", "NAÏVE", ic, true, false},
    {"σοφία", "ΣΟΦΊΑ", ic, true, false},
    {"σ", "ς", ic, true, false},
    {"Σ", "ς", ic, true, false},
    {"ǆ", "Ǆ", ic, true, false},
    {"ǅ", "ǆ", ic, true, false},
    {"ä", "Ä", ic, true, false},
    {"ß", "ẞ", ic, true, false},
    {"ss", "ß", ic, false, false},
    {"[à-é]", "É", ic, true, false},
    // The few characters that become ASCII: KELVIN SIGN, GREEK QUESTION
    // MARK, GREEK VARIA (composition) and LONG S (case folding).
    {"K", "\u212A", none, true, false},
    {"k*n", "\u212Aelvin", ic, true, false},
    {"a;b", "a\u037Eb", none, true, false},
    {"*`", "x\u1FEF", none, true, false},
    {"s*", "\u017F", ic, true, false},
    {"s*", "\u017F", none, false, false},
    // Diacritic folding.
    {"cafe", "café", id, true, false},
    {"cafe", "café", none, false, false},
    {"ete*", "été", id, true, false},
    {"cafe", "cafe\xcc\x81", id, true, false},
    {"café", "cafe", id, true, false},
    {"muller", "Müller", both, true, false},
    {"muller", "Müller", id, false, false},
    {"Muller", "MÜLLER", id, false, false},
    {"A", "Å", id, true, false},
    {"n", "ñ", id, true, false},
    {"u", "ǖ", id, true, false},
    {"o", "ø", id, true, false},
    {"O", "Ø", id, true, false},
    {"lodz", "Łódź", both, true, false},
    {"d", "đ", id, true, false},
    {"h", "ħ", id, true, false},
    {"istanbul", "ıstanbul", id, true, false},
    {"t", "ŧ", id, true, false},
    {"strasse", "straße", id, true, false},
    {"STRASSE", "STRAẞE", id, true, false},
    {"stra?e", "straße", id, false, false},
    {"aesir", "Æsir", both, true, false},
    {"AEsir", "Æsir", id, true, false},
    {"oeuvre", "œuvre", id, true, false},
    {"thor", "Þór", both, true, false},
    {"[e]", "é", id, true, false},
    {"[à-é]", "c", id, true, false},
    {"[à-é]", "b", id, false, false},
    {"[æ]", "ae", id, true, false},
    {"[à-é]e", "ae", id, true, false},
    // Invalid bytes are characters that equal only themselves.
    {"bad?x",
     "bad\xff"
     "x",
     none, true, true},
    {"bad\xff"
     "x",
     "bad\xff"
     "x",
     ic, true, true},
    {"bad\xfe"
     "x",
     "bad\xff"
     "x",
     none, false, false},
    {"bad?", "bad\xc3", none, true, true},
    {"bad?"
     "?(",
     "bad\xe2\x82(", none, true, true},
    {"bad?(", "bad\xe2\x82(", none, false, false},
    {"*(", "\xe2\x82(", none, true, true},
    {"??", "\xc0\xaf", none, true, true},
    {"???", "\xed\xa0\x80", none, true, true},
    {"?", "\xed\xa0\x80", none, false, false},
    {"[\xff]", "\xff", none, true, true},
    {"[a-\xff]", "\xff", none, false, true},
    {"\xc3", "\xc3\xa9", none, false, false},
    {"\xc3?", "\xc3\xa9", none, false, true},
    {"e\xff", "e\xcc\x81\xff", none, false, false},
    {"?\xff", "e\xcc\x81\xff", none, true, false},
    // The syntax is read on the pattern's characters.
    {"\\é", "é", none, true, true},
    {"é\\", "é", none, false, false},
    {"[é", "é", none, false, false},
};

class Utf8Match : public ::testing::TestWithParam<Case> {};

// Names are composed before they are compared, so cafe* fails on e plus a combining accent: the
// name holds é, not e followed by something. Diacritic folding can change the number of
// characters: ß becomes ss, so strasse fits straße but stra?e does not. It also applies to the
// ends of a range, so [à-é] turns into a to e and accepts c but not b... which lies inside only by
// letter order, not by this table's expectation.
TEST_P(Utf8Match, FollowsTheRules) {
    const Case& c = GetParam();
    // The mask for ic gives 0 or 1 as it stands, but the one for id gives 0 or 2, so it is brought
    // to 1 for the functions that take a switch.
    const int ignore_case = c.flags & ic, ignore_diacritics = (c.flags & id) ? 1 : 0;
    NameMatcher utf8(c.pattern, ignore_case, ignore_diacritics, charset::utf8);
    EXPECT_EQ(utf8.matches(c.name), c.utf8);
    // The one-call form has to agree with the prepared matcher. It returns a code, not a truth
    // value: 1 is the full match, and the other codes count as no match here.
    EXPECT_EQ(recmatch_in(c.pattern, c.name, ignore_case, ignore_diacritics, charset::utf8) == 1,
              c.utf8);
    // The byte rules stay as they are (no code page table folds UTF-8).
    NameMatcher bytes(c.pattern, ignore_case, 0, charset::bytes);
    if (!ignore_diacritics) {
        EXPECT_EQ(bytes.matches(c.name), c.bytes);
    }
}

// Makes a test name from arbitrary bytes. Letters and digits stay and other bytes become two hex
// digits, because test names may not hold other signs: café gives cafC3A9.
std::string hex(const char* s) {
    std::string out;
    // The bytes are read as unsigned, since isalnum is undefined for negative values and a
    // sign-extended byte would print as more than two digits.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (std::isalnum(*p)) {
            out += static_cast<char>(*p);
        } else {
            // Two digits and the final zero need three bytes, so this buffer is large enough.
            char b[4];
            std::snprintf(b, sizeof b, "%02X", *p);
            out += b;
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Match, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The index keeps names unique where two rows would otherwise give
                             // the same text, since the hex form of a byte can look like plain
                             // letters and digits.
                             return std::to_string(info.index) + "_" + hex(info.param.pattern) +
                                    "_" + hex(info.param.name) + "_" +
                                    std::to_string(info.param.flags);
                         });

// Star, ASCII and results 0/1/2 agree with the byte matcher for ASCII texts.
TEST(Utf8Match, AsciiTextsMatchAsBytes) {
    const char* patterns[] = {"src*", "*src*", "s?c",  "[a-c]x", "[!a-c]x", "[]",
                              "[!]",  "[a-]",  "[-a]", "[\\]]",  "*",       "?",
                              "ab**", "a*b*c", "[abc", "a\\*b",  "S*C"};
    const char* names[] = {"",  "src", "srcfoo", "sec",   "bx",  "dx",  "q",      "a",
                           "-", "]",   "ab",     "aXbYc", "a*b", "SRC", "x/src/y"};
    for (const char* p : patterns)
        for (const char* n : names)
            for (int ignore_case = 0; ignore_case < 2; ++ignore_case) {
                // The byte matcher with the identity table gives the reference. The codes are
                // compared as they are, not as true or false, so a partial result is told apart
                // from a plain failure.
                int want = recmatchl(p, n, ignore_case, tov_identity_table());
                utf8::Pattern u(p, ignore_case, false);
                EXPECT_EQ(u.match(n), want) << p << " " << n << " " << ignore_case;
                // Diacritic folding is switched on here although the reference was computed
                // without it: ASCII letters carry no marks, so the switch must not change the
                // result.
                EXPECT_EQ(NameMatcher(p, ignore_case, 1, charset::utf8).match(n), want);
            }
}

// Gives the expected composed form of one code point, with utf8proc doing the composing. The
// argument must not be 0 or a surrogate: 0 would end the text at once, and surrogates have no
// UTF-8 form.
std::u32string nfc_of(char32_t c) {
    utf8proc_uint8_t bytes[8];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    bytes[n] = 0;
    utf8proc_uint8_t* out = utf8proc_NFC(bytes);
    std::u32string keys;
    for (const utf8proc_uint8_t* p = out; *p;) {
        char32_t k;
        // decode returns the number of bytes it used, which moves the pointer to the next
        // character.
        p += utf8::decode(p, k);
        keys += k;
    }
    // utf8proc_NFC returns memory from malloc, which the caller has to release.
    std::free(out);
    return keys;
}

// Text is composed only where NFC may change it: check that every other
// character, alone and after a letter it could combine with, is left as NFC
// leaves it.
TEST(Utf8Match, ComposedFormOfEveryCharacter) {
    // The bases cover different ways of composing: Latin letters, a Cyrillic letter that takes a
    // breve, a Hangul leading consonant that joins a vowel (U+1100 and U+1161 give U+AC00), a
    // Hangul syllable that takes a final consonant, and an Oriya vowel sign that joins a second
    // sign.
    const char32_t bases[] = {'a', 'e', 0x438, 0x1100, 0xAC00, 0x0B47};
    std::vector<char32_t> keys;
    // Counts failures over both loops and stops them at five, so one wrong rule does not print a
    // message for thousands of characters.
    int wrong = 0;
    for (char32_t c = 1; c < 0x110000 && wrong < 5; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        utf8proc_uint8_t bytes[8];
        auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
        bytes[n] = 0;
        utf8::name_keys(reinterpret_cast<const char*>(bytes), false, false, keys);
        std::u32string want = nfc_of(c);
        // The keys end with a 0, so data() can be read as a terminated string. This also leaves
        // the 0 out of the comparison.
        if (std::u32string(keys.data()) != want) {
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c);
            ++wrong;
        }
    }
    for (char32_t base : bases) {
        // Starts at the first block of combining marks, since the characters before it do not join
        // with a preceding letter.
        for (char32_t c = 0x300; c < 0x110000 && wrong < 5; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            utf8proc_uint8_t bytes[16];
            auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(base), bytes);
            n += utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes + n);
            bytes[n] = 0;
            utf8::name_keys(reinterpret_cast<const char*>(bytes), false, false, keys);
            utf8proc_uint8_t* out = utf8proc_NFC(bytes);
            std::vector<char32_t> want;
            // The expected keys come from the same function, run on text that utf8proc has already
            // composed. The pair passes only if composing beforehand makes no difference; the loop
            // above compares with utf8proc more directly.
            utf8::name_keys(reinterpret_cast<const char*>(out), false, false, want);
            std::free(out);
            // The composed form is stable: composing it again changes nothing.
            if (keys != want) {
                ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(base) << " U+"
                              << static_cast<unsigned>(c);
                ++wrong;
            }
        }
    }
}

// An ASCII pattern of literals and stars compares a name by its bytes unless
// the name holds one of the characters that compose or fold into ASCII.
TEST(Utf8Match, FewCharactersBecomeAscii) {
    std::vector<char32_t> keys;
    std::vector<unsigned> found;
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        utf8proc_uint8_t bytes[8];
        auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
        bytes[n] = 0;
        // Case folding is on, because two of the four get their ASCII letter through it: U+017F
        // becomes s, and U+212A composes to K and then folds to k. Diacritic folding must be off,
        // or é and many others would count as well.
        utf8::name_keys(reinterpret_cast<const char*>(bytes), true, false, keys);
        for (char32_t k : keys)
            if (k && k < 0x80) found.push_back(static_cast<unsigned>(c));
    }
    // The list is in ascending order because the loop is. If a character is added here, the byte
    // comparison of ASCII patterns has to learn about it too, or names that hold it would be
    // missed.
    EXPECT_EQ(found, (std::vector<unsigned>{0x17F, 0x37E, 0x1FEF, 0x212A}));
}

// After a broken sequence only its first byte is consumed, and reading goes on with the next one.
// So E2 82 z gives two invalid keys and then z, and the z is not swallowed. Adding kInvalid keeps
// such a key apart from the code point with the same number. F4 90 80 80 would be 0x110000, past
// the last code point, and C1 BF is an overlong form of 0x7F, so both fall apart into single
// bytes.
TEST(Utf8Match, DecodeTakesOneByteOfABrokenSequence) {
    struct {
        const char* text;
        std::vector<char32_t> keys;
    } cases[] = {
        {"a\xc3\xa9z", {'a', 0xE9, 'z'}},
        {"\xc3z", {utf8::kInvalid + 0xC3, 'z'}},
        {"\xe2\x82z", {utf8::kInvalid + 0xE2, utf8::kInvalid + 0x82, 'z'}},
        {"\xf0\x9f\x98\x80", {0x1F600}},
        {"\xf4\x90\x80\x80",
         {utf8::kInvalid + 0xF4, utf8::kInvalid + 0x90, utf8::kInvalid + 0x80,
          utf8::kInvalid + 0x80}},
        {"\xc1\xbf", {utf8::kInvalid + 0xC1, utf8::kInvalid + 0xBF}},
    };
    for (const auto& c : cases) {
        std::vector<char32_t> keys;
        utf8::name_keys(c.text, false, false, keys);
        // Removes the final 0, which the expected lists do not contain.
        keys.pop_back();
        EXPECT_EQ(keys, c.keys) << hex(c.text);
    }
    // An invalid byte passes through unchanged and does not stop the text after it from being
    // composed. The literal is split because the letters of cafe are hex digits and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(utf8::nfc("x\xff"
                        "cafe\xcc\x81"),
              "x\xff"
              "café");
}

} // namespace
