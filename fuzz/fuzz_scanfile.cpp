// The candidate scan scanfile over arbitrary tree-data contents, patterns,
// ban and filter lists.
//
// Input: a flag byte (bit 0 ignore case, 1 relative, 2 wild matches only,
// 3 ignore diacritics, 4 use the ban list), the pattern, NUL, the ban lines,
// NUL, the filter lines, NUL, the tree-data file's contents.
#include "common/nameset.h"
#include "matching/scan.h"
#include "support.h"

#include <clocale>
#include <cstring>
#include <string>

namespace {

namesetPtr listOf(const std::string& lines) {
    namesetPtr set = namesetNew();
    for (const auto& l : fuzz::splitLines(lines))
        if (!l.empty()) addToNamesetArray(textNew(l.substr(0, TOV_MAXPATH - 1).c_str()), set.get());
    return set;
}

void checkList(const nameset* list, const nameset* banned, const nameset* filter) {
    unsigned long n = getSizeOfNamesetArray(list);
    for (unsigned long i = 0; i < n; ++i) {
        const char* e = elementAtNamesetArray(i, list);
        FUZZ_CHECK(e != nullptr);
        FUZZ_CHECK(std::strlen(e) <= TOV_MAXPATH - 1);
        if (banned) FUZZ_CHECK(pathInNameset(e, banned) == -1);
        FUZZ_CHECK(check_filter(e, filter) == 0);
        for (unsigned long j = 0; j < i; ++j)
            FUZZ_CHECK(std::strcmp(e, elementAtNamesetArray(j, list)) != 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    unsigned flags = in.byte();
    int ignore_case = flags & 1;
    int relative = (flags >> 1) & 1;
    int wild_only = (flags >> 2) & 1;
    int ignore_diacritics = (flags >> 3) & 1;
    bool use_ban = (flags >> 4) & 1;
    std::string pattern = in.field().substr(0, TOV_MAXPATH - 1);
    namesetPtr banned = listOf(in.field());
    namesetPtr filter = listOf(in.field());
    std::string path = fuzz::scratchFile("treedata.tov", in.rest());

    namesetPtr perfect = namesetNew();
    namesetPtr wild = namesetNew();
    nameset* ban = use_ban ? banned.get() : nullptr;
    scanfile(pattern.c_str(), path.c_str(), ignore_case, perfect.get(), wild.get(), ban,
             filter.get(), relative, wild_only, ignore_diacritics);
    checkList(perfect.get(), ban, filter.get());
    checkList(wild.get(), ban, filter.get());
    if (wild_only) FUZZ_CHECK(isEmptyNamesetArray(perfect.get()));
    // A relative file's candidates stay below its directory.
    if (relative) {
        std::size_t prefix = path.rfind('/') + 1;
        for (const nameset* list : {perfect.get(), wild.get()}) {
            for (unsigned long i = 0; i < getSizeOfNamesetArray(list); ++i) {
                std::string e = elementAtNamesetArray(i, list);
                FUZZ_CHECK(e.compare(0, prefix, path, 0, prefix) == 0);
                FUZZ_CHECK(relativeLineStaysBelow(e.c_str() + prefix, e.size() - prefix));
            }
        }
    }

    // The same file once more adds nothing: every find is already there.
    unsigned long np = getSizeOfNamesetArray(perfect.get());
    unsigned long nw = getSizeOfNamesetArray(wild.get());
    scanfile(pattern.c_str(), path.c_str(), ignore_case, perfect.get(), wild.get(), ban,
             filter.get(), relative, wild_only, ignore_diacritics);
    FUZZ_CHECK(getSizeOfNamesetArray(perfect.get()) == np);
    FUZZ_CHECK(getSizeOfNamesetArray(wild.get()) == nw);

    freeNameset(perfect, 1);
    freeNameset(wild, 1);
    freeNameset(banned, 1);
    freeNameset(filter, 1);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}
