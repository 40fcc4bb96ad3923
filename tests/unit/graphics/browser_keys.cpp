// The tree browser's key handling on small laid-out trees, without a terminal.
#include "graphics/browser.h"
#include "graphics/browserkeys.h"
#include "graphics/dirnode.h"
#include "graphics/graphics.h"
#include "graphics/graphmode.h"
#include "graphics/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Step = BrowserStep;
namespace key = browserkey;

// The example tree: wide layout line 0 root, home, other; line 1 user, doc;
// line 2 src; line 3 usr, bin.
const std::vector<std::string> kFourPaths = {"/home/user/src", "/home/user/doc", "/home/other",
                                             "/usr/bin"};

// Gives each test a laid-out tree and a reset tov_cwin. The window state is global: the key
// handler reads the cursor, the mode and the search text from there, while the search length and
// last line live in the BrowserState passed to it.
class Browser : public ::testing::Test {
  protected:
    // Sorting must come before the layout, and the layout before lastLine is read from the last
    // node's y. A test may call this again to replace the tree from SetUp, but must then call at()
    // before pressing keys, since the cursor is not set here.
    void build(const std::vector<std::string>& paths, int graphics = 0) {
        root = createRootNode();
        for (const std::string& p : paths) {
            // addPath takes a writable buffer, so it gets a copy and the caller's list stays
            // intact.
            std::string copy = p;
            addPath(copy.data(), root.get());
        }
        sortTree(root.get());
        tov_cwin.graphics_mode = graphics;
        setXYTree(root.get(), tov_cwin.graphics_mode);
        tov_cwin.zoomStack = dirnodeNew(nullptr, nullptr, nullptr);
        tov_cwin.mode = 0;
        tov_cwin.searchText[0] = '\0';
        tov_cwin.scrollHeight = 2;
        state = BrowserState{};
        state.lastLine = getLastDescendant(root.get())->y;
    }
    void SetUp() override { build(kFourPaths); }
    void TearDown() override {
        // The cursor points into the tree owned by this fixture, and tov_cwin outlives the
        // fixture, so both global links are cleared before the tree goes.
        tov_cwin.curNode = nullptr;
        tov_cwin.zoomStack.reset();
    }

    dirnode* node(const std::string& path) {
        std::string copy = path;
        return searchNodeForDir(copy.data(), root.get(), nullptr);
    }
    void at(const std::string& path) { tov_cwin.curNode = node(path); }
    // The cursor's full path, zoom records included.
    std::string cursor() {
        // browserResultPath can return null, for instance for an overlong path, and a std::string
        // must not be built from that.
        const char* p = browserResultPath(tov_cwin.zoomStack.get(), tov_cwin.curNode, 0);
        return p ? p : "(null)";
    }
    Step press(int k) { return browserHandleKey(state, k); }
    // Sends one key per byte and gives back the step of the last key only; earlier steps are not
    // checked. The unsigned type keeps high bytes from turning into negative key codes.
    Step press(const std::string& keys) {
        Step last = Step::Continue;
        for (unsigned char c : keys) last = press(c);
        return last;
    }

    dirnodePtr root;
    BrowserState state;
};

// ---- moves -------------------------------------------------------------------

struct MoveCase {
    const char* name;
    const char* start;
    std::vector<int> keys;
    int graphics;
    const char* expected;
};

class BrowserMove : public Browser, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(BrowserMove, EndsOnExpectedNode) {
    const MoveCase& c = GetParam();
    // SetUp has already built the tree in mode 0; it is built again because the row's graphics
    // mode affects the layout and the moves.
    build(kFourPaths, c.graphics);
    at(c.start);
    for (int k : c.keys) ASSERT_EQ(press(k), Step::Continue) << "key " << k;
    EXPECT_EQ(cursor(), c.expected);
}

