// The alias file "alias.tov": one alias per line, optional leading blanks,
// NAME, one or more blanks, DIRECTORY (the rest of the line, unchanged). Only
// the blank separates (a tab is an ordinary character); at most 255
// characters of NAME count. A line without a DIRECTORY, an empty line and a
// line cut at the length limit (its directory could name another one) are
// no aliases. A UTF-8 mark is skipped; a UTF-16 file is refused.
//
// This is the one reader of the format: the search, the listing and the
// completion all go through it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

struct AliasLine {
    // The line from NAME on (leading blanks dropped), NUL-terminated.
    const char* line = nullptr;
    // NAME, cut to its first 255 characters.
    std::string_view name;
    // DIRECTORY, NUL-terminated and not empty.
    const char* directory = nullptr;
};

// The longest NAME that counts.
inline constexpr std::size_t kAliasNameMax = 255;

// Splits line (leading blanks allowed) into NAME and DIRECTORY; false when it
// has no DIRECTORY. The views point into line.
bool splitAliasLine(const char* line, AliasLine& out);

// Calls visit for every alias line of aliasfile, in file order; the texts it
// is given are overwritten after it returns. A missing file is silent; a
// UTF-16 file is reported ("Alias file in UTF-16 format is not supported.")
// and gives no line, a read error is reported with tov_read_error. False when
// the file gave no lines for either reason.
bool readAliasFile(const char* aliasfile, const std::function<void(const AliasLine&)>& visit);
