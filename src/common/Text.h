// Owned strings, bounded copies and the fixed-size path buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

inline constexpr std::size_t TOV_MAXPATH = 1024;

// An owned, NUL-terminated byte string; null is a valid "no text".
using text = std::unique_ptr<char[]>;

// A new uninitialised block of `size` bytes; 0 gives null.
text textNewSize(std::size_t size);
// A new copy of `s`; null gives null.
text textNew(const char* s);
text textNew(std::string_view s);
// 1 when both are non-null and equal byte for byte.
int eqText(const char* a, const char* b);

// Copies at most size bytes and always terminates within size bytes.
char* tov_strncpy(char* destination, const char* source, std::size_t size);
// Appends so that the result, terminator included, stays within size bytes.
char* tov_strncat(char* destination, const char* source, std::size_t size);

// A path of at most TOV_MAXPATH - 1 characters, kept on the stack. Assign and
// append cut silently at that limit, as the tool's path buffers always do.
class pathbuf {
  public:
    static constexpr std::size_t capacity = TOV_MAXPATH;

    pathbuf() { buf_[0] = '\0'; }
    explicit pathbuf(const char* s) { assign(s); }
    explicit pathbuf(std::string_view s) { assign(s); }

    pathbuf& assign(const char* s) {
        buf_[0] = '\0';
        return append(s);
    }
    pathbuf& assign(std::string_view s) {
        buf_[0] = '\0';
        return append(s);
    }
    pathbuf& append(const char* s) { return s ? append(std::string_view(s)) : *this; }
    pathbuf& append(std::string_view s) {
        std::size_t len = size();
        std::size_t n = std::min(s.size(), capacity - 1 - len);
        std::memcpy(buf_ + len, s.data(), n);
        buf_[len + n] = '\0';
        return *this;
    }
    pathbuf& append(char c) { return append(std::string_view(&c, 1)); }

    const char* c_str() const { return buf_; }
    char* data() { return buf_; }
    std::size_t size() const { return std::strlen(buf_); }
    bool empty() const { return buf_[0] == '\0'; }
    void clear() { buf_[0] = '\0'; }
    std::string_view view() const { return std::string_view(buf_); }
    char& operator[](std::size_t i) { return buf_[i]; }
    char operator[](std::size_t i) const { return buf_[i]; }

  private:
    char buf_[capacity];
};
