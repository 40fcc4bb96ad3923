#include "common/visible.h"

#include "common/platform.h"

#include <unistd.h>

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

} // namespace

std::string visibleName(std::string_view name) {
    const bool utf8 = tov_utf8_locale();
    std::string out;
    out.reserve(name.size());
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    size_t n = name.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        if (c < 0x20 || c == 0x7f) {
            appendHex(out, c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (!utf8) {
            appendHex(out, c);
            ++i;
        } else {
            size_t len = utf8Length(s + i, n - i);
            // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
            if (len == 0 || (len == 2 && c == 0xc2 && s[i + 1] < 0xa0)) {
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
    if (stream == stdout) {
        static const bool tty = isatty(STDOUT_FILENO) == 1;
        return tty;
    }
    if (stream == stderr) {
        static const bool tty = isatty(STDERR_FILENO) == 1;
        return tty;
    }
    int fd = stream ? fileno(stream) : -1;
    return fd >= 0 && isatty(fd) == 1;
}

std::string shownName(std::FILE* stream, std::string_view name) {
    if (!streamIsTerminal(stream)) return std::string(name);
    return visibleName(name);
}
