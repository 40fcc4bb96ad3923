#include "stack/stack.h"

#include "common/Error.h"
#include "common/atomicfile.h"
#include "common/visible.h"
#include "display/display.h"
#include "display/listcurses.h"
#include "driver/goscript.h"
#include "matching/fileio.h"
#include "treedata/replace.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int stackSize(const TovStack* stack) {
    return static_cast<int>(stack->dir.size());
}

// Reads an optional sign and decimal digits after blanks and line ends, as
// "%d" does; false when no number stands there. Out-of-range values are
// clamped.
bool readNumber(std::FILE* fp, int* value) {
    int c;
    do c = std::getc(fp);
    while (c != EOF && std::isspace(c));
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = std::getc(fp);
    }
    if (c == EOF || !std::isdigit(c)) {
        if (c != EOF) std::ungetc(c, fp);
        return false;
    }
    long long v = 0;
    while (c != EOF && std::isdigit(c)) {
        if (v <= INT_MAX) v = v * 10 + (c - '0');
        c = std::getc(fp);
    }
    if (c != EOF) std::ungetc(c, fp);
    if (negative) v = -v;
    *value = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    return true;
}

// An empty stack gets -1 for both indices, so that the first add fills slot
// 0. With entries, an index past the end (a hand-made or foreign file)
// points at slot 0; a negative one stays as it is: the next add goes to the
// slot after it (slot 0 for -1), a move counts from it.
void normalise(TovStack* stack) {
    int size = stackSize(stack);
    if (size == 0) {
        stack->lastadded = stack->current = -1;
        return;
    }
    if (stack->lastadded >= size) stack->lastadded = 0;
    if (stack->current >= size) stack->current = 0;
}

// Whether the stack can be moved through: entries, and not more than it may hold.
bool movable(const TovStack* stack) {
    return stack && !stack->dir.empty() && stackSize(stack) <= stack->maxsize;
}

// Moves current by delta (less than size either way) around the ring. A
// current far below 0 (a hand-made file) still lands on an entry.
const char* moveCurrent(TovStack* stack, int delta) {
    int size = stackSize(stack);
    long c = stack->current >= size ? 0 : stack->current;
    c += delta;
    c = ((c % size) + size) % size;
    stack->current = static_cast<int>(c);
    return elementAtTovStackDir(static_cast<unsigned long>(c), stack);
}

void writeEntries(std::FILE* fp, const TovStack* stack) {
    tov_fprintf(fp, "%d %d\n", stack->lastadded, stack->current);
    int count = std::min(stackSize(stack), stack->maxsize);
    for (int i = 0; i < count; ++i) {
        const char* e = elementAtTovStackDir(static_cast<unsigned long>(i), stack);
        if (e) tov_fprintf(fp, "%s\n", e);
    }
}

// Something other than a regular file (a device such as /dev/null, a FIFO)
// is written in place: replacing it would swap the device for a file.
bool isSpecialFile(const char* file) {
    struct stat st;
    return ::stat(file, &st) == 0 && !S_ISREG(st.st_mode);
}

// Opens a device or FIFO for writing in place. A FIFO that nobody reads would
// hold the run for ever in a blocking open: its reader gets two seconds to
// turn up, then the write is given up and reported.
std::FILE* openSpecialForWriting(const char* file) {
    int fd = -1;
    for (int tries = 0; tries < 200; ++tries) {
        fd = ::open(file, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0 || errno != ENXIO) break;
        ::usleep(10000);
    }
    std::FILE* fp = nullptr;
    if (fd >= 0) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        fp = ::fdopen(fd, "w");
    }
    if (!fp) {
        int err = errno;
        if (fd >= 0) ::close(fd);
        print_error("Unable to write file %s: %s\n", shownName(stderr, file).c_str(),
                    std::strerror(err));
    }
    return fp;
}

