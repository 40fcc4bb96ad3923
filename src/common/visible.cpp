
#include "common/visible.h"
#include "common/platform.h"

#include <cerrno>
#include <unistd.h>
#include <utf8proc.h>

namespace {

void appendHex(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

// Length of the valid UTF-8 sequence at s (at most n bytes), or 0.
size_t utf8Length(const unsigned char* s, size_t n) {
    unsigned char c = s[0];
    size_t len;
    unsigned min;
    unsigned cp;
    if (c < 0x80) return 1;
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2, cp = c & 0x1f, min = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3, cp = c & 0x0f, min = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return len;
}

// Columns of the character U+cp once shown.
int charColumns(int cp) {
    int w = utf8proc_charwidth(cp);
    return w < 0 ? 1 : w;
}

// True for the valid character U+cp (len bytes) that must be written as its
// bytes: a C1 control, or a character that draws nothing yet reorders the
// text around it or hides between letters (a format character such as a
// zero-width space, a bidirectional override or a byte-order mark, and the
// line and paragraph separators), so that "s<ZWSP>rc" never looks like "src".
bool escapedCharacter(int cp) {
    if (cp >= 0x80 && cp <= 0x9f) return true;
    switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
        return true;
    default:
        return false;
    }
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The valid character at s (n bytes left): its length, and its code point in
// *cp; 0 when the bytes there are no valid character.
std::size_t decodeAt(const unsigned char* s, std::size_t n, int* cp) {
    utf8proc_int32_t c = -1;
    utf8proc_ssize_t len = utf8proc_iterate(s, static_cast<utf8proc_ssize_t>(n), &c);
    if (len <= 0 || c < 0) return 0;
    *cp = c;
    return static_cast<std::size_t>(len);
}

} // namespace

std::string visibleName(std::string_view name) {
    return visibleName(name, tov_utf8_locale());
}

std::string visibleName(std::string_view name, bool utf8) {
    std::string out;
    out.reserve(name.size());
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    size_t n = name.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        if (c < 0x20 || c == 0x7f) {
            appendHex(out, c);
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (!utf8) {
            appendHex(out, c);
            ++i;
        } else {
            size_t len = utf8Length(s + i, n - i);
            int cp = 0;
            if (len == 0 || (decodeAt(s + i, len, &cp) && escapedCharacter(cp))) {
                size_t bytes = len ? len : 1;
                for (size_t k = 0; k < bytes; ++k) appendHex(out, s[i + k]);
                i += bytes;
            } else {
                out.append(name.data() + i, len);
                i += len;
            }
        }
    }
    return out;
}

bool streamIsTerminal(std::FILE* stream) {
    // Called in the arguments of messages that end with the error text:
    // the error number stays as it was.
    const int saved = errno;
    bool tty;
    if (stream == stdout) {
        static const bool out = isatty(STDOUT_FILENO) == 1;
        tty = out;
    } else if (stream == stderr) {
        static const bool err = isatty(STDERR_FILENO) == 1;
        tty = err;
    } else {
        int fd = stream ? fileno(stream) : -1;
        tty = fd >= 0 && isatty(fd) == 1;
    }
    errno = saved;
    return tty;
}

std::string shownName(std::FILE* stream, std::string_view name) {
    const int saved = errno;
    std::string shown = streamIsTerminal(stream) ? visibleName(name) : std::string(name);
    errno = saved;
    return shown;
}

std::size_t shownUnit(std::string_view shown, std::size_t i, int* columns) {
    const auto* s = reinterpret_cast<const unsigned char*>(shown.data());
    const std::size_t n = shown.size();
    unsigned char c = s[i];
    if (c == '\\') {
        if (i + 3 < n && s[i + 1] == 'x' && isHex(shown[i + 2]) && isHex(shown[i + 3])) {
            *columns = 4;
            return 4;
        }
        if (i + 1 < n && s[i + 1] == '\\') {
            *columns = 2;
            return 2;
        }
    }
    if (c < 0x80) {
        *columns = 1;
        return 1;
    }
    int cp = 0;
    std::size_t len = decodeAt(s + i, n - i, &cp);
    if (len == 0) {
        *columns = 1;
        return 1;
    }
    *columns = charColumns(cp);
    // The marks of width 0 that follow belong to this character.
    for (std::size_t j = i + len; j < n && s[j] >= 0x80;) {
        std::size_t more = decodeAt(s + j, n - j, &cp);
        if (more == 0 || charColumns(cp) != 0) break;
        len += more;
        j += more;
    }
    return len;
}

int shownColumns(std::string_view shown) {
    int cols = 0;
    for (std::size_t i = 0; i < shown.size();) {
        int w = 0;
        i += shownUnit(shown, i, &w);
        cols += w;
    }
    return cols;
}

int nameColumns(std::string_view name) {
    return nameColumns(name, tov_utf8_locale());
}

int nameColumns(std::string_view name, bool utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t n = name.size();
    int cols = 0;
    for (std::size_t i = 0; i < n;) {
        unsigned char c = s[i];
        if (c >= 0x20 && c < 0x7f) {
            cols += c == '\\' ? 2 : 1;
            ++i;
        } else if (c < 0x80 || !utf8) {
            cols += 4;
            ++i;
        } else {
            std::size_t len = utf8Length(s + i, n - i);
            int cp = 0;
            if (len == 0 || (decodeAt(s + i, len, &cp) && escapedCharacter(cp))) {
                std::size_t bytes = len ? len : 1;
                cols += 4 * static_cast<int>(bytes);
                i += bytes;
            } else {
                cols += charColumns(cp);
                i += len;
            }
        }
    }
    return cols;
}

std::string shownSlice(std::string_view shown, int skip, int cols) {
    std::string out;
    if (cols < 0) return out;
    const int end = skip + cols;
    int col = 0;
    for (std::size_t i = 0; i < shown.size();) {
        int w = 0;
        std::size_t len = shownUnit(shown, i, &w);
        const int next = col + w;
        if (next > end) break;
        if (col >= skip)
            out.append(shown.data() + i, len);
        else if (next > skip)
            out.append(static_cast<std::size_t>(next - skip), ' ');
        col = next;
        i += len;
    }
    return out;
}
