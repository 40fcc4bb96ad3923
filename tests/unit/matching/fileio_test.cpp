// File helpers: opening rules, byte-order marks, the line reader and the
// block reader that must read exactly like it.
#include "matching/fileio.h"

#include "fixture.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Exercises the file opening helpers, the stdio line reader and the block reader against files
// written byte for byte into a private temporary directory. The parameterised tests send the same
// file through both readers and hold them to one expected list of lines, so a difference between
// the two shows up as a failure of one half. Messages on stderr are compared as whole strings,
// which makes their wording, line numbers and lengths part of what is fixed here. A block reader
// is opened, drained with next() until it turns negative, and then asked for its error or line
// number.
class FileIo : public TempDir {};

TEST_F(FileIo, OpenRefusesWhatIsNotARegularFile) {
    std::string fifo = path("pipe");
    // Nothing ever opens the write end of this pipe. A plain blocking open for reading would wait
    // for a writer, so the test ends only if the helpers refuse the pipe without waiting.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string err = capture_stderr([&] { EXPECT_EQ(tov_fopen(fifo.c_str(), "rb", 0), nullptr); });
    EXPECT_EQ(err, "Tov: error: Unable to read file " + fifo + ": Not a regular file.\n");

    // On Linux a plain fopen of a directory for reading succeeds and only the first read fails, so
    // this refusal has to come from a check of the file type.
    err = capture_stderr([&] { EXPECT_EQ(tov_fopen(dir_.c_str(), "r", 0), nullptr); });
    EXPECT_EQ(err, "Tov: error: Unable to read file " + dir_ + ": Not a regular file.\n");

    std::string missing = path("missing");
    err = capture_stderr([&] { EXPECT_EQ(tov_fopen(missing.c_str(), "r", 0), nullptr); });
    EXPECT_EQ(err, "Tov: error: Unable to read file " + missing + ": No such file or directory\n");

    // With the last argument set to 1 a missing file still gives a null stream, but nothing may be
    // printed.
    err = capture_stderr([&] { EXPECT_EQ(tov_fopen(missing.c_str(), "r", 1), nullptr); });
    EXPECT_EQ(err, "");

    TreeFileReader reader;
    err = capture_stderr([&] { EXPECT_FALSE(reader.open(fifo.c_str(), 0, nullptr)); });
    EXPECT_EQ(err, "Tov: error: Unable to read file " + fifo + ": Not a regular file.\n");
}

TEST_F(FileIo, OpenForWritingReportsFailure) {
    // path() only joins names, while write() also creates parent directories. The parents
    // therefore do not exist and mode "w" cannot create the file.
    std::string target = path("no/such/dir/file");
    std::string err =
        capture_stderr([&] { EXPECT_EQ(tov_fopen(target.c_str(), "w", 0), nullptr); });
    EXPECT_EQ(err, "Tov: error: Unable to write file " + target + ": No such file or directory\n");
    std::FILE* f = tov_fopen(path("new").c_str(), "w", 0);
    ASSERT_NE(f, nullptr);
    // The result counts characters as fprintf does: "x", a space, "1" and the LF make 4.
    EXPECT_EQ(tov_fprintf(f, "%s %d\n", "x", 1), 4);
    EXPECT_EQ(tov_fclose(f, path("new").c_str(), "w"), 0);
}

struct MarkCase {
    const char* name;
    std::string bytes;
    int kind;
    std::vector<std::string> lines; // as the reader gives them
};

class Marks : public TempDir, public ::testing::WithParamInterface<MarkCase> {};

// Drains a stream into a list. The caller owns the line counter: it starts at 1 and goes up after
// each call, so a message printed during a call carries the number of the line being read.
std::vector<std::string> read_all_stdio(std::FILE* f, const std::string& p) {
    std::vector<std::string> lines;
    char buf[TOV_MAXPATH];
    int line = 1;
    for (;;) {
        int n = read_treefile_line(buf, f, p.c_str(), &line);
        ++line;
        // A length of 0 alone is not the end, because an empty line gives 0 too. In "/a\n/b" the
        // call for "/b" may already set the end-of-file flag, but its length is 2, so the line is
        // kept and the next call ends the loop.
        if (n == 0 && std::feof(f)) break;
        // The explicit length keeps NUL bytes inside a line, where building from the pointer alone
        // would cut it short.
        lines.emplace_back(buf, n);
    }
    return lines;
}

