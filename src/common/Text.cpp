/*
 * Makes owned copies of C strings and keeps copies and appends within fixed buffers; a size here
 * counts the terminator.
 */
#include "common/Text.h"

#include "common/Error.h"

#include <new>

text textNewSize(std::size_t size) {
    if (size == 0) return nullptr;
    char* p = new (std::nothrow) char[size];
    if (!p) malloc_error("textNewSize(size)");
    return text(p);
}

text textNew(const char* s) {
    if (!s) return nullptr;
    return textNew(std::string_view(s));
}

text textNew(std::string_view s) {
    text t = textNewSize(s.size() + 1);
    // Copies by length, so a view with no NUL at its end works too.
    std::memcpy(t.get(), s.data(), s.size());
    t[s.size()] = '\0';
    return t;
}

int eqText(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

char* tov_strncpy(char* destination, const char* source, std::size_t size) {
    if (size == 0) return destination;
    std::strncpy(destination, source, size);
    destination[size - 1] = '\0';
    return destination;
}

char* tov_strncat(char* destination, const char* source, std::size_t size) {
    if (size == 0) return destination;
    std::size_t len = strnlen(destination, size - 1);
    // strncat writes its NUL after the counted characters, so one byte is held back: with size 8
    // and "abcde" present, two more fit.
    if (len < size - 1) std::strncat(destination + len, source, size - 1 - len);
    destination[size - 1] = '\0';
    return destination;
}
