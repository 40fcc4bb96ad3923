// The tree browser ("tov -g") in a real terminal: moves, searches, folding,
// display toggles, zoom, help and the selection read back from the go-script.
#include "support/cli_env.h"
#include "support/tmux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tovtest;

namespace {

constexpr int kLines = 25;
constexpr int kStatusRow = kLines - 2; // the path of the cursor node

class BrowserTui : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        env.env["TERM"] = "screen";
        h = env.home();
    }

    // The home directory with other/src, proj/doc, proj/src and zoo, all in
    // the main tree-data file.
    void standardTree() { paths({"other", "other/src", "proj", "proj/doc", "proj/src", "zoo"}); }
    void paths(const std::vector<std::string>& rels) {
        std::vector<std::string> lines{h};
        for (const std::string& r : rels) lines.push_back(h + "/" + r);
        env.mkdirs(rels);
        env.writeTreedata(lines);
    }

    void start(const std::vector<std::string>& args, const std::string& cwd, int lines = kLines) {
        term = std::make_unique<TmuxSession>(80, lines);
        std::vector<std::string> argv{tovBinary()};
        argv.insert(argv.end(), args.begin(), args.end());
        term->start(argv, env.env, cwd);
        ASSERT_TRUE(term->waitFor("search forward")) << term->capture();
    }

    std::string row(int r) const {
        std::vector<std::string> rows = lines(term->capture());
        return r < static_cast<int>(rows.size()) ? rows[r] : std::string();
    }
    // Polls until the status line shows path.
    bool cursorAt(const std::string& path, int timeoutMs = 5000) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (row(statusRow) == path) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Sends one key (a tmux key name or a single character) and expects the
    // cursor on path afterwards.
    void step(const std::string& key, const std::string& path) {
        if (key.size() == 1)
            term->type(key);
        else
            term->sendKeys({key});
        EXPECT_TRUE(cursorAt(path)) << "after " << key << ":\n" << term->capture();
    }
    // Ends with Enter (or the given key) and gives the go-script.
    std::string finish(const std::string& key = "Enter") {
        term->sendKeys({key});
        int status = term->waitExit();
        std::string go = env.goScript();
        // A choice ends with 0, an abort (the empty go-script) with 1.
        EXPECT_EQ(status, go == "\n" ? 1 : 0) << term->capture();
        return go;
    }

    CliEnv env;
    std::string h;
    std::unique_ptr<TmuxSession> term;
    int statusRow = kStatusRow;
};

// The go-script of a run without a destination.
const std::string kEmptyScript = "\n";

std::string cdLine(const std::string& path) {
    return "cd " + path + "\n";
}

TEST_F(BrowserTui, StartsOnTheCurrentDirectoryAndMoves) {
    standardTree();
    start({"-g"}, h + "/proj");
    EXPECT_TRUE(cursorAt(h + "/proj")) << term->capture();
    step("l", h + "/proj/doc");
    step("j", h + "/proj/src");
    step("k", h + "/proj/doc");
    step("h", h + "/proj");
    step("e", h + "/proj/doc");
    step("^", h + "/proj");
    step("Right", h + "/proj/doc");
    step("Left", h + "/proj");
    step("Down", h + "/zoo");
    step("Up", h + "/proj");
    step("1", "/");
    step("g", h + "/zoo");
    step("h", h);
    step("$", h + "/other/src");
    EXPECT_EQ(finish(), cdLine(h + "/other/src"));
}

TEST_F(BrowserTui, StartsOnTheDeepestKnownAncestor) {
    standardTree();
    env.mkdirs({"proj/src/unknown/deeper"});
    start({"-g"}, h + "/proj/src/unknown/deeper");
    EXPECT_TRUE(cursorAt(h + "/proj/src")) << term->capture();
    EXPECT_EQ(finish(), cdLine(h + "/proj/src"));
}

