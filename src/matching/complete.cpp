#include "matching/complete.h"

#include "common/visible.h"
#include "matching/aliasfile.h"
#include "matching/fileio.h"
#include "matching/match.h"
#include "matching/matchl.h"
#include "matching/scan.h"
#include "matching/utf8match.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unordered_set>

namespace {

// Whether a name begins with the typed word, by the rules the search compares
// names by: byte by byte, or under a UTF-8 locale as characters in composed
// form, case folded as the search folds it.
class PrefixTest {
  public:
    explicit PrefixTest(std::string_view word)
        : word_(word), utf8_(tov_charset() == charset::utf8), pattern_(literalPattern(word) + "*"),
          exact_(pattern_.c_str(), 0, 0), folded_(pattern_.c_str(), 1, 0),
          ascii_(std::all_of(word.begin(), word.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {}

    // 0 when name (length n, NUL-terminated) does not begin with the word,
    // 1 when it does with the letter case typed, 2 when only ignoring case.
    int test(const char* name, std::size_t n) const {
        if (!utf8_) {
            if (n < word_.size() || strncasecmp(name, word_.data(), word_.size()) != 0) return 0;
            return std::memcmp(name, word_.data(), word_.size()) == 0 ? 1 : 2;
        }
        if (ascii_) {
            // An ASCII word compares as bytes with the name's first bytes as
            // long as they are ASCII: an ASCII character followed by another
            // is its own composed form, and folds as a byte.
            const std::size_t m = word_.size();
            const auto* p = reinterpret_cast<const unsigned char*>(name);
            std::size_t i = 0;
            while (i < m && i < n && p[i] < 0x80 && asciiLower(p[i]) == asciiLower(word_[i])) ++i;
            if (i == m && p[m] < 0x80) return std::memcmp(name, word_.data(), m) == 0 ? 1 : 2;
            // Another ASCII character stays unlike the word's in composed
            // form; a character that is not ASCII is compared as the search
            // compares it (KELVIN SIGN folds to k, a mark joins the letter
            // before it).
            if (i < m && (i >= n || p[i] < 0x80)) return 0;
        }
        if (!folded_.matches(name, n)) return 0;
        return exact_.matches(name, n) ? 1 : 2;
    }
    // The same with the letter case typed only.
    bool exactly(const char* name, std::size_t n) const {
        if (!utf8_) return n >= word_.size() && std::memcmp(name, word_.data(), word_.size()) == 0;
        return exact_.matches(name, n);
    }

  private:
    std::string_view word_;
    bool utf8_;
    std::string pattern_;
    NameMatcher exact_, folded_;
    bool ascii_;

    static unsigned char asciiLower(unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
    }
};

// The form a name is offered in: under a UTF-8 locale the composed one, the
// form the user types, which the search takes for the name as it is stored.
std::string offeredForm(const char* name, std::size_t n) {
    if (tov_charset() != charset::utf8 || utf8::composed(name)) return std::string(name, n);
    return utf8::nfc(name);
}

// The last `components` components of line (length len), or null when the
// line has fewer.
const char* tailOf(const char* line, std::size_t len, std::size_t components) {
    const char* start = line + len;
    while (components > 0) {
        const void* slash =
            start > line ? memrchr(line, '/', static_cast<std::size_t>(start - line)) : nullptr;
        if (!slash) return components == 1 && start > line ? line : nullptr;
        if (--components == 0) return static_cast<const char*>(slash) + 1;
        start = static_cast<const char*>(slash);
    }
    return nullptr;
}

bool offerable(std::string_view name) {
    return !name.empty() && name.find('\\') == std::string_view::npos && visibleName(name) == name;
}

// True when the command line would read the word as an option or a stack
// move ("-", "+", "=") instead of a directory name.
bool readAsOption(std::string_view word) {
    return !word.empty() && (word[0] == '-' || word[0] == '+' || word[0] == '=');
}

// The search word that finds exactly the directory of the last components
// name: its wildcard characters as sets, and a first character that would
// make an option or a stack move of it as a set too ("[=]ls").
std::string directoryWord(std::string_view name) {
    if (!readAsOption(name)) return literalPattern(name);
    std::string word = "[ ]";
    word[1] = name[0];
    word += literalPattern(name.substr(1));
    return word;
}

} // namespace

std::vector<std::string> completionWords(std::string_view word, const CompletionSources& sources) {
    std::vector<std::string> words;
    const bool wild = dd_iswild(std::string(word).c_str()) != 0;
    const std::size_t components =
        static_cast<std::size_t>(std::count(word.begin(), word.end(), '/')) + 1;
    const PrefixTest prefix(word);

    if (word.empty() || (!wild && components == 1)) {
        readAliasFile(sources.aliasfile, [&](const AliasLine& line) {
            // The search drops one leading '/' of an alias: such a name is
            // not found as it is written.
            // Nor is one the command line reads as an option or stack move.
            const std::string name(line.name);
            if (name[0] == '/' || readAsOption(name) || !prefix.exactly(name.c_str(), name.size()))
                return;
            std::string form = offeredForm(name.c_str(), name.size());
            if (offerable(form)) words.push_back(std::move(form));
        });
    }
    struct stat st;
    if (!word.empty() && !sources.treefiles.empty() && ::stat(sources.treefiles[0], &st) == 0) {
        // A wildcard word: the names that match it followed by '*'.
        const std::string wild_pattern = wild ? std::string(word) + "*" : std::string();
        const NameMatcher pattern(wild_pattern.c_str(), 1, 0);
        const bool banning = !isEmptyNamesetArray(sources.banned_list);
        std::unordered_set<std::string> seen;
        std::vector<std::string> exact, other;
        for (const char* file : sources.treefiles) {
            TreeFileReader reader;
            if (!reader.open(file, /*quiet=*/1, nullptr)) continue;
            char* line = nullptr;
            int count;
            while ((count = reader.next(&line)) >= 0) {
                if (reader.last_was_cut()) continue;
                std::size_t len = static_cast<std::size_t>(count);
                if (reader.may_hold_nul()) len = strnlen(line, len);
                if (len >= 2 && line[len - 1] == '/' && line[len - 2] != ':') line[--len] = '\0';
                const char* t = tailOf(line, len, components);
                if (!t) continue;
                const std::size_t n = static_cast<std::size_t>(line + len - t);
                bool same_case = true;
                if (wild) {
                    if (!pattern.matches(t, n)) continue;
                } else {
                    const int r = prefix.test(t, n);
                    if (!r) continue;
                    same_case = r == 1;
                    // Names of the other letter case count only while none
                    // has the case typed.
                    if (!same_case && !exact.empty()) continue;
                }
                std::string tail = offeredForm(t, n);
                if (seen.count(tail)) continue;
                if (banning && pathInNameset(line, sources.banned_list) != -1) continue;
                seen.insert(tail);
                (same_case ? exact : other).push_back(std::move(tail));
            }
            reader.close();
        }
        for (const std::string& name : exact.empty() ? other : exact)
            if (offerable(name)) words.push_back(directoryWord(name));
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}
