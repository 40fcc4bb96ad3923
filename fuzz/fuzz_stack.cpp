// The directory stack: stack_read over arbitrary stack files, then a run of
// stack_add, stack_push and stack_pop, then stack_write and a second read
// that must give the same stack back.
//
// Input: a byte choosing maxsize (-1 to 12), the operations (one byte each,
// up to a NUL), then the stack file's contents.
#include "stack/TovStack.h"
#include "stack/stack.h"
#include "support.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Every slot holds an entry, and no index points past the entries (a
// negative one of a hand-made file stays until an add or a move).
void checkShape(const TovStack* s) {
    int size = static_cast<int>(getSizeOfTovStackDir(s));
    if (s->maxsize > 0) FUZZ_CHECK(size <= s->maxsize);
    for (int i = 0; i < size; ++i) FUZZ_CHECK(elementAtTovStackDir(i, s) != nullptr);
    if (size == 0) return;
    FUZZ_CHECK(s->lastadded < size);
    FUZZ_CHECK(s->current < size);
}

bool sameEntry(const char* got, const TovStack* s) {
    unsigned long n = getSizeOfTovStackDir(s);
    for (unsigned long i = 0; i < n; ++i)
        if (got == elementAtTovStackDir(i, s)) return true;
    return false;
}

std::string dirFor(unsigned n) {
    if (n == 63) return "/" + std::string(TOV_MAXPATH - 2, 'x');
    return "/d" + std::to_string(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    int maxsize = static_cast<int>(in.byte() % 14) - 1;
    std::string ops = in.field();
    std::string content = in.rest();
    std::string path = fuzz::scratchFile("stack.tov", content);
    std::string out = fuzz::scratchDir() + "/stack.out";
    fuzz::removeScratch("stack.out");

    TovStackPtr stack = TovStackNew(maxsize);
    stack_read(stack.get(), path.c_str());
    if (maxsize <= 0) {
        FUZZ_CHECK(stack->lastadded == -1 && stack->current == -1);
        FUZZ_CHECK(isEmptyTovStackDir(stack.get()));
    }
    checkShape(stack.get());

    for (unsigned char op : ops) {
        unsigned n = op >> 2;
        switch (op & 3) {
        case 0:
            stack_add(stack.get(), dirFor(n).c_str());
            if (maxsize > 0) {
                FUZZ_CHECK(stack->current == stack->lastadded);
                FUZZ_CHECK(std::strcmp(elementAtTovStackDir(stack->lastadded, stack.get()),
                                       dirFor(n).c_str()) == 0);
            }
            break;
        case 1: {
            const char* got = stack_push(stack.get(), static_cast<int>(n));
            if (got) FUZZ_CHECK(sameEntry(got, stack.get()) && stack->current >= 0);
            break;
        }
        case 2: {
            const char* got = stack_pop(stack.get(), static_cast<int>(n));
            if (got) FUZZ_CHECK(sameEntry(got, stack.get()) && stack->current >= 0);
            break;
        }
        default: {
            // A step back and the same step forward come home again.
            int before = stack->current;
            const char* a = stack_push(stack.get(), static_cast<int>(n));
            const char* b = stack_pop(stack.get(), static_cast<int>(n));
            if (a && b && before >= 0) FUZZ_CHECK(stack->current == before);
            break;
        }
        }
        checkShape(stack.get());
    }

    stack_write(stack.get(), out.c_str());
    struct stat st;
    bool written = ::stat(out.c_str(), &st) == 0;
    FUZZ_CHECK(written == (maxsize > 0));
    if (written && content.find('\0') == std::string::npos) {
        TovStackPtr again = TovStackNew(maxsize);
        stack_read(again.get(), out.c_str());
        unsigned long n = getSizeOfTovStackDir(stack.get());
        FUZZ_CHECK(getSizeOfTovStackDir(again.get()) == n);
        for (unsigned long i = 0; i < n; ++i)
            FUZZ_CHECK(std::strcmp(elementAtTovStackDir(i, again.get()),
                                   elementAtTovStackDir(i, stack.get())) == 0);
        if (n > 0) {
            FUZZ_CHECK(again->lastadded == stack->lastadded);
            FUZZ_CHECK(again->current == stack->current);
        }
        freeTovStack(again, 1);
    }
    freeTovStack(stack, 1);
    return 0;
}