TEST_P(Marks, DetectsKindAndResumesAfterIt) {
    const MarkCase& c = GetParam();
    std::string p = write("marks", c.bytes);
    // No case expects -1, so the opener must store a kind even when the file has no mark.
    int kind = -1;
    std::FILE* f = tov_fopen_bom(p.c_str(), "rb", 0, &kind);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(read_all_stdio(f, p), c.lines);
    tov_fclose(f, p.c_str(), "r");

    TreeFileReader reader;
    kind = -1;
    ASSERT_TRUE(reader.open(p.c_str(), 0, &kind));
    EXPECT_EQ(kind, c.kind);
    std::vector<std::string> lines;
    char* line;
    // next() gives the line's length, so 0 stands for an empty line and only a negative value ends
    // the loop.
    int n;
    while ((n = reader.next(&line)) >= 0) lines.emplace_back(line, n);
    EXPECT_EQ(lines, c.lines);
}

// Kind 0 is no mark, 1 is UTF-16 little-endian, 2 big-endian and 3 UTF-8. An incomplete mark is
// ordinary data: for EF BB x the opener has to look past two matching bytes, and all three must
// still reach the reader. The UTF-16 strings carry explicit lengths because they contain NUL
// bytes; of the 6 bytes in Utf16Le, 2 are the mark and 4 come back as the line.
const MarkCase kMarkCases[] = {
    {"Empty", "", 0, {}},
    {"None", "/a\n", 0, {"/a"}},
    {"Utf8", "\xEF\xBB\xBF/a\n/b", 3, {"/a", "/b"}},
    {"Utf16Le", std::string("\xFF\xFE/\0a\0", 6), 1, {std::string("/\0a\0", 4)}},
    {"Utf16Be", std::string("\xFE\xFF\0/", 4), 2, {std::string("\0/", 2)}},
    {"LoneEF", "\xEF", 0, {"\xEF"}},
    {"EFThenOther", "\xEF\xBBx\n", 0, {"\xEF\xBBx"}},
    {"LoneFF", "\xFF", 0, {"\xFF"}},
    {"FFThenOther", "\xFFxy", 0, {"\xFFxy"}},
    {"FEThenFE", "\xFE\xFE\n", 0, {"\xFE\xFE"}},
    {"MarkOnly", "\xEF\xBB\xBF", 3, {}},
};

// The case name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, Marks, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileIo, WriteModesReportNoMark) {
    int kind = -1;
    std::FILE* f = tov_fopen_bom(path("w").c_str(), "w", 0, &kind);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kind, 0);
    tov_fclose(f, path("w").c_str(), "w");
}

// The line reader's rules, checked on the stdio reader and on the block
// reader alike (same lines, same messages).
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::string report; // stderr, with FILE standing for the path
};

// The reported length is one more than the bytes before the LF or the end of the file, with CRs
// counted. 1030 bytes give 1031 whether or not an LF follows, and 1030 bytes plus CR LF give 1032.
std::string too_long_report(int line, int length) {
    return "Tov: error: line too long in tov_getline() ( > 1023). The treefile could be corrupt, "
           "else fix by increasing TOV_MAXPATH in source code.\nTov: error: file: FILE, line: " +
           std::to_string(line) + ", length: " + std::to_string(length) + "\n";
}

class Lines : public TempDir, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Lines, ReadLikeTheLineReader) {
    const LineCase& c = GetParam();
    std::string p = write("lines", c.bytes);
    std::string want = c.report;
    // Puts the real path into the expected report. A case with an empty report leaves want empty,
    // so both readers must then stay silent.
    for (std::size_t at; (at = want.find("FILE")) != std::string::npos;) want.replace(at, 4, p);

    std::vector<std::string> got;
    std::string err = capture_stderr([&] {
        std::FILE* f = tov_fopen_bom(p.c_str(), "rb", 0, nullptr);
        // A failed ASSERT leaves only the lambda. The capture is still ended and the comparisons
        // below still run, then with an empty list.
        ASSERT_NE(f, nullptr);
        got = read_all_stdio(f, p);
        tov_fclose(f, p.c_str(), "r");
    });
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(err, want);

    got.clear();
    err = capture_stderr([&] {
        TreeFileReader reader;
        ASSERT_TRUE(reader.open(p.c_str(), 0, nullptr));
        char* line;
        int n;
        while ((n = reader.next(&line)) >= 0) {
            // The terminator must sit right after the counted bytes, also when the line itself
            // contains a NUL.
            EXPECT_EQ(line[n], '\0');
            got.emplace_back(line, n);
        }
        EXPECT_EQ(reader.error(), 0);
        EXPECT_EQ(reader.close(), 0);
    });
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(err, want);
}

const std::string k1023(1023, 'x');
const std::string k1030(1030, 'y');
const std::string kHuge(100000, 'z');
const std::string kLongBlock((1 << 20) + 77, 'w'); // longer than a read block

