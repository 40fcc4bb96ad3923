// The line reader with mark detection: tov_fopen_bom followed by tov_getline
// over arbitrary file contents and buffer sizes, checked against the file
// itself and against the block reader TreeFileReader, which must give the
// same lines.
//
// Input: a byte choosing the line size, then the file's contents.
#include "common/Text.h"
#include "matching/fileio.h"
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Lines {
    int bom = -1;
    std::vector<std::string> lines;
    bool opened = false;
};

// Drops the empty lines at the end: the readers' callers skip empty lines,
// and a loop over tov_getline sees one more at the end of a file ending in LF.
void dropFinalEmpty(std::vector<std::string>& v) {
    while (!v.empty() && v.back().empty()) v.pop_back();
}

Lines readWithGetline(const std::string& path, int size) {
    Lines r;
    std::FILE* f = tov_fopen_bom(path.c_str(), "rb", 0, &r.bom);
    if (!f) return r;
    r.opened = true;
    std::vector<char> buf(static_cast<std::size_t>(size));
    int line_number = 1;
    while (!std::feof(f) && !std::ferror(f)) {
        int n = tov_getline(buf.data(), size, f, path.c_str(), &line_number);
        ++line_number;
        FUZZ_CHECK(n >= 0 && n <= size - 1);
        FUZZ_CHECK(buf[static_cast<std::size_t>(n)] == '\0');
        r.lines.emplace_back(buf.data(), static_cast<std::size_t>(n));
    }
    FUZZ_CHECK(tov_fclose(f, path.c_str(), "r") == 0);
    dropFinalEmpty(r.lines);
    return r;
}

Lines readWithBlockReader(const std::string& path) {
    Lines r;
    TreeFileReader reader;
    if (!reader.open(path.c_str(), 0, &r.bom)) return r;
    r.opened = true;
    char* line = nullptr;
    for (int n; (n = reader.next(&line)) >= 0;) {
        FUZZ_CHECK(n <= static_cast<int>(TOV_MAXPATH) - 1);
        r.lines.emplace_back(line, static_cast<std::size_t>(n));
    }
    FUZZ_CHECK(!reader.error());
    FUZZ_CHECK(reader.close() == 0);
    dropFinalEmpty(r.lines);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    unsigned choice = in.byte();
    // Mostly tiny lines, so that short inputs reach the too-long path; the
    // tool's own size half of the time.
    int linesize =
        (choice & 0x80) ? static_cast<int>(TOV_MAXPATH) : 1 + static_cast<int>(choice % 16);
    std::string content = in.rest();
    std::string path = fuzz::scratchFile("lines.tov", content);

    Lines got = readWithGetline(path, linesize);
    FUZZ_CHECK(got.opened);

    // What the file says: the mark goes, CRs go, LF separates.
    std::size_t skip = 0;
    int bom = BOM_NONE;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(content[i]); };
    if (content.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        bom = BOM_UTF16LE;
        skip = 2;
    } else if (content.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        bom = BOM_UTF16BE;
        skip = 2;
    } else if (content.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        bom = BOM_UTF8;
        skip = 3;
    }
    FUZZ_CHECK(got.bom == bom);
    std::string body;
    for (std::size_t i = skip; i < content.size(); ++i)
        if (content[i] != '\r') body += content[i];
    std::vector<std::string> expect = fuzz::splitLines(body);
    for (auto& l : expect) l.resize(std::min(l.size(), static_cast<std::size_t>(linesize - 1)));
    dropFinalEmpty(expect);
    FUZZ_CHECK(got.lines == expect);

    if (linesize == static_cast<int>(TOV_MAXPATH)) {
        Lines block = readWithBlockReader(path);
        FUZZ_CHECK(block.opened);
        FUZZ_CHECK(block.bom == got.bom);
        FUZZ_CHECK(block.lines == got.lines);
    }
    return 0;
}
