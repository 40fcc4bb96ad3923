/*
 * Checks the helpers that turn a chosen directory into a small shell script: quoting text for the
 * shell, writing the script or its empty form, creating missing parent directories, and splitting
 * semicolon lists into a nameset. Quoting and splitting run from tables, one named test per row.
 * The script tests share a fixture that puts SHELL back after each test, since the script's first
 * line is taken from that variable.
 */
#include "common/nameset.h"
#include "driver/goscript.h"
#include "driver/run.h"

#include "support/cli_env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tovtest::readFile;
using tovtest::TempDir;

struct QuoteCase {
    const char* name;
    const char* in;
    const char* out;
};

class Quote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, EscapesForTheShell) {
    std::string s = GetParam().in;
    quoteString(s);
    EXPECT_EQ(s, GetParam().out);
}

// Blanks and shell characters get a backslash each. Control characters go into single quotes
// instead, because the shell drops a backslash together with the line feed after it; a run of them
// shares one pair of quotes. Percent, minus, comma and bytes from 0x80 up stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, Quote,
    ::testing::Values(QuoteCase{"Empty", "", ""}, QuoteCase{"Plain", "/home/u/src", "/home/u/src"},
                      QuoteCase{"BlankAndParens", "/data/my dir (1)", "/data/my\\ dir\\ \\(1\\)"},
                      QuoteCase{"Specials", "\"$&';<>?[\\]`|*",
                                "\\\"\\$\\&\\'\\;\\<\\>\\?\\[\\\\\\]\\`\\|\\*"},
                      QuoteCase{"ExpansionMarks", "~!#=%-^", "\\~\\!\\#\\=%-\\^"},
                      QuoteCase{"Braces", "/a/{x,y}", "/a/\\{x,y\\}"},
                      QuoteCase{"TabAndNewline", "a\tb\nc", "a'\t'b'\n'c"},
                      QuoteCase{"OtherControls", "\r\x01\x7f", "'\r\x01\x7f'"},
                      QuoteCase{"HighBytes", "/\xc3\xa9\xff", "/\xc3\xa9\xff"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuoteLength, KeepsTheWholeDestination) {
    std::string path;
    while (path.size() < 1000) path += "/a b";
    std::string quoted = path;
    quoteString(quoted);
    // The path is 250 copies of "/a b", 1000 characters with one blank per four, so 250
    // backslashes make it 1250.
    EXPECT_EQ(quoted.size(), path.size() + path.size() / 4);
    EXPECT_EQ(quoted.substr(quoted.size() - 4), "a\\ b");
}

class GoFile : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* shell = std::getenv("SHELL");
        // The value is copied because a later setenv may invalidate the pointer from getenv. had_
        // keeps an unset SHELL apart from an empty one.
        saved_ = shell ? shell : "";
        had_ = shell != nullptr;
    }
    void TearDown() override {
        if (had_)
            setenv("SHELL", saved_.c_str(), 1);
        else
            unsetenv("SHELL");
    }
    // No test creates sub/dir itself, so reading the script back also proves that the writer made
    // its parents.
    std::string go() const { return dir_.path() + "/sub/dir/tov.go"; }

    TempDir dir_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(GoFile, WritesShellLineAndCd) {
    setenv("SHELL", "/bin/sh", 1);
    writeGoFile(go().c_str(), "/home/u/my\\ dir", 1, 0);
    EXPECT_EQ(readFile(go()), "#!/bin/sh\ncd /home/u/my\\ dir\n");
}

TEST_F(GoFile, ShellValueSpanningLinesIsLeftOut) {
    // A line feed in SHELL would add a command line of its own to the script, so the whole first
    // line is dropped, just as when SHELL is unset.
    setenv("SHELL", "/bin/sh\ntouch x", 1);
    writeGoFile(go().c_str(), "/x", 1, 0);
    EXPECT_EQ(readFile(go()), "cd /x\n");
    unsetenv("SHELL");
    writeGoFile(go().c_str(), "/y", 1, 0);
    EXPECT_EQ(readFile(go()), "cd /y\n");
}

TEST_F(GoFile, EmptyFormIsOneLineFeed) {
    setenv("SHELL", "/bin/sh", 1);
    empty_tovgo(go().c_str(), 1, 0);
    EXPECT_EQ(readFile(go()), "\n");
}

TEST_F(GoFile, NothingWithoutGoScript) {
    writeGoFile(go().c_str(), "/x", 0, 0);
    empty_tovgo(go().c_str(), 0, 0);
    struct stat st;
    EXPECT_NE(::stat(go().c_str(), &st), 0);
}

TEST(CreateDirForFile, CreatesEveryMissingParent) {
    TempDir dir;
    std::string file = dir.path() + "/a/b/c/file";
    ::testing::internal::CaptureStdout();
    create_dir_for_file(file.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    struct stat st;
    EXPECT_EQ(::stat((dir.path() + "/a/b/c").c_str(), &st), 0);
    EXPECT_EQ(out, "Tov: creating directory " + dir.path() + "/a\nTov: creating directory " +
                       dir.path() + "/a/b\nTov: creating directory " + dir.path() + "/a/b/c\n");
    ::testing::internal::CaptureStdout();
    // The parents now exist, so nothing is reported. The next three paths have only a drive, the
    // root or the current directory above the file, which leaves nothing to create.
    create_dir_for_file(file.c_str());
    create_dir_for_file("c:/file");
    create_dir_for_file("/file");
    create_dir_for_file("file");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

struct ListCase {
    const char* name;
    // nullopt stands for a null pointer, which the test passes on as such; an empty string could
    // not express that.
    std::optional<std::string> in;
    bool filter;
    std::vector<std::string> out;
};

class SplitList : public ::testing::TestWithParam<ListCase> {};

TEST_P(SplitList, SplitsAtSemicolons) {
    namesetPtr set = namesetNew();
    if (GetParam().filter)
        addListToNamesetFilter(set.get(), GetParam().in ? GetParam().in->c_str() : nullptr);
    else
        addListToNameset(set.get(), GetParam().in ? GetParam().in->c_str() : nullptr);
    std::vector<std::string> got;
    for (unsigned long i = 0; i < getSizeOfNamesetArray(set.get()); ++i)
        got.emplace_back(elementAtNamesetArray(i, set.get()));
    EXPECT_EQ(got, GetParam().out);
}

// Normalising turns backslashes into slashes, lowers the drive letter and drops the trailing
// slash. A word of 1022 characters is skipped whole, one of 1021 is kept, and the words after a
// skipped one are still read.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitList,
    ::testing::Values(ListCase{"Null", std::nullopt, false, {}},
                      ListCase{"EmptyWordsSkipped", ";/a;;/b/;", false, {"/a", "/b"}},
                      ListCase{"Normalised", "C:\\x\\", false, {"c:/x"}},
                      ListCase{"Filter", "src;;lib;", true, {"*src*", "*lib*"}},
                      ListCase{"TooLongSkipped",
                               "/ok;" + std::string(1022, 'w') + ";" + std::string(1021, 'v'),
                               false,
                               {"/ok", std::string(1021, 'v')}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
