#include "common/nameset.h"

#include "common/Error.h"

#include <new>

namespace {

template <class F> void guarded(F&& f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        malloc_error("setSizeOfNamesetArray(n, size)");
    }
}

} // namespace

namesetPtr namesetNew() {
    nameset* set = new (std::nothrow) nameset;
    if (!set) malloc_error("namesetNew()");
    return namesetPtr(set);
}

text* namesetGetArray(nameset* set) {
    return set && !set->array.empty() ? set->array.data() : nullptr;
}

int namesetHasArray(const nameset* set) {
    return set && !set->array.empty();
}

unsigned long getSizeOfNamesetArray(const nameset* set) {
    return set ? set->array.size() : 0;
}

void setSizeOfNamesetArray(nameset* set, unsigned long n) {
    if (!set) return;
    if (n == 0) {
        std::vector<text>().swap(set->array);
        return;
    }
    guarded([&] { set->array.resize(n); });
}

int isEmptyNamesetArray(const nameset* set) {
    return !set || set->array.empty();
}

void addToNamesetArray(text t, nameset* set) {
    if (!set) return;
    guarded([&] { set->array.push_back(std::move(t)); });
}

text putElementAtNamesetArray(text t, unsigned long position, nameset* set) {
    if (!set) return nullptr;
    if (position >= set->array.size()) setSizeOfNamesetArray(set, position + 1);
    text old = std::move(set->array[position]);
    set->array[position] = std::move(t);
    return old;
}

void insertElementAtNamesetArray(text t, unsigned long position, nameset* set) {
    if (!set) return;
    if (position >= set->array.size()) {
        putElementAtNamesetArray(std::move(t), position, set);
        return;
    }
    guarded([&] { set->array.insert(set->array.begin() + position, std::move(t)); });
}

text removeElementAtNamesetArray(unsigned long position, nameset* set, int free_text) {
    if (!set || position >= set->array.size()) return nullptr;
    text old = std::move(set->array[position]);
    set->array.erase(set->array.begin() + position);
    if (set->array.empty()) std::vector<text>().swap(set->array);
    if (free_text) old.reset();
    return old;
}

const char* elementAtNamesetArray(unsigned long position, const nameset* set) {
    if (!set || position >= set->array.size()) return nullptr;
    return set->array[position].get();
}

void extendNamesetArray(const nameset* from, nameset* to) {
    deepExtendNamesetArray(from, to);
}

void deepExtendNamesetArray(const nameset* from, nameset* to) {
    if (!from || !to || from == to) return;
    guarded([&] { to->array.reserve(to->array.size() + from->array.size()); });
    for (const text& t : from->array) addToNamesetArray(textNew(t.get()), to);
}

namesetPtr copyNameset(const nameset* set, int /*deep*/) {
    if (!set) return nullptr;
    nameset* copy = new (std::nothrow) nameset;
    if (!copy) malloc_error("copyNameset()");
    namesetPtr result(copy);
    deepExtendNamesetArray(set, copy);
    return result;
}

void printNameset(const char* prefix, const nameset* set, std::FILE* stream, int verbose) {
    if (!set) {
        if (verbose) std::fprintf(stream, "%s{\n%sNULL\n%s}\n", prefix, prefix, prefix);
        return;
    }
    std::fprintf(stream, "%s{\n", prefix);
    if (!set->array.empty() || verbose)
        std::fprintf(stream, "%s int size : %lu\n", prefix, (unsigned long)set->array.size());
    if (set->array.empty() && verbose) std::fprintf(stream, "%s text array : NULL\n", prefix);
    for (std::size_t i = 0; i < set->array.size(); ++i) {
        if (set->array[i])
            std::fprintf(stream, "%s text array[%lu] : %s\n", prefix, (unsigned long)i,
                         set->array[i].get());
        else if (verbose)
            std::fprintf(stream, "%s text array[%lu] : NULL\n", prefix, (unsigned long)i);
    }
    std::fprintf(stream, "%s}\n", prefix);
}

void freeNameset(namesetPtr& set, int /*free_texts*/) {
    set.reset();
}

int inNameset(const char* s, const nameset* set) {
    if (!set) return -1;
    for (std::size_t i = 0; i < set->array.size(); ++i)
        if (eqText(s, set->array[i].get())) return static_cast<int>(i);
    return -1;
}
