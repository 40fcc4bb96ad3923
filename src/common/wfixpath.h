// Path normalisation into the tool's canonical form.
#pragma once

#include "common/Text.h"

#include <cstddef>

// Rewrites path (a buffer of size bytes) in place: lower-case drive prefix,
// '/' separators without runs, no '.' components (a leading "./" and a lone
// "." stay), no trailing separator, "" -> "/", "x:" -> "x:/", "c:foo" -> "c:/foo".
void tov_fixpath(char* path, std::size_t size);
inline void tov_fixpath(pathbuf& path) {
    tov_fixpath(path.data(), pathbuf::capacity);
}
// 1 for '/' and the backslash.
int tov_is_slash(int c);
