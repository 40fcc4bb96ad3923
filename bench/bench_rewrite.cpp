// Rewrites one data file as the tool rewrites its files (lock, read the
// whole file through the locked descriptor, write the same bytes to a
// temporary file beside it, rename it over the file), RUNS times, a
// millisecond apart as runs of the tool would be, and prints the mean time
// of one rewrite in milliseconds: the part of a recorded visit that is the
// kernel's, whatever the tool computes.
//
// Usage: bench_rewrite FILE RUNS
#include "treedata/replace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_rewrite FILE RUNS\n");
        return 2;
    }
    const char* file = argv[1];
    int runs = std::atoi(argv[2]);
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        double start = nowMs();
        {
            // The lock, and with it the old file, goes at the end of the
            // block, as at the end of a run.
            FileUpdate update(file, /*create=*/false, /*quiet=*/0);
            struct stat st;
            if (!update.exists() || ::fstat(update.fd(), &st) != 0) return 1;
            std::vector<char> bytes(static_cast<std::size_t>(st.st_size));
            if (::pread(update.fd(), bytes.data(), bytes.size(), 0) != st.st_size) return 1;
            std::FILE* out = update.begin();
            if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return 1;
            if (update.commit() != 0) return 1;
        }
        total += nowMs() - start;
        ::usleep(1000);
    }
    std::printf("%.3f\n", total / runs);
    return 0;
}
