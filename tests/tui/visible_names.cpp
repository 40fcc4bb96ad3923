// Names on the full-screen screens as a person sees them: wide and combining
// characters in their display columns, control characters and invalid bytes
// as escapes, under a UTF-8 locale and under LANG=C; scrolling never shows a
// piece of a character or of an escape, and the tree stays aligned.
#include "support/cli_env.h"
#include "support/tmux.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using namespace tovtest;

const std::string kWide = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"; // three wide characters
const std::string kCombining = "cafe\xcc\x81";                    // e + combining acute
const std::string kControl = "z\x06"
                             "evil\x07"; // the tree's own codes
const std::string kInvalid = "bad\xff";

// Display columns of the UTF-8 text s (what the terminal gives back).
int columns(const std::string& s) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::mbstate_t st{};
    const char* p = s.c_str();
    std::wstring w(s.size() + 1, L'\0');
    std::size_t n = std::mbsrtowcs(w.data(), &p, w.size(), &st);
    if (n == static_cast<std::size_t>(-1)) return -1;
    w.resize(n);
    return ::wcswidth(w.c_str(), w.size());
}

class VisibleScreens : public testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        h_ = env_.home();
        std::vector<std::string> lines;
        for (const std::string& n : {kWide, kCombining, kControl, kInvalid}) {
            for (const char* child : {"a", "src"}) {
                env_.mkdirs({"p/" + n + "/" + child});
                lines.push_back(h_ + "/p/" + n + "/" + child);
            }
        }
        env_.writeTreedata(lines);
    }
    void start(const std::vector<std::string>& args, const std::string& lang, int cols = 80) {
        auto e = env_.env;
        e["TERM"] = "screen";
        e["LANG"] = lang;
        std::vector<std::string> argv{tovBinary()};
        argv.insert(argv.end(), args.begin(), args.end());
        term_ = std::make_unique<TmuxSession>(cols, 25);
        term_->start(argv, e, h_ + "/p");
    }
    CliEnv env_;
    std::string h_;
    std::unique_ptr<TmuxSession> term_;
};

TEST_F(VisibleScreens, ListShowsEachNameAsItsLocaleCan) {
    struct Case {
        const char* lang;
        std::vector<std::string> rows; // the names, in list order
    };
    const Case cases[] = {
        {"C.UTF-8", {"bad\\xff", kCombining, "z\\x06evil\\x07", kWide}},
        {"C",
         {"bad\\xff", "cafe\\xcc\\x81", "z\\x06evil\\x07",
          "\\xe6\\x97\\xa5\\xe6\\x9c\\xac\\xe8\\xaa\\x9e"}},
    };
    for (const Case& c : cases) {
        start({"src"}, c.lang);
        ASSERT_TRUE(term_->waitFor("Please choose one")) << term_->capture();
        std::string screen = term_->capture();
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            std::string row =
                std::string(1, static_cast<char>('a' + i)) + " " + h_ + "/p/" + c.rows[i] + "/src";
            EXPECT_NE(screen.find(row + "\n"), std::string::npos) << c.lang << ": " << row << "\n"
                                                                  << screen;
        }
        term_->sendKeys({"Escape"});
        EXPECT_EQ(term_->waitExit(), 1) << term_->capture();
    }
}

