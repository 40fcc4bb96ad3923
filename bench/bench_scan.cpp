// Runs the candidate scan over one tree-data file, as a search does, and
// prints how many perfect and wild matches it collected.
//
// Usage: bench_scan PATTERN TREEFILE [-i] [-I] [-w] [-r]
//
// What is measured is the scan itself: the lists are left to the end of the
// process unless -r asks to release them as the tool does at its end.
#include "matching/scan.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_scan PATTERN TREEFILE [-i] [-I] [-w] [-r]\n");
        return 2;
    }
    std::setlocale(LC_ALL, "");
    int ignore_case = 0, ignore_diacritics = 0, wild_only = 0, release = 0;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-i")) ignore_case = 1;
        if (!std::strcmp(argv[i], "-I")) ignore_diacritics = 1;
        if (!std::strcmp(argv[i], "-w")) wild_only = 1;
        if (!std::strcmp(argv[i], "-r")) release = 1;
    }
    namesetPtr perfect = namesetNew(), wild = namesetNew(), filter = namesetNew();
    scanfile(argv[1], argv[2], ignore_case, perfect.get(), wild.get(), nullptr, filter.get(),
             /*relative=*/0, wild_only, ignore_diacritics);
    std::printf("%lu perfect, %lu wild\n", getSizeOfNamesetArray(perfect.get()),
                getSizeOfNamesetArray(wild.get()));
    std::fflush(stdout);
    if (!release) std::_Exit(0);
    return 0;
}
