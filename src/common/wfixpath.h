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
// tov_fixpath for a path that comes from the file system or a data file,
// where a backslash is an ordinary character of a name: only '/' separates,
// so a name can never add a component (or a "..") to the path.
void tov_fixstored(char* path, std::size_t size);
inline void tov_fixstored(pathbuf& path) {
    tov_fixstored(path.data(), pathbuf::capacity);
}
// 1 for '/' and the backslash.
int tov_is_slash(int c);
