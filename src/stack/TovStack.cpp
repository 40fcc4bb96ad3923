/*
 * Wraps a ring record in free functions that check for a null stack and then read or set a scalar
 * field, or hand the entry vector to the shared records templates. The slot indices and the
 * entries are independent here: adding, inserting or removing an entry leaves lastadded and
 * current as they were, so a caller that shifts slots must update them itself. Entries are owning
 * texts, moved in by the caller and released with their slot or with the stack.
 */
#include "stack/TovStack.h"

#include "common/Error.h"
#include "common/records.h"

namespace {

// One label shared by every call that may enlarge dir, whichever operation asked for the growth.
constexpr const char* kGrow = "setSizeOfTovStackDir(w, size)";

} // namespace

TovStackPtr TovStackNew(int maxsize) {
    TovStackPtr stack = records::make<TovStack>("TovStackNew()");
    stack->maxsize = maxsize;
    return stack;
}

int TovStackGetMaxsize(const TovStack* stack) {
    return stack ? stack->maxsize : 0;
}
int TovStackGetLastadded(const TovStack* stack) {
    return stack ? stack->lastadded : 0;
}
int TovStackGetCurrent(const TovStack* stack) {
    return stack ? stack->current : 0;
}
// The pointer goes straight into the vector's storage, so an operation that grows dir can leave it
// dangling.
text* TovStackGetDir(TovStack* stack) {
    return stack && !stack->dir.empty() ? stack->dir.data() : nullptr;
}
// Stores the number only: dir is neither trimmed nor grown to fit.
void TovStackSetMaxsize(int value, TovStack* stack) {
    if (stack) stack->maxsize = value;
}
void TovStackSetLastadded(int value, TovStack* stack) {
    if (stack) stack->lastadded = value;
}
void TovStackSetCurrent(int value, TovStack* stack) {
    if (stack) stack->current = value;
}
int TovStackHasDir(const TovStack* stack) {
    return stack && !stack->dir.empty();
}

unsigned long getSizeOfTovStackDir(const TovStack* stack) {
    return stack ? stack->dir.size() : 0;
}

void setSizeOfTovStackDir(TovStack* stack, unsigned long n) {
    if (stack) records::setSize(stack->dir, n, kGrow);
}

int isEmptyTovStackDir(const TovStack* stack) {
    return !stack || stack->dir.empty();
}

void addToTovStackDir(text t, TovStack* stack) {
    if (stack) records::add(stack->dir, std::move(t), kGrow);
}

text putElementAtTovStackDir(text t, unsigned long position, TovStack* stack) {
    if (!stack) return nullptr;
    return records::put(stack->dir, std::move(t), position, kGrow);
}

void insertElementAtTovStackDir(text t, unsigned long position, TovStack* stack) {
    if (stack) records::insert(stack->dir, std::move(t), position, kGrow);
}

// With free_text nonzero the text is destroyed here and the result is null, just as for a null
// stack.
text removeElementAtTovStackDir(unsigned long position, TovStack* stack, int free_text) {
    if (!stack) return nullptr;
    text old = records::remove(stack->dir, position);
    if (free_text) old.reset();
    return old;
}

// The stack keeps ownership; the pointer lasts only as long as the entry does.
const char* elementAtTovStackDir(unsigned long position, const TovStack* stack) {
    return stack ? records::at(stack->dir, position) : nullptr;
}

void deepExtendTovStackDir(const TovStack* from, TovStack* to) {
    if (!from || !to) return;
    records::extend(
        from->dir, to->dir, [](const text& t) { return textNew(t.get()); }, kGrow);
}

// read_current and added are not carried over, so the copy starts with -1 and an empty list.
TovStackPtr copyTovStack(const TovStack* stack, int /*deep*/) {
    if (!stack) return nullptr;
    TovStackPtr copy = records::make<TovStack>("copyTovStack()");
    copy->maxsize = stack->maxsize;
    copy->lastadded = stack->lastadded;
    copy->current = stack->current;
    deepExtendTovStackDir(stack, copy.get());
    return copy;
}

void printTovStack(const char* prefix, const TovStack* stack, std::FILE* stream, int verbose) {
    if (!stack) {
        if (verbose) std::fprintf(stream, "%s{\n%sNULL\n%s}\n", prefix, prefix, prefix);
        return;
    }
    std::fprintf(stream, "%s{\n", prefix);
    std::fprintf(stream, "%s int maxsize : %d\n", prefix, stack->maxsize);
    std::fprintf(stream, "%s int lastadded : %d\n", prefix, stack->lastadded);
    std::fprintf(stream, "%s int current : %d\n", prefix, stack->current);
    records::printTexts(stack->dir, prefix, "dir", stream, verbose);
    std::fprintf(stream, "%s}\n", prefix);
}

// Taking the pointer by reference leaves the caller's variable null, so a repeated call does
// nothing.
void freeTovStack(TovStackPtr& stack, int /*free_texts*/) {
    stack.reset();
}
