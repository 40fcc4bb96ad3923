// Tree-data file maintenance over arbitrary contents: read_treefile, the
// removal of a directory with everything below it (rmDirFromList, and
// cleanTreeFile once the directory is gone) and writeList, which must write back exactly what was
// read.
//
// Input: the directory to remove, NUL, the tree-data file's contents.
#include "common/nameset.h"
#include "common/wfixpath.h"
#include "support.h"
#include "treedata/treefile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> entries(const nameset* list) {
    std::vector<std::string> out;
    for (unsigned long i = 0; i < getSizeOfNamesetArray(list); ++i) {
        const char* e = elementAtNamesetArray(i, list);
        FUZZ_CHECK(e != nullptr);
        out.emplace_back(e);
    }
    return out;
}

// entry names dir or lies below it, byte for byte.
bool covered(const std::string& entry, const std::string& dir) {
    if (entry.size() < dir.size() || entry.compare(0, dir.size(), dir) != 0)
        return false;
    return entry.size() == dir.size() || entry[dir.size()] == '/';
}

bool startsWithMark(const std::string& s) {
    return s.rfind("\xff\xfe", 0) == 0 || s.rfind("\xfe\xff", 0) == 0 ||
           s.rfind("\xef\xbb\xbf", 0) == 0;
}

std::vector<std::string> readBack(const std::string& path) {
    namesetPtr list = namesetNew();
    FUZZ_CHECK(read_treefile(path.c_str(), list.get(), 0) >= 0);
    std::vector<std::string> out = entries(list.get());
    freeNameset(list, 1);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    std::string dir = in.field().substr(0, TOV_MAXPATH - 1);
    std::string path = fuzz::scratchFile("treedata.tov", in.rest());
    std::string out = fuzz::scratchDir() + "/written.tov";

    namesetPtr list = namesetNew();
    int bom = read_treefile(path.c_str(), list.get(), 0);
    FUZZ_CHECK(bom >= 0 && bom <= 3);
    std::vector<std::string> before = entries(list.get());
    for (const auto& e : before) {
        FUZZ_CHECK(!e.empty() && e.size() <= TOV_MAXPATH - 1);
        pathbuf again(e);
        tov_fixstored(again);
        FUZZ_CHECK(again.view() == e);
    }

    // What is written is read back unchanged (except for a first line that
    // itself begins like a byte-order mark: reading the file again takes
    // those bytes for one).
    writeList(out.c_str(), list.get());
    if (before.empty() || !startsWithMark(before.front())) FUZZ_CHECK(readBack(out) == before);

    pathbuf fixed(dir);
    tov_fixstored(fixed);
    rmDirFromList(dir.c_str(), list.get());
    std::vector<std::string> after = entries(list.get());
    std::vector<std::string> expect;
    for (const auto& e : before)
        if (!covered(e, std::string(fixed.view()))) expect.push_back(e);
    FUZZ_CHECK(after == expect);

    // The same on the file, which keeps its lines while the directory still
    // exists.
    cleanTreeFile(out.c_str(), dir.c_str());
    if ((before.empty() || !startsWithMark(before.front())) &&
        (after.empty() || !startsWithMark(after.front())))
        FUZZ_CHECK(readBack(out) == (pathIsGone(dir.c_str()) ? after : before));

    freeNameset(list, 1);
    return 0;
}