// scrollHeight is 2: a page is two lines, half a page one.
const MoveCase kMoves[] = {
    {"LeftGoesToParent", "/home/user/doc", {'h'}, 0, "/home/user"},
    {"ArrowLeft", "/home/user/doc", {key::LEFT}, 0, "/home/user"},
    {"CommaLeft", "/home/user", {','}, 0, "/home"},
    {"LeftOnRootStays", "/", {'h'}, 0, "/"},
    {"RightGoesToFirstChild", "/home", {'l'}, 0, "/home/other"},
    {"RightOnLeafGoesToNextNode", "/home/other", {key::RIGHT}, 0, "/home/user"},
    {"DownGoesToSibling", "/home", {'j'}, 0, "/usr"},
    {"DownGoesToCousin", "/home/user", {key::DOWN}, 0, "/usr/bin"},
    {"UpGoesToSibling", "/usr", {'k'}, 0, "/home"},
    {"UpFindsSameDepthBackwards", "/usr/bin", {key::UP}, 0, "/home/user"},
    {"AltNavDownStaysWithoutSibling", "/home/user", {'j'}, GRAPH_ALT_NAV, "/home/user"},
    {"CompactAltNavDownIsNextLine",
     "/home/other",
     {'j'},
     GRAPH_COMPACT | GRAPH_ALT_NAV,
     "/home/user"},
    {"CompactAltNavUpIsPreviousLine",
     "/usr",
     {'k'},
     GRAPH_COMPACT | GRAPH_ALT_NAV,
     "/home/user/src"},
    {"OneGoesToRoot", "/home/user/src", {'1'}, 0, "/"},
    {"GoesToLastDir", "/home", {'g'}, 0, "/usr/bin"},
    {"CtrlGGoesToLastDir", "/home", {7}, 0, "/usr/bin"},
    {"DollarGoesToEndOfLine", "/home", {'$'}, 0, "/home/other"},
    {"EndKeyGoesToEndOfLine", "/home/user", {key::END}, 0, "/home/user/doc"},
    {"CaretGoesToBeginningOfLine", "/home/user/doc", {'^'}, 0, "/home/user"},
    {"PageForward", "/", {'f'}, 0, "/home/user/src"},
    {"PageForwardStopsAtLastLine", "/home/user/src", {key::NPAGE}, 0, "/usr"},
    {"PageBackward", "/usr/bin", {'b'}, 0, "/home/user"},
    {"PageBackwardStopsAtTop", "/home/user", {2}, 0, "/"},
    {"HalfPageDown", "/", {'d'}, 0, "/home/user"},
    {"HalfPageUp", "/usr", {'u'}, 0, "/home/user/src"},
    {"CtrlDHalfPageDown", "/home/other", {4}, 0, "/home/user"},
};

INSTANTIATE_TEST_SUITE_P(Keys, BrowserMove, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Browser, SameNameMovesCycleBothWays) {
    build({"/a/src", "/b/src", "/b/doc", "/c/src"});
    at("/a/src");
    // Space, '*' and 'v' go forward through the nodes of the same name, and 'v' wraps from /c/src
    // to /a/src. '#' and Ctrl-P go backward, with '#' wrapping the other way.
    press(' ');
    EXPECT_EQ(cursor(), "/b/src");
    press('*');
    EXPECT_EQ(cursor(), "/c/src");
    press('v');
    EXPECT_EQ(cursor(), "/a/src");
    press('#');
    EXPECT_EQ(cursor(), "/c/src");
    press(16); // Ctrl-P
    EXPECT_EQ(cursor(), "/b/src");
    at("/b/doc");
    press(' ');
    EXPECT_EQ(cursor(), "/b/doc"); // no other node of that name
}

// ---- search --------------------------------------------------------------------

TEST_F(Browser, ForwardSearchSearchesAnewWithEveryKey) {
    at("/");
    EXPECT_EQ(press('/'), Step::Continue);
    EXPECT_EQ(tov_cwin.mode, 1);
    // The tree order is root, home, other, user, doc, src, usr, bin. The first match for "u" after
    // the root is therefore user, and each further key searches on from where the cursor now
    // stands.
    press('u');
    EXPECT_EQ(cursor(), "/home/user");
    press('s'); // "us" from user: the next match is usr
    EXPECT_EQ(cursor(), "/usr");
    press('j'); // a letter in search mode, not a move
    EXPECT_STREQ(tov_cwin.searchText, "/usj");
    // The leading '/' counts as part of the text, so three typed letters make 4. A letter that
    // leads to no match is still kept.
    EXPECT_EQ(state.searchLength, 4);
    EXPECT_EQ(cursor(), "/usr"); // nothing matches: the cursor stays
}

