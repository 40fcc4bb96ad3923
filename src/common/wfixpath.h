// Path normalisation into the tool's canonical form.
#pragma once

#include "common/Text.h"

#include <cstddef>
#include <cstring>
#include <string>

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

// True when value fits a path buffer whole (at most TOV_MAXPATH - 1
// characters), also once normalised; out then holds the normalised form.
bool fixedPathFits(const char* value, pathbuf& out);
// True when value fits a path buffer whole, as it stands.
inline bool pathFits(const char* value) {
    return value && std::strlen(value) < pathbuf::capacity;
}
// "Path too long: <path>" (path in visible form) on standard error: a path
// that does not fit is never cut and then acted on.
void reportPathTooLong(const char* path);
// path with the directory the run started in put in front when it is
// relative (cwd: that directory, or empty when it could not be read).
// Absolute paths come back unchanged; a relative one with no cwd gives "".
std::string absoluteAgainst(const std::string& cwd, const char* path);
