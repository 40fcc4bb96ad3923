// How a name is shown: visibleName, its display columns and the slices that
// scrolling cuts, on arbitrary bytes under both kinds of locale.
//
// Input: a flag byte (bit 0: UTF-8 locale), two bytes giving the columns to
// skip and to keep, then the name.
#include "common/visible.h"

#include "support.h"

#include <string>

namespace {

// Shown text holds nothing a terminal acts on: no C0 control, no DEL.
bool printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const bool utf8 = in.byte() & 1;
    const int skip = static_cast<int>(in.byte() % 64);
    const int cols = static_cast<int>(in.byte() % 64);
    const std::string name = in.rest();

    const std::string shown = visibleName(name, utf8);
    FUZZ_CHECK(printable(shown));
    const int width = shownColumns(shown);
    FUZZ_CHECK(width == nameColumns(name, utf8));
    FUZZ_CHECK(width >= 0);
    // Outside UTF-8 every shown byte is ASCII.
    if (!utf8)
        for (unsigned char c : shown) FUZZ_CHECK(c < 0x80);
    // Different names never look alike.
    if (!name.empty()) {
        const std::string other = name.substr(1);
        FUZZ_CHECK(visibleName(other, utf8) != shown);
    }

    // A slice is made of whole units: it fits, and laid end to end with the
    // rest it adds up to the whole width.
    const std::string part = shownSlice(shown, skip, cols);
    const int partWidth = shownColumns(part);
    FUZZ_CHECK(partWidth <= cols);
    FUZZ_CHECK(printable(part));
    const std::string head = shownSlice(shown, 0, skip);
    FUZZ_CHECK(shownColumns(head) <= skip);
    const std::string all = shownSlice(shown, 0, width);
    FUZZ_CHECK(all == shown);
    return 0;
}