TEST_F(BrowserTui, PageJumps) {
    std::vector<std::string> rels{"aaa", "many"};
    for (int i = 0; i < 60; ++i)
        rels.push_back("many/d" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    paths(rels);
    // Line 1 starts with many and its first child d00; d<n> is on line n + 1.
    // The tree window has 22 rows: a page is 22 lines, half a page 11.
    start({"-g"}, h + "/many");
    step("f", h + "/many/d22");
    step("d", h + "/many/d33");
    step("u", h + "/many/d22");
    step("b", h + "/many");
    step("NPage", h + "/many/d22");
    step("PPage", h + "/many");
    step("g", h + "/many/d59");
    step("f", h + "/many/d59"); // the last line stops the jump
    EXPECT_EQ(finish("q"), kEmptyScript);
}

TEST_F(BrowserTui, SameNameSearch) {
    standardTree();
    start({"-g"}, h + "/other/src");
    step("Space", h + "/proj/src");
    step("Space", h + "/other/src");
    step("#", h + "/proj/src");
    step("C-h", h + "/other/src");
    EXPECT_EQ(finish(), cdLine(h + "/other/src"));
}

TEST_F(BrowserTui, SearchModeTypesLettersAndSearchesBothWays) {
    standardTree();
    start({"-g"}, h);
    term->type("/");
    ASSERT_TRUE(term->waitFor("Search: /")) << term->capture();
    step("p", h + "/proj");
    step("r", h + "/proj");
    step("o", h + "/proj");
    step("j", h + "/proj"); // a letter of the search, not a move down
    EXPECT_TRUE(term->waitFor("Search: /proj")) << term->capture();
    step("Escape", h + "/proj");
    EXPECT_TRUE(term->waitFor("/ = search forward,  ? = search backward,  : = help"));
    step("g", h + "/zoo");
    term->type("?");
    ASSERT_TRUE(term->waitFor("Search: ?")) << term->capture();
    step("s", h + "/proj/src");
    EXPECT_EQ(finish(), cdLine(h + "/proj/src"));
}

// Under a UTF-8 locale the search compares characters: '?' is one letter,
// so "caf?x" finds "caféx" as well as "cafyx" (as bytes, only "cafyx").
TEST_F(BrowserTui, SearchMatchesCharactersUnderUtf8) {
    paths({"cafyx", "caféx"});
    start({"-g"}, h);
    term->type("/");
    ASSERT_TRUE(term->waitFor("Search: /")) << term->capture();
    term->type("caf?x");
    ASSERT_TRUE(term->waitFor("Search: /caf?x")) << term->capture();
    term->sendKeys({"Escape"});
    ASSERT_TRUE(term->waitFor("search forward")) << term->capture();
    std::set<std::string> seen{row(statusRow)};
    for (int i = 0; i < 2; ++i) {
        std::string before = row(statusRow);
        term->type("n");
        for (int wait = 0; wait < 50 && row(statusRow) == before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen.insert(row(statusRow));
    }
    EXPECT_EQ(seen, (std::set<std::string>{h + "/cafyx", h + "/caféx"})) << term->capture();
    finish("q");
}

TEST_F(BrowserTui, EscapeThenNRepeatsTheSearch) {
    standardTree();
    start({"-g"}, h);
    term->type("/");
    ASSERT_TRUE(term->waitFor("Search: /"));
    step("s", h + "/other/src");
    term->sendKeys({"Escape"});
    ASSERT_TRUE(term->waitFor("search forward")) << term->capture();
    step("n", h + "/proj/src");
    step("n", h + "/other/src");
    step("C-n", h + "/proj/src");
    EXPECT_EQ(finish(), cdLine(h + "/proj/src"));
}

TEST_F(BrowserTui, FoldingShowsTheMarkerAndUnfolds) {
    standardTree();
    start({"-g"}, h + "/proj");
    EXPECT_TRUE(term->waitFor("doc")) << term->capture();
    term->type("-");
    ASSERT_TRUE(term->waitFor("+<proj>")) << term->capture();
    EXPECT_EQ(term->capture().find("doc"), std::string::npos) << term->capture();
    term->type("+");
    ASSERT_TRUE(term->waitFor("doc")) << term->capture();
    EXPECT_EQ(term->capture().find("+<proj>"), std::string::npos) << term->capture();
    // 'l' on a folded node unfolds it and goes in.
    term->type("-");
    ASSERT_TRUE(term->waitFor("+<proj>"));
    step("l", h + "/proj/doc");
    EXPECT_EQ(finish(), cdLine(h + "/proj/doc"));
}

TEST_F(BrowserTui, CompactAndAsciiToggles) {
    standardTree();
    start({"-g"}, h + "/zoo");
    EXPECT_NE(term->capture().find("┬"), std::string::npos) << term->capture();
    term->type("m");
    ASSERT_TRUE(term->waitFor("├── other")) << term->capture();
    EXPECT_TRUE(term->waitFor("└──<zoo>")) << term->capture();
    term->type("T");
    ASSERT_TRUE(term->waitFor("`--<zoo>")) << term->capture();
    EXPECT_TRUE(term->waitFor("|-- other")) << term->capture();
    term->type("m");
    ASSERT_TRUE(term->waitFor("-+- other")) << term->capture();
    EXPECT_EQ(term->capture().find("┬"), std::string::npos) << term->capture();
    EXPECT_EQ(finish(), cdLine(h + "/zoo"));
}

TEST_F(BrowserTui, ZoomInSelectTopAndZoomOut) {
    standardTree();
    start({"-g"}, h + "/proj");
    term->type("z");
    // The zoomed node is the top of the shown tree, at the first column.
    ASSERT_TRUE(term->waitFor("<proj>─┬─ doc")) << term->capture();
    EXPECT_EQ(row(0).rfind("<proj>", 0), 0u) << term->capture();
    EXPECT_TRUE(cursorAt(h + "/proj"));
    step("l", h + "/proj/doc");
    step("1", h + "/proj"); // the root of a zoomed view is its top
    step("h", h + "/proj");
    term->type("Z");
    ASSERT_TRUE(term->waitFor("tmp")) << term->capture();
    step("h", h);
    step("l", h + "/other");
    step("j", h + "/proj");
    term->sendKeys({"Tab"});
    ASSERT_TRUE(term->waitFor("<proj>─┬─ doc")) << term->capture();
    EXPECT_EQ(finish(), cdLine(h + "/proj"));
}

TEST_F(BrowserTui, ZoomedSelectionGivesTheWholePath) {
    standardTree();
    start({"-g"}, h);
    term->type("i");
    ASSERT_TRUE(term->waitFor("<home>")) << term->capture();
    step("G", h + "/zoo");
    step("k", h + "/proj");
    term->type("z"); // nested zoom into proj
    step("l", h + "/proj/doc");
    step("j", h + "/proj/src");
    EXPECT_EQ(finish(), cdLine(h + "/proj/src"));
}

TEST_F(BrowserTui, HelpPagesOnATallEnoughScreen) {
    standardTree();
    start({"-g"}, h);
    term->type(":");
    ASSERT_TRUE(term->waitFor("NAVIGATION MODE (1/2):")) << term->capture();
    EXPECT_EQ(row(0), "NAVIGATION MODE (1/2):");
    EXPECT_EQ(row(1), "h or <Left>       go left");
    EXPECT_EQ(row(14), "d                 go half page down");
    EXPECT_EQ(row(16), "Press any key.");
    term->type("x");
    ASSERT_TRUE(term->waitFor("NAVIGATION MODE (2/2):")) << term->capture();
    EXPECT_EQ(row(12), "Press any key.");
    term->type("x");
    ASSERT_TRUE(term->waitFor("SEARCH MODE with wildcard and subdir support:"));
    EXPECT_EQ(row(18), "Press any key.");
    term->type("x");
    ASSERT_TRUE(term->waitFor("ZOOMING:"));
    EXPECT_EQ(row(10), "l or <Right>      unfold and go right");
    EXPECT_EQ(row(11), "Press any key.");
    term->type("x");
    ASSERT_TRUE(term->waitFor("search forward")) << term->capture();
    EXPECT_TRUE(cursorAt(h));
    EXPECT_EQ(finish(), cdLine(h));
}

TEST_F(BrowserTui, HelpNeedsMoreThan21TreeRows) {
    standardTree();
    statusRow = 24 - 2;
    start({"-g"}, h, 24);
    term->sendKeys({"F1"});
    ASSERT_TRUE(term->waitFor("Screenheight must be > 21 for help.")) << term->capture();
    EXPECT_EQ(row(0), "Screenheight must be > 21 for help.");
    term->type("x");
    ASSERT_TRUE(term->waitFor("home")) << term->capture();
    EXPECT_EQ(finish("q"), kEmptyScript);
}

struct AbortCase {
    const char* name;
    std::vector<std::string> keys;
};

class BrowserAbort : public BrowserTui, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(BrowserAbort, WritesAnEmptyGoScript) {
    standardTree();
    start({"-g"}, h + "/proj");
    step("l", h + "/proj/doc");
    const std::vector<std::string>& keys = GetParam().keys;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) term->sendKeys({keys[i]});
    EXPECT_EQ(finish(keys.back()), kEmptyScript);
}

const AbortCase kAborts[] = {
    {"Q", {"q"}},
    {"Escape", {"Escape"}},
    {"CtrlX", {"C-x"}},
    {"CtrlQ", {"C-q"}},                  // a key, not the terminal's flow control
    {"CtrlQAfterCtrlS", {"C-s", "C-q"}}, // Ctrl-S does not freeze the screen
    {"EscapeLeavesSearchFirst", {"/", "d", "Escape", "Escape"}},
};

INSTANTIATE_TEST_SUITE_P(Keys, BrowserAbort, ::testing::ValuesIn(kAborts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserTui, SeveralMatchesOfANameAreOfferedAsATree) {
    standardTree();
    start({"-g", "src"}, h);
    // Only the matches and their ancestors are in the tree.
    EXPECT_EQ(term->capture().find("zoo"), std::string::npos) << term->capture();
    EXPECT_EQ(term->capture().find("doc"), std::string::npos) << term->capture();
    EXPECT_TRUE(cursorAt(h)) << term->capture();
    step("$", h + "/other/src");
    step("j", h + "/proj/src");
    EXPECT_EQ(finish(), cdLine(h + "/proj/src"));
}

// Paths stored with a drive prefix (kept when a home directory is set) are
// entered through the same mapping as everywhere else.
TEST_F(BrowserTui, ADrivePrefixedChoiceIsEntered) {
    env.mkdirs({"other/src", "proj/src"});
    env.writeTreedata({"c:" + h + "/other/src", "c:" + h + "/proj/src"});
    start({"-g", "src"}, h);
    step("$", "/c:" + h + "/other/src");
    step("j", "/c:" + h + "/proj/src");
    EXPECT_EQ(finish(), cdLine(h + "/proj/src"));
}

} // namespace
