#include "matching/complete.h"

#include "common/visible.h"
#include "matching/aliasfile.h"
#include "matching/fileio.h"
#include "matching/match.h"
#include "matching/scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unordered_set>

namespace {

bool sameIgnoringCase(const char* a, const char* b, std::size_t n) {
    return strncasecmp(a, b, n) == 0;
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

    if (word.empty() || (!wild && components == 1)) {
        readAliasFile(sources.aliasfile, [&](const AliasLine& line) {
            // The search drops one leading '/' of an alias: such a name is
            // not found as it is written.
            // Nor is one the command line reads as an option or stack move.
            if (line.name.substr(0, word.size()) == word && line.name[0] != '/' &&
                !readAsOption(line.name) && offerable(line.name))
                words.emplace_back(line.name);
        });
    }
    struct stat st;
    if (!word.empty() && !sources.treefiles.empty() && ::stat(sources.treefiles[0], &st) == 0) {
        const std::string pattern = std::string(word) + "*";
        const bool banning = !isEmptyNamesetArray(sources.banned_list);
        std::unordered_set<std::string> seen;
        std::vector<std::string> exact, other;
        std::string tail;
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
                bool same_case = false;
                if (wild) {
                    if (!dd_match(t, pattern.c_str(), 1)) continue;
                    same_case = true;
                } else {
                    if (n < word.size() || !sameIgnoringCase(t, word.data(), word.size())) continue;
                    same_case = std::memcmp(t, word.data(), word.size()) == 0;
                    // Names of the other letter case count only while none
                    // has the case typed.
                    if (!same_case && !exact.empty()) continue;
                }
                tail.assign(t, n);
                if (seen.count(tail)) continue;
                if (banning && pathInNameset(line, sources.banned_list) != -1) continue;
                seen.insert(tail);
                (same_case ? exact : other).push_back(tail);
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
