// The sort and the plain dump on big lists: the order must be that of a
// byte-wise comparison of whole texts whatever the texts share, and the dump
// the same bytes as one "%s\n" per entry.
#include "display/display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Entries go in through c_str(), so a text with a zero byte would be cut there; the generators
// below never produce one.
namesetPtr makeList(const Texts& items) {
    namesetPtr list = namesetNew();
    for (const auto& i : items) addToNamesetArray(textNew(i.c_str()), list.get());
    return list;
}

// A null slot is reported as "<null>", since a std::string cannot be built from a null pointer.
Texts contents(const nameset* list) {
    Texts out;
    for (unsigned long i = 0; i < getSizeOfNamesetArray(list); ++i) {
        const char* e = elementAtNamesetArray(i, list);
        out.emplace_back(e ? e : "<null>");
    }
    return out;
}

// The reference order: strcmp, which compares unsigned bytes.
Texts byteOrder(Texts t) {
    std::sort(t.begin(), t.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    return t;
}

// The length is drawn from 0 to maxLen inclusive, so empty texts occur. The alphabet must not be
// empty, or size() - 1 would wrap around.
std::string randomText(std::mt19937& rng, const std::string& alphabet, std::size_t maxLen) {
    std::size_t n = std::uniform_int_distribution<std::size_t>(0, maxLen)(rng);
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    return s;
}

struct BulkCase {
    const char* name;
    std::function<Texts(std::mt19937&)> make;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// the raw bytes of the struct.
void PrintTo(const BulkCase& c, std::ostream* os) {
    *os << c.name;
}

class BulkSort : public ::testing::TestWithParam<BulkCase> {};

TEST_P(BulkSort, SameOrderAsWholeTextComparison) {
    // The fixed seed makes a failing list come up again on the next run.
    std::mt19937 rng(20261222);
    Texts in = GetParam().make(rng);
    namesetPtr list = makeList(in);
    sort_list(list.get());
    EXPECT_EQ(contents(list.get()), byteOrder(in));

    // A range leaves the slots around it alone.
    namesetPtr part = makeList(in);
    // Both bounds are inclusive, hence the last + 1 below. The 212 prefix chains give first = 53
    // and last = 159, so slots 53 to 159 are sorted and 53 slots on either side must keep their
    // input order. Below four entries, last would equal the size and point past the end.
    std::size_t first = in.size() / 4, last = in.size() - in.size() / 4;
    ssort(part.get(), static_cast<int>(first), static_cast<int>(last));
    Texts expected(in.begin(), in.begin() + first);
    Texts middle = byteOrder(Texts(in.begin() + first, in.begin() + last + 1));
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.insert(expected.end(), in.begin() + last + 1, in.end());
    EXPECT_EQ(contents(part.get()), expected);
}

// Texts that agree on long prefixes, end at and around every 8-byte boundary
// and differ in the last byte only.
Texts sharedPrefixes(std::mt19937& rng) {
    Texts t;
    const std::string roots[] = {"/home/user/projects/", "/home/user/projects", "/home/user/proj",
                                 "/usr/share/doc/"};
    // The second root plus a suffix "/a" equals the first root plus "a", so equal texts also arise
    // from different roots.
    for (int i = 0; i < 6000; ++i) t.push_back(roots[i % 4] + randomText(rng, "ab/", 20));
    return t;
}

Texts highAndLowBytes(std::mt19937& rng) {
    // Byte 0 is left out because it would end the C string.
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    Texts t;
    for (int i = 0; i < 5000; ++i) t.push_back(randomText(rng, all, 30));
    // Where char is signed, bytes from 0x80 up are negative, and a signed comparison would wrongly
    // put them before 0x01.
    for (int i = 0; i < 500; ++i)
        t.push_back("/\xff\x80" + randomText(rng, "\x01\x7f\x80\xff", 12));
    return t;
}

Texts manyDuplicates(std::mt19937& rng) {
    Texts distinct;
    for (int i = 0; i < 40; ++i) distinct.push_back("/srv/data/" + randomText(rng, "xyZ", 14));
    Texts t;
    for (int i = 0; i < 6000; ++i) t.push_back(distinct[rng() % distinct.size()]);
    return t;
}

Texts prefixChains(std::mt19937& rng) {
    Texts t;
    // The lengths 0 to 70 cross each multiple of 8 up to 64. For the same n, the plain run comes
    // first, then the one ending in 0x01, then the longer runs of 'a', and the one ending in 'b'
    // after all of those.
    for (std::size_t n = 0; n <= 70; ++n) t.push_back(std::string(n, 'a'));
    for (std::size_t n = 0; n <= 70; ++n) t.push_back(std::string(n, 'a') + 'b');
    for (std::size_t n = 1; n <= 70; ++n) t.push_back(std::string(n, 'a') + '\x01');
    std::shuffle(t.begin(), t.end(), rng);
    return t;
}

Texts allEqual(std::mt19937&) {
    return Texts(5000, std::string(100, 'q') + "/same");
}

Texts alreadySorted(std::mt19937& rng) {
    return byteOrder(sharedPrefixes(rng));
}

Texts reversed(std::mt19937& rng) {
    Texts t = alreadySorted(rng);
    std::reverse(t.begin(), t.end());
    return t;
}

// Paths as a disk scan lists them: every directory before its children.
Texts scanOrder(std::mt19937& rng) {
    Texts t;
    // The lambda calls itself by name, which needs the std::function and the capture by reference.
    // Each directory gets 0 to 4 children, and at depth 0 the recursion stops after adding the
    // directory itself.
    std::function<void(const std::string&, int)> walk = [&](const std::string& dir, int depth) {
        t.push_back(dir);
        if (depth == 0) return;
        int children = static_cast<int>(rng() % 5);
        for (int i = 0; i < children; ++i)
            walk(dir + "/" + randomText(rng, "srcinludeTS-._", 9), depth - 1);
    };
    for (int i = 0; i < 30; ++i) walk("/home/u" + std::to_string(i), 6);
    return t;
}

INSTANTIATE_TEST_SUITE_P(Families, BulkSort,
                         ::testing::Values(BulkCase{"SharedPrefixes", sharedPrefixes},
                                           BulkCase{"HighAndLowBytes", highAndLowBytes},
                                           BulkCase{"ManyDuplicates", manyDuplicates},
                                           BulkCase{"PrefixChains", prefixChains},
                                           BulkCase{"AllEqual", allEqual},
                                           BulkCase{"AlreadySorted", alreadySorted},
                                           BulkCase{"Reversed", reversed},
                                           BulkCase{"ScanOrder", scanOrder}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BulkSortSlots, NullSlotsComeFirst) {
    namesetPtr list = makeList({"/b", "/a"});
    putElementAtNamesetArray(textNew("/c"), 40, list.get()); // slots 2..39 stay null
    sort_list(list.get());
    Texts out = contents(list.get());
    ASSERT_EQ(out.size(), 41u);
    EXPECT_EQ(std::count(out.begin(), out.begin() + 38, "<null>"), 38);
    EXPECT_EQ(Texts(out.begin() + 38, out.end()), (Texts{"/a", "/b", "/c"}));
}

// What the plain list prints for a list, with standard output captured and
// nothing to read on standard input.
std::string printed(nameset* list, int use_stdout) {
    // freopen closes the old descriptor, so a duplicate is taken first and put back with dup2
    // after the capture.
    int savedIn = ::dup(STDIN_FILENO);
    EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    testing::internal::CaptureStdout();
    display_list_stdout(list, nullptr, 1, use_stdout);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    ::dup2(savedIn, STDIN_FILENO);
    ::close(savedIn);
    // dup2 changes only the descriptor; the end-of-file mark left by reading /dev/null stays on
    // the stream until it is cleared here.
    std::clearerr(stdin);
    return out;
}

TEST(BulkDump, SameBytesAsOneLinePerEntry) {
    std::mt19937 rng(7);
    Texts in;
    for (int i = 0; i < 20000; ++i) in.push_back("/d/" + randomText(rng, "abcdefgh/", 60));
    in.push_back(std::string(100000, 'L')); // longer than any output block
    namesetPtr list = makeList(in);
    putElementAtNamesetArray(nullptr, in.size() + 2, list.get()); // three null slots
    // Null slots sort to the front and each prints as an empty line.
    std::string expected = "\n\n\n";
    for (const auto& s : byteOrder(in)) expected += s + "\n";
    // Mode 3 gives the bare lines with no numbers and no prompt, unlike mode 1 in the next test.
    EXPECT_EQ(printed(list.get(), 3), expected);
}

TEST(BulkDump, NumberedListSameBytesAsPrintf) {
    std::mt19937 rng(8);
    Texts in;
    for (int i = 0; i < 12000; ++i) in.push_back("/n/" + randomText(rng, "xyz", 30));
    namesetPtr list = makeList(in);
    std::string expected;
    unsigned long n = 0;
    for (const auto& s : byteOrder(in)) {
        // The longest line has 5 digits, 2 blanks, 33 characters of text and a line feed, 41 in
        // all, so snprintf never cuts it.
        char line[128];
        std::snprintf(line, sizeof line, "%lu  %s\n", ++n, s.c_str());
        expected += line;
    }
    // The count is that of the loop above. The prompt ends the output, as standard input gives end
    // of file at once.
    expected += "\nPerfect match for 12000 directories.\nPlease choose one (<Enter> to abort): ";
    EXPECT_EQ(printed(list.get(), 1), expected);
}

} // namespace