TEST_F(Browser, BackwardSearchGoesBackwards) {
    at("/");
    // Going backward from the root wraps to the end of the tree, where bin does not match and usr
    // is the first hit.
    press("?u");
    EXPECT_EQ(cursor(), "/usr");
    press('s'); // "us" from usr backwards: user comes first
    EXPECT_EQ(cursor(), "/home/user");
    press(14); // Ctrl-N repeats, wrapping past the top
    EXPECT_EQ(cursor(), "/usr");
}

TEST_F(Browser, EscapeLeavesSearchAndNRepeats) {
    at("/");
    press("/u");
    // In search mode Escape only ends the mode and keeps the text, which 'n' needs to repeat the
    // search. In navigation mode the same key aborts.
    EXPECT_EQ(press(27), Step::Continue);
    EXPECT_EQ(tov_cwin.mode, 0);
    EXPECT_STREQ(tov_cwin.searchText, "/u");
    press('n');
    EXPECT_EQ(cursor(), "/usr");
    press('n');
    EXPECT_EQ(cursor(), "/home/user"); // wrapped around
    at("/home/other");
    press("/other");
    press(27);
    press('n');
    EXPECT_EQ(cursor(), "/home/other"); // the only match: the cursor stays
}

TEST_F(Browser, RepeatWithoutSearchDoesNothing) {
    at("/home");
    press('n');
    EXPECT_EQ(cursor(), "/home");
    press("/");
    press(27);
    press('n'); // only the '/' was typed
    EXPECT_EQ(cursor(), "/home");
}

TEST_F(Browser, SearchBackspaceShortensThenLeaves) {
    at("/");
    press("/us");
    // Three key codes, BACKSPACE, 127 and DC, do the same here, as terminals differ in what they
    // send.
    press(key::BACKSPACE);
    EXPECT_STREQ(tov_cwin.searchText, "/u");
    EXPECT_EQ(tov_cwin.mode, 1);
    press(127);
    EXPECT_STREQ(tov_cwin.searchText, "/");
    // With only the leading '/' left there is nothing to shorten, so the key leaves search mode
    // and the '/' stays in the buffer.
    press(key::DC);
    EXPECT_EQ(tov_cwin.mode, 0);
    EXPECT_STREQ(tov_cwin.searchText, "/");
}

TEST_F(Browser, BackspaceInNavigationMovesBackAndShortensTheSearch) {
    build({"/a/src", "/b/src"});
    at("/");
    press("/sr");
    press(27);
    at("/b/src");
    // In navigation mode the key does two things at once: the cursor goes back from /b/src to
    // /a/src, and the kept text loses its last letter, "/sr" becoming "/s", without entering
    // search mode again.
    press(8);
    EXPECT_EQ(cursor(), "/a/src");
    EXPECT_STREQ(tov_cwin.searchText, "/s");
    EXPECT_EQ(tov_cwin.mode, 0);
}

TEST_F(Browser, SearchTextStopsAt254TypedCharacters) {
    at("/");
    press('/');
    // The leading '/' and 254 letters make 255 characters; the remaining 46 key presses must
    // change neither the text nor its length.
    for (int i = 0; i < 300; ++i) press('x');
    EXPECT_EQ(state.searchLength, 255);
    EXPECT_EQ(std::string(tov_cwin.searchText), "/" + std::string(254, 'x'));
}

TEST_F(Browser, MovesWorkInSearchModeThroughTheCommonTable) {
    at("/home/user/doc");
    press('/');
    press(key::LEFT);
    EXPECT_EQ(cursor(), "/home/user");
    press(1); // Ctrl-A, beginning of line
    EXPECT_EQ(cursor(), "/home/user");
    press(5); // Ctrl-E, end of line
    EXPECT_EQ(cursor(), "/home/user/doc");
    EXPECT_EQ(tov_cwin.mode, 1);
    EXPECT_STREQ(tov_cwin.searchText, "/");
}

