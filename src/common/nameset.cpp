/*
 * Puts a null check in front of the records templates, which do the work on the set's vector.
 * Texts are moved in and then belong to the set, while lookups hand out plain pointers into it.
 * Copying and searching rest on textNew and eqText, which both accept null, so null slots need no
 * case of their own.
 */
#include "common/nameset.h"

#include "common/Error.h"
#include "common/records.h"

namespace {

constexpr const char* kGrow = "setSizeOfNamesetArray(n, size)";

} // namespace

namesetPtr namesetNew() {
    return records::make<nameset>("namesetNew()");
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
    if (set) records::setSize(set->array, n, kGrow);
}

int isEmptyNamesetArray(const nameset* set) {
    return !set || set->array.empty();
}

void addToNamesetArray(text t, nameset* set) {
    // With a null set, t is still consumed: it is freed on return, not handed back.
    if (set) records::add(set->array, std::move(t), kGrow);
}

text putElementAtNamesetArray(text t, unsigned long position, nameset* set) {
    if (!set) return nullptr;
    return records::put(set->array, std::move(t), position, kGrow);
}

void insertElementAtNamesetArray(text t, unsigned long position, nameset* set) {
    if (set) records::insert(set->array, std::move(t), position, kGrow);
}

text removeElementAtNamesetArray(unsigned long position, nameset* set, int free_text) {
    if (!set) return nullptr;
    text old = records::remove(set->array, position);
    // The result is then null, just as for a null slot.
    if (free_text) old.reset();
    return old;
}

const char* elementAtNamesetArray(unsigned long position, const nameset* set) {
    return set ? records::at(set->array, position) : nullptr;
}

void deepExtendNamesetArray(const nameset* from, nameset* to) {
    if (!from || !to) return;
    records::extend(
        from->array, to->array, [](const text& t) { return textNew(t.get()); }, kGrow);
}

// The second argument changes nothing: a text has one owner, so the copy always duplicates them.
namesetPtr copyNameset(const nameset* set, int /*deep*/) {
    if (!set) return nullptr;
    namesetPtr copy = records::make<nameset>("copyNameset()");
    deepExtendNamesetArray(set, copy.get());
    return copy;
}

void printNameset(const char* prefix, const nameset* set, std::FILE* stream, int verbose) {
    if (!set) {
        if (verbose) std::fprintf(stream, "%s{\n%sNULL\n%s}\n", prefix, prefix, prefix);
        return;
    }
    std::fprintf(stream, "%s{\n", prefix);
    records::printTexts(set->array, prefix, "array", stream, verbose);
    std::fprintf(stream, "%s}\n", prefix);
}

// The texts go with the set whatever the second argument says, and the caller's pointer becomes
// null, so a repeated call does nothing.
void freeNameset(namesetPtr& set, int /*free_texts*/) {
    set.reset();
}

int inNameset(const char* s, const nameset* set) {
    if (!set) return -1;
    // Null slots never match, nor does a null s: searching {null, "a", "a"} for "a" gives 1.
    for (std::size_t i = 0; i < set->array.size(); ++i)
        if (eqText(s, set->array[i].get())) return static_cast<int>(i);
    return -1;
}
