// Path normalisation tov_fixpath on arbitrary paths and buffer sizes.
//
// Input: two bytes giving the buffer size (1 to 1024), then the path.
#include "common/wfixpath.h"

#include "support.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Runs tov_fixpath on s in a heap buffer of exactly size bytes, so that the
// sanitizer sees every byte written past it.
std::string fixed(const std::string& s, std::size_t size) {
    auto buf = std::make_unique<char[]>(size);
    std::size_t n = std::min(s.size(), size - 1);
    std::memcpy(buf.get(), s.data(), n);
    buf[n] = '\0';
    tov_fixpath(buf.get(), size);
    std::size_t len = strnlen(buf.get(), size);
    FUZZ_CHECK(len < size);
    return std::string(buf.get(), len);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    unsigned hi = in.byte();
    unsigned lo = in.byte();
    std::size_t bufsize = 1 + ((hi << 8 | lo) % TOV_MAXPATH);
    std::string path = in.rest();
    path = path.c_str();

    tov_fixpath(nullptr, bufsize);
    char untouched[] = "a\\b";
    tov_fixpath(untouched, 0);
    FUZZ_CHECK(std::strcmp(untouched, "a\\b") == 0);

    std::string out = fixed(path, bufsize);
    FUZZ_CHECK(out.find('\\') == std::string::npos);
    if (bufsize > 1) FUZZ_CHECK(out.find("//") == std::string::npos);
    // Nothing was cut: the form is stable and the path's own rules hold.
    if (path.size() + 2 < bufsize) {
        FUZZ_CHECK(!out.empty());
        FUZZ_CHECK(fixed(out, bufsize) == out);
        FUZZ_CHECK(fixed(out, TOV_MAXPATH) == out);
        if (out.size() > 1 && out.back() == '/') FUZZ_CHECK(out.size() == 3 && out[1] == ':');
    }
    // The pathbuf form is the same rewrite on a TOV_MAXPATH buffer.
    pathbuf pb(path);
    tov_fixpath(pb);
    FUZZ_CHECK(pb.view() == fixed(path, TOV_MAXPATH));
    // The stored form keeps every backslash and is stable too.
    pathbuf st(path);
    tov_fixstored(st);
    if (path.size() + 2 < TOV_MAXPATH) {
        FUZZ_CHECK(std::count(st.view().begin(), st.view().end(), '\\') ==
                   std::count(path.begin(), path.end(), '\\'));
        pathbuf again(st.view());
        tov_fixstored(again);
        FUZZ_CHECK(again.view() == st.view());
    }
    return 0;
}