// ---- keys that end the loop or ask the terminal side ------------------------

struct StepCase {
    const char* name;
    int mode;
    int key;
    Step expected;
};

class BrowserStepKey : public Browser, public ::testing::WithParamInterface<StepCase> {};

TEST_P(BrowserStepKey, GivesStep) {
    const StepCase& c = GetParam();
    at("/home");
    // Search mode is entered through the real key rather than by setting tov_cwin.mode, so the
    // handler's own search state is set up as well.
    if (c.mode == 1) press('/');
    EXPECT_EQ(press(c.key), c.expected);
}

const StepCase kSteps[] = {
    {"QuitAborts", 0, 'q', Step::Abort},
    {"EscAborts", 0, 27, Step::Abort},
    {"CtrlCAborts", 0, 3, Step::Abort},
    {"CtrlQAborts", 0, 17, Step::Abort},
    {"CtrlXAborts", 0, 24, Step::Abort},
    {"CtrlBracketAborts", 0, 29, Step::Abort},
    {"EscInSearchOnlyLeavesIt", 1, 27, Step::Continue},
    {"QInSearchIsALetter", 1, 'q', Step::Continue},
    {"EnterSelects", 0, 13, Step::Select},
    {"KeypadEnterSelects", 0, key::ENTER, Step::Select},
    {"EnterSelectsInSearch", 1, 13, Step::Select},
    {"ColonShowsHelp", 0, ':', Step::Help},
    {"F1ShowsHelp", 0, key::F(1), Step::Help},
    {"ColonInSearchIsALetter", 1, ':', Step::Continue},
    {"CtrlLRedraws", 0, 12, Step::Redraw},
    {"F5Redraws", 1, key::F(5), Step::Redraw},
    {"UnknownKeyDoesNothing", 0, 'x', Step::Continue},
};

