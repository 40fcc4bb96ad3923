// The list behaviour that the tool's record families share (nameset,
// TovStack's entries, dirnode's children): a std::vector of owned, nullable
// elements (std::unique_ptr) with the families' rules. Setting a size
// releases the dropped elements; put and insert past the end grow the list
// with null slots; positions out of range give null. An allocation failure
// ends the run with the family's text (malloc_error). Each family keeps its
// own names as thin functions over these.
#pragma once

#include "common/Error.h"
#include "common/visible.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace records {

// A new record; an allocation failure ends the run with malloc_error(what).
template <class R> std::unique_ptr<R> make(const char* what) {
    std::unique_ptr<R> record(new (std::nothrow) R());
    if (!record) malloc_error(what);
    return record;
}

// Runs f; std::bad_alloc ends the run with malloc_error(what).
template <class F> void guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        malloc_error(what);
    }
}

// Grows with null slots or shrinks; size 0 gives the storage back.
template <class T> void setSize(std::vector<T>& list, unsigned long n, const char* what) {
    if (n == 0) {
        std::vector<T>().swap(list);
        return;
    }
    guarded(what, [&] { list.resize(n); });
}

template <class T> void add(std::vector<T>& list, T element, const char* what) {
    guarded(what, [&] { list.push_back(std::move(element)); });
}

// Stores at position, growing with null slots when needed; gives back what
// stood there.
template <class T>
T put(std::vector<T>& list, T element, unsigned long position, const char* what) {
    if (position >= list.size()) setSize(list, position + 1, what);
    std::swap(list[position], element);
    return element;
}

// Inserts before position; past the end it is a put.
template <class T>
void insert(std::vector<T>& list, T element, unsigned long position, const char* what) {
    if (position >= list.size()) {
        put(list, std::move(element), position, what);
        return;
    }
    guarded(what,
            [&] { list.insert(list.begin() + static_cast<long>(position), std::move(element)); });
}

// Takes the slot out of the list; null when out of range.
template <class T> T remove(std::vector<T>& list, unsigned long position) {
    if (position >= list.size()) return T();
    T old = std::move(list[position]);
    list.erase(list.begin() + static_cast<long>(position));
    if (list.empty()) std::vector<T>().swap(list);
    return old;
}

// The element (not owned), or null when the slot is null or out of range.
template <class T> auto at(const std::vector<T>& list, unsigned long position) {
    return position < list.size() ? list[position].get() : nullptr;
}

// Appends copy(element) for every element of from (each list owns its
// elements).
template <class T, class Copy>
void extend(const std::vector<T>& from, std::vector<T>& to, Copy copy, const char* what) {
    if (&from == &to) return;
    guarded(what, [&] { to.reserve(to.size() + from.size()); });
    for (const T& element : from) add(to, copy(element), what);
}

// The debug dump of a list of texts, inside the record's braces: its size
// (when not empty, or verbose), then "text LABEL[i] : TEXT" per slot (null
// slots and an empty list only when verbose).
template <class T>
void printTexts(const std::vector<T>& list, const char* prefix, const char* label,
                std::FILE* stream, int verbose) {
    if (!list.empty() || verbose)
        std::fprintf(stream, "%s int size : %lu\n", prefix, (unsigned long)list.size());
    if (list.empty() && verbose) std::fprintf(stream, "%s text %s : NULL\n", prefix, label);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i])
            std::fprintf(stream, "%s text %s[%lu] : %s\n", prefix, label, (unsigned long)i,
                         shownName(stream, list[i].get()).c_str());
        else if (verbose)
            std::fprintf(stream, "%s text %s[%lu] : NULL\n", prefix, label, (unsigned long)i);
    }
}

} // namespace records