// stack_read; false when the file could not be parsed (reported unless quiet).
bool readStack(TovStack* stack, const char* file, int quiet) {
    bool parsed = true;
    if (!stack) return parsed;
    if (stack->maxsize <= 0 || !file) {
        stack->lastadded = stack->current = -1;
        return parsed;
    }
    std::FILE* fp = tov_fopen(file, "r", /*quiet=*/1);
    if (!fp) {
        stack->lastadded = stack->current = -1;
        return parsed;
    }
    int lastadded = -1, current = -1;
    // An empty file (created by another run that is about to write it) is
    // an empty stack.
    int first = std::getc(fp);
    if (first == EOF && !std::ferror(fp)) {
        tov_fclose(fp, file, "r");
        stack->lastadded = stack->current = -1;
        stack->read_current = -1;
        stack->added.clear();
        return parsed;
    }
    std::ungetc(first, fp);
    if (readNumber(fp, &lastadded) && readNumber(fp, &current)) {
        stack->lastadded = lastadded;
        stack->current = current;
        pathbuf buffer;
        int line = 1;
        while (!std::feof(fp) && !std::ferror(fp) && stackSize(stack) < stack->maxsize) {
            // A line cut at the length limit is left out: the cut path could
            // name some other directory.
            int cut = 0;
            int n = tov_getline(buffer.data(), static_cast<int>(pathbuf::capacity), fp, file, &line,
                                &cut);
            ++line;
            if (n > 0 && !cut) addToTovStackDir(textNew(buffer.c_str()), stack);
        }
    } else {
        if (!quiet) print_error("Error parsing stack\n");
        parsed = false;
        stack->lastadded = stack->current = -1;
    }
    if (std::ferror(fp)) tov_read_error(file);
    tov_fclose(fp, file, "r");
    normalise(stack);
    stack->read_current = stack->current;
    stack->added.clear();
    return parsed;
}

// Other runs may have written the file since this run read it: the stack
// becomes the file's content of now with this run's own change done again on
// it (the directory it added, or the entry it moved to).
void replayOnFile(TovStack* stack, const char* file) {
    TovStack now;
    now.maxsize = stack->maxsize;
    struct stat st;
    // A file only just created for its lock is an empty stack.
    if (::stat(file, &st) != 0 || st.st_size == 0 || !readStack(&now, file, /*quiet=*/1))
        now.lastadded = now.current = -1;
    if (!stack->added.empty()) {
        for (const std::string& dir : stack->added) stack_add(&now, dir.c_str());
    } else if (stack->current != stack->read_current) {
        const char* chosen =
            elementAtTovStackDir(static_cast<unsigned long>(stack->current), stack);
        const char* same = elementAtTovStackDir(static_cast<unsigned long>(stack->current), &now);
        if (chosen && same && std::strcmp(chosen, same) == 0) {
            now.current = stack->current;
        } else if (chosen) {
            for (int i = 0; i < stackSize(&now); ++i) {
                const char* e = elementAtTovStackDir(static_cast<unsigned long>(i), &now);
                if (e && std::strcmp(e, chosen) == 0) {
                    now.current = i;
                    break;
                }
            }
        }
    }
    stack->dir = std::move(now.dir);
    stack->lastadded = now.lastadded;
    stack->current = now.current;
    stack->read_current = now.current;
    stack->added.clear();
}

} // namespace

int stack_read(TovStack* stack, const char* file) {
    readStack(stack, file, /*quiet=*/0);
    return 0;
}

int stack_add(TovStack* stack, const char* dir) {
    if (!stack || !dir) return 0;
    // The file holds one entry per line: a name with a line end in it would
    // come back as other entries.
    if (std::strpbrk(dir, "\r\n")) return 0;
    int size = stackSize(stack);
    int next = stack->lastadded + 1;
    if (next == stack->maxsize) next = 0;
    if (next < 0 || next > size) next = size < stack->maxsize || stack->maxsize <= 0 ? size : 0;
    stack->lastadded = next;
    stack->current = next;
    putElementAtTovStackDir(textNew(dir), static_cast<unsigned long>(next), stack);
    stack->added.emplace_back(dir);
    return 0;
}

const char* stack_push(TovStack* stack, int n) {
    if (!movable(stack)) return nullptr;
    return moveCurrent(stack, -(n % stackSize(stack)));
}

const char* stack_pop(TovStack* stack, int n) {
    if (!movable(stack)) return nullptr;
    return moveCurrent(stack, n % stackSize(stack));
}

int stack_print(TovStack* stack, int use_numbers, int use_stdout) {
    if (use_stdout == 0) {
        int r = display_list_curses(nullptr, stack, 0, use_numbers);
        if (r != -2) return r;
    }
    return display_list_stdout(nullptr, stack, 0, use_stdout);
}

int stack_write(TovStack* stack, const char* file) {
    if (!stack || !file || stack->maxsize <= 0) return 0;
    create_dir_for_file(file);
    if (isSpecialFile(file)) {
        std::FILE* fp = openSpecialForWriting(file);
        if (!fp) return 0;
        writeEntries(fp, stack);
        tov_fclose(fp, file, "w");
        return 0;
    }
    FileUpdate update(file, /*create=*/true, /*quiet=*/0);
    if (!update.exists()) return 0;
    replayOnFile(stack, file);
    std::FILE* out = update.begin();
    if (!out) return 0;
    writeEntries(out, stack);
    update.commit();
    return 0;
}