// Escape, 'q' and ':' depend on the mode: in a search they give Continue, outside it they abort or
// show help. Enter selects in both modes.
INSTANTIATE_TEST_SUITE_P(Keys, BrowserStepKey, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- display toggles -----------------------------------------------------------

TEST_F(Browser, TogglesFlipTheirBitsOnly) {
    at("/home");
    press('A');
    press('t');
    // Comparing the whole value, not single bits, shows that no other bit was touched.
    EXPECT_EQ(tov_cwin.graphics_mode, GRAPH_ALT_NAV | GRAPH_CENTER);
    int x = node("/home/other")->x;
    press('T');
    EXPECT_EQ(tov_cwin.graphics_mode & GRAPH_ASCII, GRAPH_ASCII);
    EXPECT_EQ(node("/home/other")->x, x); // without CJK the layout stays
}

TEST_F(Browser, AsciiToggleWithCjkLaysOutAgain) {
    build(kFourPaths, GRAPH_CJK);
    at("/home");
    EXPECT_EQ(node("/home/other")->x, 9 + 4 + 8); // two columns per line cell
    press('T');
    // The sum is the x of /home, the 4 letters of its name and the gap before its first child: 9 +
    // 4 + 8 = 21 with double-width lines, 6 + 4 + 5 = 15 once ASCII lines take one column per
    // cell.
    EXPECT_EQ(node("/home/other")->x, 6 + 4 + 5);
}

TEST_F(Browser, CompactToggleLaysOutAgain) {
    at("/home/user");
    press('m');
    EXPECT_EQ(state.lastLine, 7);
    EXPECT_EQ(node("/home/user")->y, 3);
    press('m');
    EXPECT_EQ(state.lastLine, 3);
    EXPECT_EQ(node("/home/user")->y, 1);
}

// ---- folding -------------------------------------------------------------------

TEST_F(Browser, MinusFoldsAndPlusUnfolds) {
    at("/home");
    press('-');
    EXPECT_EQ(node("/home")->fold, 1);
    EXPECT_EQ(state.lastLine, 1);
    EXPECT_EQ(node("/usr")->y, 1);
    press('+');
    EXPECT_EQ(node("/home")->fold, 0);
    EXPECT_EQ(state.lastLine, 3);
    press('-');
    press('=');
    EXPECT_EQ(node("/home")->fold, 0);
}

TEST_F(Browser, FoldKeysOnALeafChangeNothing) {
    at("/usr/bin");
    press('-');
    EXPECT_EQ(node("/usr/bin")->fold, 0);
    press('+');
    EXPECT_EQ(state.lastLine, 3);
}

TEST_F(Browser, RightUnfoldsAFoldedNodeAndEntersIt) {
    at("/home");
    press('-');
    // On a folded node 'l' first unfolds it and lays the tree out again, then moves to the first
    // child, all with one key press.
    press('l');
    EXPECT_EQ(node("/home")->fold, 0);
    EXPECT_EQ(cursor(), "/home/other");
    EXPECT_EQ(state.lastLine, 3);
}

TEST_F(Browser, CompactAltNavLeftFoldsFirst) {
    build(kFourPaths, GRAPH_COMPACT | GRAPH_ALT_NAV);
    at("/home");
    // In this mode the first 'h' on an open node folds it and leaves the cursor alone; only on the
    // folded node does 'h' go to the parent.
    press('h');
    EXPECT_EQ(cursor(), "/home");
    EXPECT_EQ(node("/home")->fold, 1);
    EXPECT_EQ(state.lastLine, 3); // root, home, usr, bin
    press('h');
    EXPECT_EQ(cursor(), "/");
}

struct FoldCase {
    const char* name;
    const char* start;
    int key;
    // The paths must be listed in the order of the loop in the test below, because the two vectors
    // are compared element by element.
    std::vector<const char*> folded; // nodes folded afterwards
    int lastLine;
};

class BrowserFold : public Browser, public ::testing::WithParamInterface<FoldCase> {};

// A deeper tree: every fold key shows its reach.
const std::vector<std::string> kDeep = {"/a/b/c/d", "/a/b/e", "/a/f/g", "/h/i"};

TEST_P(BrowserFold, FoldsExpectedNodes) {
    const FoldCase& c = GetParam();
    build(kDeep);
    at(c.start);
    press(c.key);
    std::vector<std::string> folded;
    // These six are the nodes with children in kDeep; the others are leaves and have nothing to
    // fold.
    for (const char* p : {"/", "/a", "/a/b", "/a/b/c", "/a/f", "/h"})
        if (node(p)->fold) folded.emplace_back(p);
    EXPECT_EQ(folded, std::vector<std::string>(c.folded.begin(), c.folded.end()));
    EXPECT_EQ(state.lastLine, c.lastLine);
    EXPECT_EQ(cursor(), c.start); // the cursor stays where it is
}

// Unfolded: line 0 / a b c d; 1 e; 2 f g; 3 h i.
const FoldCase kFolds[] = {
    {"CondenseFoldsTheCurrentLevel", "/a/b", 'c', {"/a/b", "/a/f"}, 2},
    {"CondenseOnTopDoesNothing", "/", 'c', {}, 3},
    {"CondenseSubdirsFoldsTheLevelBelow", "/a", 'C', {"/a/b", "/a/f"}, 2},
    {"CondenseSubdirsOnLeafDoesNothing", "/h/i", 'C', {}, 3},
    {"WFoldsCurrentAndSubdirLevels", "/a/b", 'w', {"/a/b", "/a/b/c", "/a/f"}, 2},
    {"WOnTopFoldsAllBelow", "/", 'w', {"/a", "/a/b", "/a/b/c", "/a/f", "/h"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Keys, BrowserFold, ::testing::ValuesIn(kFolds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Browser, UnfoldKeysUndoFolds) {
    build(kDeep);
    at("/");
    press('w');
    at("/a");
    // The reach is wider than the cursor's own subtree: pressed on /a it also clears the fold on
    // /h, and further down Ctrl-Y on /a/b clears the one on /a/f.
    press('y'); // unfolds below root again
    EXPECT_EQ(node("/a/b")->fold, 0);
    EXPECT_EQ(node("/h")->fold, 0);
    EXPECT_EQ(state.lastLine, 3);
    at("/a/b");
    press('c');
    press(18); // Ctrl-R: unfold everything
    EXPECT_EQ(node("/a/b")->fold, 0);
    EXPECT_EQ(node("/a/f")->fold, 0);
    EXPECT_EQ(state.lastLine, 3);
    press('w');
    press(25); // Ctrl-Y as 'y'
    EXPECT_EQ(node("/a/f")->fold, 0);
}

// ---- zoom ----------------------------------------------------------------------

TEST_F(Browser, ZoomInShowsTheSubtreeAloneAndZoomOutRestores) {
    // Both pointers are taken before the zoom, so that the checks look at the same nodes while
    // they are detached and after they are joined again.
    dirnode* user = node("/home/user");
    dirnode* home = node("/home");
    at("/home/user");
    press('z');
    // Zooming cuts the node's link to its parent and makes it the top of its own layout, which
    // starts at 0, 0.
    EXPECT_EQ(user->parent, nullptr);
    EXPECT_EQ(user->y, 0);
    EXPECT_EQ(user->x, 0);
    EXPECT_EQ(state.lastLine, 1); // user doc, then src
    EXPECT_STREQ(getZoomStackPath(tov_cwin.zoomStack.get()), "/home/user");
    EXPECT_EQ(cursor(), "/home/user");
    press('1');
    EXPECT_EQ(cursor(), "/home/user"); // the top is the zoomed node
    press('Z');
    EXPECT_EQ(user->parent, home);
    // Zooming out must restore every link: the parent, the sibling above, and the parent's list,
    // where user may be neither missing nor entered twice.
    EXPECT_EQ(user->up, node("/home/other"));
    EXPECT_EQ(home->subdirs.size(), 2u);
    EXPECT_EQ(state.lastLine, 3);
    EXPECT_EQ(user->y, 1);
    EXPECT_STREQ(getZoomStackPath(tov_cwin.zoomStack.get()), "");
}

TEST_F(Browser, NestedZoomJoinsRecordPaths) {
    at("/home");
    press(9); // Tab zooms in
    at("/home/user");
    press('i');
    // The records are joined with a slash and each path brings its own, "/home" and "/user" giving
    // "/home//user". The path reported for the cursor below has single slashes.
    EXPECT_STREQ(getZoomStackPath(tov_cwin.zoomStack.get()), "/home//user");
    press('l');
    EXPECT_EQ(cursor(), "/home/user/doc");
    press(15); // Ctrl-O zooms out once
    EXPECT_STREQ(getZoomStackPath(tov_cwin.zoomStack.get()), "/home");
    // One zoom out goes back by one level only, so the topmost node above the cursor is home; the
    // second one brings back the real root.
    EXPECT_EQ(endOfRecursionOfDirnodeParent(tov_cwin.curNode), node("/home"));
    press('o');
    EXPECT_EQ(endOfRecursionOfDirnodeParent(tov_cwin.curNode), root.get());
}

TEST_F(Browser, ZoomOnRootAndEmptyZoomOutDoNothing) {
    // The value -1 cannot come from a layout, so it shows whether a refused zoom wrote to the last
    // line after all.
    int last = -1;
    EXPECT_EQ(pushZoom(tov_cwin.zoomStack.get(), root.get(), &last), root.get());
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(isEmptyDirnode(tov_cwin.zoomStack.get()));
    EXPECT_EQ(popZoom(tov_cwin.zoomStack.get(), root.get(), &last), nullptr);
    EXPECT_EQ(pushZoom(nullptr, root.get(), &last), nullptr);
    EXPECT_EQ(popZoom(tov_cwin.zoomStack.get(), nullptr, &last), nullptr);
}

// ---- the selected path ---------------------------------------------------------

struct ResultCase {
    const char* name;
    std::vector<std::string> paths;
    const char* select;
    int useHome;
    const char* expected;
};

class BrowserResult : public Browser, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(BrowserResult, GivesPath) {
    const ResultCase& c = GetParam();
    build(c.paths);
    // Rows name the node by its path in the tree, which has a leading slash even for a drive:
    // "c:/data" is found as "/c:/data".
    char* p = browserResultPath(tov_cwin.zoomStack.get(), node(c.select), c.useHome);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, c.expected);
}

// With useHome set, one letter and a colon after the slash count as a drive: the slash is dropped,
// and a bare "/c:" becomes "c:/". Two letters before the colon, as in "/ab:", are an ordinary
// name, and without useHome nothing is changed.
const ResultCase kResults[] = {
    {"PlainPathKeepsItsSlash", {"/home/user"}, "/home/user", 1, "/home/user"},
    {"PlainPathWithoutHome", {"/home/user"}, "/home/user", 0, "/home/user"},
    {"RootIsSlash", {"/home/user"}, "/", 1, "/"},
    {"DrivePrefixLosesTheSlash", {"c:/data"}, "/c:/data", 1, "c:/data"},
    {"BareDriveGetsItsRoot", {"c:/data"}, "/c:", 1, "c:/"},
    {"DriveLikeNameWithoutHomeStays", {"c:/data"}, "/c:/data", 0, "/c:/data"},
    {"ColonLaterIsNoDrive", {"/ab:/x"}, "/ab:/x", 1, "/ab:/x"},
};

INSTANTIATE_TEST_SUITE_P(Rules, BrowserResult, ::testing::ValuesIn(kResults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Browser, SelectingTheZoomedTopGivesItsPath) {
    at("/home/user");
    press('z');
    EXPECT_STREQ(browserResultPath(tov_cwin.zoomStack.get(), tov_cwin.curNode, 1), "/home/user");
    // Below the zoomed node the result is the recorded path followed by the rest of the way down,
    // with the zoomed node's name appearing once.
    press('l');
    EXPECT_STREQ(browserResultPath(tov_cwin.zoomStack.get(), tov_cwin.curNode, 1),
                 "/home/user/doc");
}

TEST_F(Browser, OverlongPathIsRejectedNotCut) {
    std::string a(600, 'a'), b(600, 'b');
    build({"/" + a + "/" + b});
    at("/" + a);
    press('z');
    press('l');
    // Each part has 601 characters and fits alone, but together they make 1202. The result is null
    // rather than a shortened path, which would name a different directory.
    EXPECT_EQ(browserResultPath(tov_cwin.zoomStack.get(), tov_cwin.curNode, 0), nullptr);
    press('h');
    EXPECT_STREQ(browserResultPath(tov_cwin.zoomStack.get(), tov_cwin.curNode, 0),
                 ("/" + a).c_str());
}

TEST_F(Browser, DrivePathOfFullLengthFitsOnceTheSlashIsDropped) {
    std::string name(1020, 'x'); // c:/ + 1020 = 1023 characters
    build({"c:/" + name});
    dirnode* n = node("/c:/" + name);
    // The tree path is the slash, "c:/" and 1020 letters, 1024 characters, one more than the 1023
    // that fit. The length must therefore be judged after the slash is dropped; without useHome
    // the slash stays and the same node is refused.
    ASSERT_EQ(std::string(getNodeFullPath(n)).size(), 1024u);
    const char* p = browserResultPath(tov_cwin.zoomStack.get(), n, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), "c:/" + name);
    EXPECT_EQ(browserResultPath(tov_cwin.zoomStack.get(), n, 0), nullptr);
}

// ---- help ------------------------------------------------------------------------

TEST(BrowserHelp, FourPagesFitAboveTheirPrompt) {
    auto pages = browserHelpPages();
    ASSERT_EQ(pages.size(), 4u);
    const int rows[] = {16, 12, 18, 11};
    const char* first[] = {"NAVIGATION MODE (1/2):", "NAVIGATION MODE (2/2):",
                           "SEARCH MODE with wildcard and subdir support:", "ZOOMING:"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].pressRow, rows[i]);
        EXPECT_STREQ(pages[i].lines[0], first[i]);
        // Rows count from 0, so a page with as many lines as pressRow ends on the row just above
        // the prompt. The next check keeps the prompt itself within the smallest height for help.
        EXPECT_LE(static_cast<int>(pages[i].lines.size()), pages[i].pressRow);
        EXPECT_LT(pages[i].pressRow, HELP_MIN_HEIGHT);
    }
}

} // namespace