// Every CR is dropped, not just the one before the LF, and it takes no room: 1023 bytes plus CR
// still fit. A longer line yields its first 1023 bytes and one report, and its remainder is
// skipped, so the next entry is the next real line. For LongerThanABlock the length is 1048576 +
// 77 + 1 = 1048654.
const LineCase kLineCases[] = {
    {"LastLineWithoutLf", "/a\n/b", {"/a", "/b"}, ""},
    {"CrLf", "/a\r\n/b\r\n", {"/a", "/b"}, ""},
    {"CrAnywhere", "/\ra\r\r\n", {"/a"}, ""},
    {"EmptyLines", "\n\n/a\n", {"", "", "/a"}, ""},
    {"Exactly1023", k1023 + "\n/b\n", {k1023, "/b"}, ""},
    {"Exactly1023WithCr", k1023 + "\r\n", {k1023}, ""},
    {"TooLong1030",
     "/a\n" + k1030 + "\n/b\n",
     {"/a", k1030.substr(0, 1023), "/b"},
     too_long_report(2, 1031)},
    {"TooLongCountsCr", k1030 + "\r\n", {k1030.substr(0, 1023)}, too_long_report(1, 1032)},
    {"TooLongAtEof", k1030, {k1030.substr(0, 1023)}, too_long_report(1, 1031)},
    {"Huge", kHuge + "\n/end\n", {kHuge.substr(0, 1023), "/end"}, too_long_report(1, 100001)},
    {"LongerThanABlock",
     "/a\n" + kLongBlock + "\n/b",
     {"/a", kLongBlock.substr(0, 1023), "/b"},
     too_long_report(2, (1 << 20) + 78)},
    {"BinaryWithNul",
     std::string("/a\0b\n\x01\x02\xff\n", 9),
     {std::string("/a\0b", 4), "\x01\x02\xff"},
     ""},
};

INSTANTIATE_TEST_SUITE_P(Rules, Lines, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines that straddle the reader's block boundary read whole.
TEST_F(FileIo, BlockBoundariesKeepLinesWhole) {
    std::string bytes;
    std::vector<std::string> want;
    // Writes at least 3 MiB. The tail of 0 to 96 letters varies the line lengths, so block ends
    // fall at different places within a line.
    for (int i = 0; bytes.size() < (3u << 20); ++i) {
        std::string line = "/dir" + std::to_string(i) + std::string(i % 97, 'q');
        // Every fifth line gets a CR in the file only; it is taken off again before the line joins
        // the expected list.
        if (i % 5 == 0) line += "\r";
        bytes += line + "\n";
        if (i % 5 == 0) line.pop_back();
        want.push_back(line);
    }
    std::string p = write("big", bytes);
    TreeFileReader reader;
    ASSERT_TRUE(reader.open(p.c_str(), 0, nullptr));
    std::vector<std::string> got;
    char* line;
    int n;
    while ((n = reader.next(&line)) >= 0) got.emplace_back(line, n);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    // The number is already one past the last line once next() has reported the end.
    EXPECT_EQ(reader.line_number(), static_cast<int>(want.size()) + 1);
}

TEST_F(FileIo, GetlineKeepsSmallBuffersTerminated) {
    std::string p = write("small", "abcdef\n");
    std::FILE* f = tov_fopen(p.c_str(), "r", 0);
    ASSERT_NE(f, nullptr);
    char buf[4];
    int line = 7;
    // A buffer of 4 holds three characters and the terminator. The number 7 passed in as the line
    // goes unchanged into the message, and the length is also 7: six letters plus one.
    std::string err = capture_stderr([&] { EXPECT_EQ(tov_getline(buf, 4, f, "F", &line), 3); });
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(err, "Tov: error: line too long in tov_getline() ( > 3). The treefile could be "
                   "corrupt, else fix by increasing TOV_MAXPATH in source code.\nTov: error: "
                   "file: F, line: 7, length: 7\n");
    tov_fclose(f, p.c_str(), "r");
}

TEST_F(FileIo, GetlineReportsReadError) {
    // Reading a directory stream fails on this system.
    std::FILE* f = std::fopen(dir_.c_str(), "r");
    if (!f) GTEST_SKIP() << "directories cannot be opened as streams here";
    char buf[16];
    int line = 1;
    // An empty line gives 0 as well, so it is the message that tells a failed read apart. The
    // stream comes from std::fopen because tov_fopen refuses directories.
    std::string err = capture_stderr([&] { EXPECT_EQ(tov_getline(buf, 16, f, "D", &line), 0); });
    EXPECT_EQ(err, "Tov: error: Unable to read file D: Is a directory\n");
    std::fclose(f);
}

} // namespace
