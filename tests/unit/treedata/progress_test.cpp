/*
 * Checks the one-line scan progress display: first the text that formatLine builds for a given
 * width, then how a ScanProgress object draws, throttles and erases it. Reports write to a pipe
 * that the test drains, so the exact bytes can be compared, and most steps get an explicit time so
 * that no test has to sleep. The free functions scanProgressStep and scanProgressClear act on one
 * process-wide active report, so a report must be destroyed before another can take that role.
 */
#include "treedata/progress.h"

#include <clocale>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A pipe whose read end collects what a report wrote.
class Pipe {
  public:
    Pipe() {
        EXPECT_EQ(::pipe(fds_), 0);
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    int writeEnd() const { return fds_[1]; }
    // Empties the pipe, so successive calls see separate output. The write end stays open in this
    // process, so a blocking read on an empty pipe would hang; the non-blocking one fails instead
    // and ends the loop.
    std::string drain() const {
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
        return s;
    }

  private:
    int fds_[2] = {-1, -1};
};

int count(const std::string& s, char c) {
    int n = 0;
    for (char x : s) n += x == c;
    return n;
}

// The name becomes part of the test name, so it may hold no blanks or punctuation.
struct LineCase {
    const char* name;
    unsigned long count;
    const char* dir;
    int columns;
    const char* expected;
};

class FormatLine : public ::testing::TestWithParam<LineCase> {
  protected:
    // Decoding multibyte characters and measuring their width depend on the locale, which is
    // process-wide; hence the reset to "C" after the test.
    void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(FormatLine, FitsTheTerminal) {
    const LineCase& c = GetParam();
    EXPECT_EQ(ScanProgress::formatLine(c.count, c.dir, c.columns), c.expected);
}

// One column stays unused, so width 11 leaves the 10 characters "Tov: 7 dir" and width 31 leaves
// 30, of which the head takes 28 and two dots the rest. In WideCharactersCount 6 columns remain
// for a path 7 wide: three go to dots, "/x" takes two, and the wide character before it no longer
// fits in the last one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatLine,
    ::testing::Values(
        LineCase{"Fits", 12, "/home/me/src", 80, "Tov: 12 directories, reading /home/me/src"},
        // 40 columns: 39 usable, 28 taken by the head, 11 left for the path.
        LineCase{"LongPathKeepsItsEnd", 7, "/home/me/projects/tov/src", 40,
                 "Tov: 7 directories, reading .../tov/src"},
        LineCase{"NoRoomForThePath", 7, "/home/me", 29, "Tov: 7 directories, reading "},
        LineCase{"RoomForDotsOnly", 7, "/home/me", 31, "Tov: 7 directories, reading .."},
        LineCase{"HeadCut", 7, "/x", 11, "Tov: 7 dir"}, LineCase{"NoColumns", 7, "/x", 1, ""},
        LineCase{"ControlBytesShowAsQuestionMarks", 1, "/a\033[2J\nb", 80,
                 "Tov: 1 directories, reading /a?[2J?b"},
        LineCase{"InvalidUtf8", 1, "/a\xff", 80, "Tov: 1 directories, reading /a?"},
        // Each of the two CJK characters takes two columns.
        LineCase{"WideCharactersCount", 1, "/\xe6\x97\xa5\xe6\x9c\xac/x", 35,
                 "Tov: 1 directories, reading .../x"},
        LineCase{"WideCharactersFit", 1, "/\xe6\x97\xa5\xe6\x9c\xac", 80,
                 "Tov: 1 directories, reading /\xe6\x97\xa5\xe6\x9c\xac"}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(ScanProgressTest, RedrawsAtMostTenTimesASecondAndErasesAtTheEnd) {
    Pipe pipe;
    auto t0 = ScanProgress::clock::now();
    {
        ScanProgress p(pipe.writeEnd(), 80);
        p.step("/a", t0);          // drawn at once
        p.step("/a/b", t0 + 50ms); // too soon
        p.step("/a/c", t0 + 99ms); // too soon
        // Exactly 100 ms after the last drawing is late enough; the next step, 50 ms after this
        // one, is not.
        p.step("/a/d", t0 + 100ms);
        p.step("/a/e", t0 + 150ms);
        EXPECT_TRUE(p.shown());
        // Steps that were too soon to draw still count, which is why the second line jumps from 1
        // to 4.
        EXPECT_EQ(p.count(), 5u);
        std::string out = pipe.drain();
        EXPECT_EQ(out, "\rTov: 1 directories, reading /a"
                       "\rTov: 4 directories, reading /a/d");
        p.finish();
        std::string erase = pipe.drain();
        // The erased width is that of the line on screen: 28 for the head plus 4 for "/a/d".
        EXPECT_EQ(erase, "\r" + std::string(32, ' ') + "\r");
        p.step("/a/f", t0 + 500ms); // finished: counted, not shown
        EXPECT_EQ(pipe.drain(), "");
        EXPECT_EQ(p.count(), 6u);
    }
    EXPECT_EQ(pipe.drain(), ""); // nothing left to erase
}

TEST(ScanProgressTest, ShorterLineBlanksTheRestOfTheLongerOne) {
    Pipe pipe;
    auto t0 = ScanProgress::clock::now();
    ScanProgress p(pipe.writeEnd(), 80);
    p.step("/abcdef", t0);
    p.step("/a", t0 + 200ms);
    std::string out = pipe.drain();
    // The first line is 35 columns wide and the second 30, so five blanks cover the leftover
    // "bcdef".
    EXPECT_EQ(out, "\rTov: 1 directories, reading /abcdef"
                   "\rTov: 2 directories, reading /a     ");
    p.finish();
    EXPECT_EQ(count(pipe.drain(), ' '), 30); // only the last line's width is erased
}

TEST(ScanProgressTest, ClearErasesAndTheNextStepRedrawsAtOnce) {
    Pipe pipe;
    auto t0 = ScanProgress::clock::now();
    ScanProgress p(pipe.writeEnd(), 80);
    p.step("/a", t0);
    pipe.drain();
    scanProgressClear(); // the active report is p
    EXPECT_FALSE(p.shown());
    EXPECT_EQ(pipe.drain(), "\r" + std::string(30, ' ') + "\r");
    // This call takes no time argument, so barely any time has passed since t0; it draws because
    // clearing also lifts the wait.
    scanProgressStep("/b"); // at once, although not 100 ms later
    EXPECT_EQ(pipe.drain().substr(0, 30), "\rTov: 2 directories, reading /");
}

TEST(ScanProgressTest, StaysSilentWhenStandardErrorIsNoTerminal) {
    Pipe pipe;
    // Keeps the real standard error so that it can be put back after the block; otherwise later
    // messages would go into the pipe.
    int saved = ::dup(STDERR_FILENO);
    ::dup2(pipe.writeEnd(), STDERR_FILENO);
    {
        ScanProgress p;
        scanProgressStep("/a");
        p.step("/b");
        EXPECT_FALSE(p.shown());
        EXPECT_EQ(p.count(), 1u); // scanProgressStep had no active report
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(pipe.drain(), "");
}

TEST(ScanProgressTest, OnlyTheFirstLiveReportIsActive) {
    Pipe a, b;
    ScanProgress first(a.writeEnd(), 80);
    {
        ScanProgress second(b.writeEnd(), 80);
        scanProgressStep("/x");
        EXPECT_EQ(first.count(), 1u);
        EXPECT_EQ(second.count(), 0u);
    }
    scanProgressStep("/y");
    // The end of the second report must not unregister the first, which still receives steps.
    EXPECT_EQ(first.count(), 2u);
    EXPECT_EQ(b.drain(), "");
}

} // namespace
