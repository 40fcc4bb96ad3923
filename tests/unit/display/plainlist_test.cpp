// The plain list on standard output, the sort and the answer reader.
#include "display/display.h"
#include "stack/TovStack.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Appends in the order given, so a test decides how unsorted the list starts out.
namesetPtr makeList(const std::vector<std::string>& items) {
    namesetPtr list = namesetNew();
    for (const auto& i : items) addToNamesetArray(textNew(i.c_str()), list.get());
    return list;
}

// Works only for lists without null slots, since a std::string cannot be built from a null
// pointer.
std::vector<std::string> contents(const nameset* list) {
    std::vector<std::string> out;
    for (unsigned long i = 0; i < getSizeOfNamesetArray(list); ++i)
        out.emplace_back(elementAtNamesetArray(i, list));
    return out;
}

struct SortCase {
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> out;
};

class Sort : public ::testing::TestWithParam<SortCase> {};

TEST_P(Sort, ByteWiseAscending) {
    namesetPtr list = makeList(GetParam().in);
    sort_list(list.get());
    EXPECT_EQ(contents(list.get()), GetParam().out);
}

// The order is by byte value, not by language rules. 'Z' (0x5a) sorts before 'a' (0x61), and
// "/a/b/c" comes before "/a/bc" because '/' (0x2f) is below 'c'. Bytes are compared as unsigned:
// 0xc3 comes after 'z', where a signed comparison would put it first.
INSTANTIATE_TEST_SUITE_P(
    Table, Sort,
    ::testing::Values(SortCase{"Simple", {"/b", "/a", "/c"}, {"/a", "/b", "/c"}},
                      SortCase{"UpperCaseFirst", {"/alpha", "/Zeta"}, {"/Zeta", "/alpha"}},
                      SortCase{
                          "PrefixFirst", {"/a/bc", "/a/b/c", "/a/b"}, {"/a/b", "/a/b/c", "/a/bc"}},
                      SortCase{"HighBytesAfterAscii",
                               {"/\xc3\xa9t\xc3\xa9", "/zoo", "/abc"},
                               {"/abc", "/zoo", "/\xc3\xa9t\xc3\xa9"}},
                      SortCase{"Duplicates", {"/b", "/a", "/b", "/a"}, {"/a", "/a", "/b", "/b"}},
                      SortCase{"One", {"/x"}, {"/x"}}, SortCase{"Empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sort, RangeOnlyAndOutOfRange) {
    namesetPtr list = makeList({"/d", "/c", "/b", "/a"});
    // Both ends of the range are included: only slots 1 and 2 are sorted, and "/d" and "/a" stay
    // where they are.
    ssort(list.get(), 1, 2);
    EXPECT_EQ(contents(list.get()), (std::vector<std::string>{"/d", "/b", "/c", "/a"}));
    // A range of one entry and a range whose end lies before its start change nothing.
    ssort(list.get(), 3, 3);
    ssort(list.get(), 3, 1);
    ssort(list.get(), 2, 99); // clipped to the list
    EXPECT_EQ(contents(list.get()), (std::vector<std::string>{"/d", "/b", "/a", "/c"}));
    ssort(nullptr, 0, 5);
    sort_list(nullptr);
}

// Runs f with `input` on standard input and gives what it printed.
class PlainList : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must be a writable array, because mkstemp replaces the X characters in place.
        char name[] = "/tmp/tov_plainlist_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        file_ = name;
        // Keeps the real standard input, since withInput() reopens stdin on the temporary file and
        // TearDown() has to put the descriptor back.
        savedIn_ = ::dup(STDIN_FILENO);
    }
    void TearDown() override {
        ::dup2(savedIn_, STDIN_FILENO);
        ::close(savedIn_);
        // Reading to the end of the file leaves the end-of-file flag set on stdin, and that flag
        // would outlive the restored descriptor.
        std::clearerr(stdin);
        std::remove(file_.c_str());
    }
    // The input is written and closed before stdin is reopened on it, so f can read all of it.
    // Reopening also drops whatever an earlier call left unread. stdin stays on this file after
    // the return, which lets a test look at the remaining input.
    template <class F> std::string withInput(const std::string& input, F&& f) {
        FILE* w = std::fopen(file_.c_str(), "w");
        std::fputs(input.c_str(), w);
        std::fclose(w);
        EXPECT_NE(std::freopen(file_.c_str(), "r", stdin), nullptr);
        testing::internal::CaptureStdout();
        f();
        // Pushes text still held in the stdio buffer to the captured descriptor before the capture
        // is read.
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    std::string file_;
    int savedIn_ = -1;
};

TEST_F(PlainList, MatchesAreNumberedSortedAndAnswered) {
    namesetPtr list = makeList({"/b", "/a", "/c"});
    int r = 0;
    // The list is sorted before it is numbered, so the answer 2 means "/b" although that was the
    // first entry added.
    std::string out = withInput("2\n", [&] { r = display_list_stdout(list.get(), nullptr, 1, 1); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(out, "1  /a\n2  /b\n3  /c\n\nPerfect match for 3 directories.\n"
                   "Please choose one (<Enter> to abort): ");
    out = withInput("9\n", [&] { r = display_list_stdout(list.get(), nullptr, 0, 1); });
    EXPECT_EQ(r, 9) << "out of range is the caller's business";
    EXPECT_NE(out.find("Wild match for 3 directories.\n"), std::string::npos);
}

TEST_F(PlainList, DumpPrintsPathsOnlyAndReadsNothing) {
    namesetPtr list = makeList({"/b", "/a"});
    // Both dump modes give the same output: sorted paths without numbers, summary or question.
    for (int mode : {2, 3}) {
        int r = 0;
        std::string out =
            withInput("1\n", [&] { r = display_list_stdout(list.get(), nullptr, 1, mode); });
        EXPECT_EQ(r, -1);
        EXPECT_EQ(out, "/a\n/b\n");
        EXPECT_EQ(std::getchar(), '1') << "the answer stays unread";
    }
}

struct AnswerCase {
    const char* name;
    const char* input;
    int value;
};

// PlainList is already a test fixture, so only the parameter interface is added to it; this makes
// withInput() available to the table cases.
class Answer : public PlainList, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, ReadsTheLeadingNumber) {
    // -7 is not an expected value in the table, so a result that was never assigned cannot pass.
    int r = -7;
    withInput(GetParam().input, [&] { r = tov_get_int(); });
    EXPECT_EQ(r, GetParam().value);
}

// Reading stops at the first character that is not part of the number. An empty line, letters and
// the end of input all give 0, so a caller cannot tell them from a typed 0. Values too large for
// an int are held at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Table, Answer,
    ::testing::Values(AnswerCase{"Plain", "12\n", 12}, AnswerCase{"Blanks", "   7\n", 7},
                      AnswerCase{"Sign", "-3\n", -3}, AnswerCase{"Trailing", "4abc\n", 4},
                      AnswerCase{"Empty", "\n", 0}, AnswerCase{"Letters", "abc\n", 0},
                      AnswerCase{"EndOfInput", "", 0}, AnswerCase{"NoLineEnd", "5", 5},
                      AnswerCase{"Huge", "99999999999999\n", 2147483647}),
    [](const auto& info) { return std::string(info.param.name); });

// The rest of the overlong line has to be consumed too, or the second call would read leftover
// digits instead of the 3.
TEST_F(PlainList, AnswerLongerThanTheBufferIsDiscardedWithItsLine) {
    int a = 0, b = 0;
    withInput(std::string(40, '1') + "\n3\n", [&] {
        a = tov_get_int();
        b = tov_get_int();
    });
    EXPECT_EQ(a, 2147483647);
    EXPECT_EQ(b, 3);
}

// Three entries in ten slots, so the ring is not full. The newest and the current slot are set by
// hand to different values, which shows that the marker follows the current one.
TovStackPtr threeOfTen() {
    TovStackPtr st = TovStackNew(10);
    for (const char* d : {"/s0", "/s1", "/s2"}) addToTovStackDir(textNew(d), st.get());
    st->lastadded = 2;
    st->current = 1;
    return st;
}

TEST_F(PlainList, StackInSlotOrderWithMarker) {
    TovStackPtr st = threeOfTen();
    int r = 0;
    std::string out = withInput("3\n", [&] { r = display_list_stdout(nullptr, st.get(), 0, 1); });
    EXPECT_EQ(out, " 1 /s0\n 2 /s1 *\n 3 /s2\n\nPlease choose one (<Enter> to abort): ");
    // The result is a slot index counted from 0, not the number typed, and the same slot becomes
    // the current one.
    EXPECT_EQ(r, 2);
    EXPECT_EQ(st->current, 2);
}

TEST_F(PlainList, FullStackStartsAfterTheNewest) {
    TovStackPtr st = TovStackNew(3);
    for (const char* d : {"/d", "/b", "/c"}) addToTovStackDir(textNew(d), st.get());
    // Slot 0 is the newest of a full ring, so the oldest is slot 1 and the slots are listed as 1,
    // 2, 0. The answer 1 therefore selects slot 1, "/b".
    st->lastadded = 0;
    st->current = 0;
    int r = 0;
    std::string out = withInput("1\n", [&] { r = display_list_stdout(nullptr, st.get(), 0, 1); });
    EXPECT_EQ(out, " 1 /b\n 2 /c\n 3 /d *\n\nPlease choose one (<Enter> to abort): ");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(st->current, 1);
}

TEST_F(PlainList, StackAnswersThatNameNoEntry) {
    // The stack holds three entries, so 0, 4 and -1 name none; an empty line and a letter read as
    // 0 and end the same way. Each answer gets a fresh stack, so a changed current entry cannot
    // carry over.
    for (const char* answer : {"0\n", "4\n", "\n", "-1\n", "x\n"}) {
        TovStackPtr st = threeOfTen();
        int r = 0;
        withInput(answer, [&] { r = display_list_stdout(nullptr, st.get(), 0, 1); });
        EXPECT_EQ(r, -1) << answer;
        EXPECT_EQ(st->current, 1) << answer;
    }
}

TEST_F(PlainList, StackDumpKeepsTheMarker) {
    TovStackPtr st = threeOfTen();
    int r = 0;
    std::string out = withInput("1\n", [&] { r = display_list_stdout(nullptr, st.get(), 0, 3); });
    EXPECT_EQ(out, "/s0\n/s1 *\n/s2\n");
    EXPECT_EQ(r, -1);
}

TEST_F(PlainList, StacksThatCannotBeShownPrintNothing) {
    TovStackPtr empty = TovStackNew(10);
    TovStackPtr none = threeOfTen();
    // A capacity of 0 and a capacity below the number of entries are both refused before anything
    // is printed.
    none->maxsize = 0;
    TovStackPtr over = threeOfTen();
    over->maxsize = 2;
    // The cast gives the null the same type as the other elements, which the braced list needs to
    // deduce one.
    for (TovStack* st : {empty.get(), none.get(), over.get(), static_cast<TovStack*>(nullptr)}) {
        int r = 0;
        std::string out = withInput("1\n", [&] { r = display_list_stdout(nullptr, st, 0, 1); });
        EXPECT_EQ(r, -1);
        EXPECT_EQ(out, "");
    }
}

TEST_F(PlainList, NoTerminalFallsBackToThePlainList) {
    // Standard input is a file here: the full-screen list cannot start.
    namesetPtr list = makeList({"/b", "/a"});
    int r = 0;
    testing::internal::CaptureStderr();
    // The message goes to standard error, so standard output carries just the plain list, and the
    // answer is still read from the input.
    std::string out = withInput("1\n", [&] { r = display_list(list.get(), 1, 0, 0); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tov: error: Error opening terminal, falling back to stdout interface.\n");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(out.substr(0, 12), "1  /a\n2  /b\n");
}

} // namespace
