// The wildcard matcher of the UTF-8 mode: the rules of match.h over
// characters instead of bytes.
//
// A name and a pattern are decoded; each byte that is not part of a valid
// UTF-8 sequence is a character of its own that equals only itself. Valid
// text is compared in composed form (NFC). Ignoring case folds each
// character by Unicode's simple case folding; ignoring diacritics takes the
// canonical decomposition without its combining marks and spells the
// letters without a decomposition that people type without their mark
// as their base letters (ø as o, ł as l, æ as ae, …) (a fold may lengthen the
// text: 'ß' counts as "ss").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace utf8 {

// The key of a byte that is not part of a valid sequence: kInvalid + byte.
inline constexpr char32_t kInvalid = 0x110000;

// Decodes the character at s (a NUL-terminated text); gives its length in
// bytes (1 for an invalid byte, whose key is kInvalid + byte) and stores
// its key.
int decode(const unsigned char* s, char32_t& key);

// Unicode's simple case folding of one character (one to one).
char32_t fold_case(char32_t c);

// Appends the keys one character of a pattern counts as: folded as the
// flags say (nothing for a combining mark when diacritics are ignored).
void fold_char(char32_t c, bool ignore_case, bool ignore_diacritics, std::u32string& out);

// The keys a name is compared by, ended by a 0 key; out is reused.
void name_keys(const char* name, bool ignore_case, bool ignore_diacritics,
               std::vector<char32_t>& out);

// True when NFC leaves the text as it is (invalid bytes aside).
bool composed(const char* text);

// The text in composed form (NFC), invalid bytes kept as they are.
std::string nfc(const char* text);

// A pattern prepared for the UTF-8 rules.
class Pattern {
  public:
    Pattern(const char* pattern, bool ignore_case, bool ignore_diacritics);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // As recmatch: 0 (no match), 1 (match) or 2 (no match, the name ran out
    // while pattern characters remained).
    int match(const char* name) const;
    // The same for keys made by name_keys with this pattern's flags.
    int match_keys(const char32_t* keys) const;

  private:
    struct Token;
    struct Item;
    struct Set;
    int run(const Token* t, const char32_t* s) const;
    std::size_t set_hit(const Set& set, const char32_t* s) const;
    void parse(const std::vector<char32_t>& cps);

    bool ignore_case_;
    bool ignore_diacritics_;
    std::vector<Token> tokens_;
    std::vector<Set> sets_;
    mutable std::vector<char32_t> keys_;
};

} // namespace utf8