TEST_F(VisibleScreens, ScrollingKeepsCharactersAndEscapesWhole) {
    start({"src"}, "C.UTF-8");
    ASSERT_TRUE(term_->waitFor("Please choose one")) << term_->capture();
    // Scroll to one column past the start of the names.
    const int prefix = columns(h_ + "/p/");
    for (int i = 0; i <= prefix; ++i) term_->type(".");
    const std::vector<std::string> want = {
        "a ad\\xff/src",                   // b
        "b afe\xcc\x81/src",               // c
        "c \\x06evil\\x07/src",            // z
        "d  \xe6\x9c\xac\xe8\xaa\x9e/src", // half a wide character: a blank
    };
    ASSERT_TRUE(term_->waitFor(want[0])) << term_->capture();
    std::string screen = term_->capture();
    for (const std::string& row : want)
        EXPECT_NE(screen.find(row + "\n"), std::string::npos) << row << "\n" << screen;
    // Three more: into the escape, which goes whole.
    term_->type("...");
    ASSERT_TRUE(term_->waitFor("a    /src\n")) << term_->capture();
    EXPECT_NE(term_->capture().find("d \xe8\xaa\x9e/src\n"), std::string::npos) << term_->capture();
    term_->sendKeys({"Escape"});
    EXPECT_EQ(term_->waitExit(), 1);
}

// A character that draws nothing cannot make one name look like another, nor
// turn the rest of a row around: it is shown as the escapes of its bytes.
TEST_F(VisibleScreens, InvisibleCharactersAreShownAsEscapes) {
    const std::string zwsp = "s\xe2\x80\x8b"
                             "rc";
    const std::string rlo = "a\xe2\x80\xae"
                            "b";
    env_.mkdirs({"p/src/tgt", "p/" + zwsp + "/tgt", "p/" + rlo + "/tgt"});
    env_.writeTreedata({h_ + "/p/" + rlo + "/tgt", h_ + "/p/" + zwsp + "/tgt", h_ + "/p/src/tgt"});
    start({"tgt"}, "C.UTF-8");
    ASSERT_TRUE(term_->waitFor("Please choose one")) << term_->capture();
    std::string screen = term_->capture();
    for (const std::string& row :
         {"a " + h_ + "/p/a\\xe2\\x80\\xaeb/tgt\n", "b " + h_ + "/p/src/tgt\n",
          "c " + h_ + "/p/s\\xe2\\x80\\x8brc/tgt\n"})
        EXPECT_NE(screen.find(row), std::string::npos) << row << screen;
    EXPECT_EQ(screen.find("\xe2\x80"), std::string::npos) << screen;
    term_->sendKeys({"Escape"});
    EXPECT_EQ(term_->waitExit(), 1);
}

// The children of every name start in one column: the layout counts the
// columns that the drawn name takes.
TEST_F(VisibleScreens, BrowserTreeStaysAligned) {
    for (const char* lang : {"C.UTF-8", "C"}) {
        start({"-g"}, lang, 100);
        ASSERT_TRUE(term_->waitFor("search forward")) << term_->capture();
        std::string screen = term_->capture();
        std::vector<std::string> rows;
        for (int r = 0; r < 22; ++r) rows.push_back(screenRow(screen, r));
        int pairs = 0;
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            std::size_t tee = rows[r].find("\xe2\x94\xac\xe2\x94\x80 a"); // "┬─ a"
            if (tee == std::string::npos) tee = rows[r].find("qwq a");    // ACS without UTF-8
            if (tee == std::string::npos) continue;
            std::size_t corner = rows[r + 1].find("\xe2\x94\x94\xe2\x94\x80 src"); // "└─ src"
            if (corner == std::string::npos) corner = rows[r + 1].find("mq src");
            ASSERT_NE(corner, std::string::npos) << lang << "\n" << screen;
            int teeCol = columns(rows[r].substr(0, tee)) + (rows[r][tee] == 'q' ? 1 : 0);
            EXPECT_EQ(teeCol, columns(rows[r + 1].substr(0, corner))) << lang << "\n" << screen;
            ++pairs;
        }
        EXPECT_EQ(pairs, 4) << lang << "\n" << screen;
        for (const std::string& shown : {std::string("z\\x06evil\\x07"), std::string("bad\\xff")})
            EXPECT_NE(screen.find(" " + shown + " "), std::string::npos) << lang << "\n" << screen;
        term_->sendKeys({"Escape"});
        EXPECT_EQ(term_->waitExit(), 1);
    }
}

} // namespace
