/*
 * Normalises paths as text alone, without asking the file system, so ".." stays as an ordinary
 * component. The public functions share fixpath and differ in whether a backslash separates;
 * fixedPathFits runs it on a roomier copy to learn whether the result fits.
 */
#include "common/wfixpath.h"

#include "common/Error.h"
#include "common/visible.h"

#include <cctype>
#include <string>

int tov_is_slash(int c) {
    return c == '/' || c == '\\';
}

namespace {

void fixpath(char* path, std::size_t size, bool backslash_separates) {
    if (!path || size == 0) return;
    auto isSep = [backslash_separates](char c) {
        return c == '/' || (backslash_separates && c == '\\');
    };
    // strnlen stops at size, so a buffer without a terminator is not read past its end.
    std::string in(path, strnlen(path, size));
    std::string out;
    out.reserve(in.size() + 2);

    std::size_t i = 0;
    bool drive = false;
    if (in.size() >= 2 && std::isalpha(static_cast<unsigned char>(in[0])) && in[0] > 0 &&
        in[1] == ':') {
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(in[0])));
        out += ':';
        i = 2;
        drive = true;
    }
    std::string_view rest(in.data() + i, in.size() - i);
    // Trailing separators go first so that "./" and ".//" count as a lone "." and come out as ".".
    std::string_view trimmed = rest;
    while (trimmed.size() > 1 && isSep(trimmed.back())) trimmed.remove_suffix(1);
    if (trimmed == ".") {
        out += '.';
    } else {
        bool leading = !rest.empty() && isSep(rest[0]);
        bool first = true;
        bool any = false;
        std::size_t p = 0;
        // A drive path is rooted even when written without a separator.
        if (leading || drive) out += '/';
        while (p < rest.size()) {
            while (p < rest.size() && isSep(rest[p])) ++p;
            std::size_t start = p;
            while (p < rest.size() && !isSep(rest[p])) ++p;
            std::string_view comp = rest.substr(start, p - start);
            if (comp.empty()) break;
            // A "." survives only as the start of a relative path with more behind it: "././a"
            // gives "./a", while "a/./b" gives "a/b".
            bool keep = comp != "." ||
                        (first && !leading && !drive && p < rest.size() && p + 1 < rest.size());
            first = false;
            if (!keep) continue;
            if (any) out += '/';
            out.append(comp);
            any = true;
        }
        if (!any && !leading && !drive) out.assign(1, '/');
    }
    // Leaves room for the terminator by cutting: "x:" in a 3-byte buffer stays "x:", as "x:/"
    // needs four.
    if (out.size() > size - 1) out.resize(size - 1);
    std::memcpy(path, out.data(), out.size());
    path[out.size()] = '\0';
}

} // namespace

void tov_fixpath(char* path, std::size_t size) {
    fixpath(path, size, /*backslash_separates=*/true);
}

void tov_fixstored(char* path, std::size_t size) {
    fixpath(path, size, /*backslash_separates=*/false);
}

bool fixedPathFits(const char* value, pathbuf& out) {
    if (!value) return false;
    std::size_t n = std::strlen(value);
    // The raw length must fit too, even where normalising would shorten it. On false, out is
    // untouched.
    if (n >= pathbuf::capacity) return false;
    // Normalising adds at most two characters ("x:" -> "x:/", "" -> "/").
    std::string work(value, n);
    // The third extra byte holds the terminator, so fixpath cuts nothing and the next test sees
    // the full length.
    work.resize(n + 3, '\0');
    tov_fixpath(work.data(), work.size());
    if (std::strlen(work.c_str()) >= pathbuf::capacity) return false;
    out.assign(work.c_str());
    return true;
}

void reportPathTooLong(const char* path) {
    print_error("Path too long: %s\n", shownName(stderr, path ? path : "").c_str());
}

std::string absoluteAgainst(const std::string& cwd, const char* path) {
    if (!path) return std::string();
    // "c:x" counts as absolute, in line with fixpath, which roots it.
    if (path[0] == '/' || (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'))
        return path;
    if (cwd.empty()) return std::string();
    std::string abs = cwd;
    // A cwd of "/" already ends in the separator, so "a" gives "/a", not "//a".
    if (abs.back() != '/') abs += '/';
    abs += path;
    return abs;
}
