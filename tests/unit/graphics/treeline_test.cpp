/*
 * Checks how the tree is turned into text, and how the view is placed on the screen. getTreeLine
 * builds one line as internal codes for line drawing and cursor marks, treeDumpText renders such a
 * line as plain ASCII, and treeLineColumns measures its width. The tests compare both whole dumps
 * and single lines with exact text, and tie the text back to the x and y values from the layout.
 * For this to work a tree must be laid out in the same mode as it is drawn, and again after a fold
 * changes. Further tests cover scrolling geometry and the pending-resize flag.
 */
#include "graph_tree.h"

#include "graphics/graphics.h"
#include "graphics/graphmode.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

using namespace graphtest;

namespace {

std::string dump(const dirnode* root, int mode) {
    testing::internal::CaptureStdout();
    dumpTree(root, mode);
    return testing::internal::GetCapturedStdout();
}

// The line of line L as the browser builds it, in dump rendering.
std::string lineText(dirnode* root, int L, int mode, const dirnode* cursor = nullptr) {
    dirnode* end = nullptr;
    std::vector<dirnode*> all;
    preorder(root, all, true);
    // getTreeLine wants the last node of the line. In compact mode a line has a single node; in
    // wide mode it is the one that continues to no child, and a folded node counts as such. Hidden
    // nodes are left out because their stale y could equal L.
    for (dirnode* n : all)
        if (n->y == L && ((mode & GRAPH_COMPACT) || !dirHasSubdirs(n))) end = n;
    return treeDumpText(getTreeLine(end, L, &L, cursor, 0, &mode));
}

} // namespace

TEST(TreeDump, WideExample) {
    dirnodePtr root = exampleTree();
    EXPECT_EQ(dump(root.get(), 0), " / -+- home -+- other \n"
                                   "    |        `- user -+- doc \n"
                                   "    |                 `- src \n"
                                   "    `- usr --- bin \n");
}

TEST(TreeDump, CompactExample) {
    dirnodePtr root = exampleTree(GRAPH_COMPACT);
    // Each level adds four columns. They hold a bar as long as the ancestor has a later sibling,
    // as under /home, and blanks after the last one, as under /usr.
    EXPECT_EQ(dump(root.get(), GRAPH_COMPACT), " / \n"
                                               " |-- home \n"
                                               " |   |-- other \n"
                                               " |   `-- user \n"
                                               " |       |-- doc \n"
                                               " |       `-- src \n"
                                               " `-- usr \n"
                                               "     `-- bin \n");
}

TEST(TreeDump, OnlyTheRootAndNullNodes) {
    dirnodePtr root = createRootNode();
    int mode = 0;
    setXYTree(root.get(), mode);
    EXPECT_EQ(dump(root.get(), 0), " / \n");
    EXPECT_EQ(dump(root.get(), GRAPH_COMPACT), " / \n");
    // A missing tree prints nothing at all, not even an empty line, and a missing end node gives a
    // null line.
    EXPECT_EQ(dump(nullptr, 0), "");
    EXPECT_EQ(getTreeLine(nullptr, 0, nullptr, nullptr, 0, &mode), nullptr);
}

TEST(TreeDump, DumpIgnoresFoldsAndCJK) {
    dirnodePtr root = exampleTree(GRAPH_CJK);
    // The tree was laid out for double-width cells, where /home has x 9, yet the dump places it as
    // in the plain wide layout.
    EXPECT_EQ(dump(root.get(), GRAPH_CJK).substr(0, 22), " / -+- home -+- other ");
}

// In every line, every visible node's segment starts at its x, counted in
// the columns of the drawing (double-width cells with CJK).
TEST(TreeLine, SegmentsStartAtTheLayoutColumn) {
    for (int mode :
         {0, GRAPH_COMPACT, GRAPH_CJK, GRAPH_CJK | GRAPH_COMPACT, GRAPH_CJK | GRAPH_ASCII}) {
        // The paths give nodes with one child, with several and with none, on different levels, so
        // each kind of connector appears to the left of some name.
        dirnodePtr root = makeTree({"/home/user/src", "/home/user/doc/a", "/home/user/doc/b",
                                    "/home/other", "/usr/bin", "/usr/lib/x", "/var"},
                                   mode);
        std::vector<dirnode*> all;
        preorder(root.get(), all);
        for (dirnode* n : all) {
            // A wide line runs on through first children, so its end node is found by following
            // them down from n. In compact mode n itself ends its line.
            dirnode* end = n;
            if (!(mode & GRAPH_COMPACT))
                while (dirHasSubdirs(end)) end = end->subdirs[0].get();
            int L = n->y;
            const char* line = getTreeLine(end, L, &L, n, 0, &mode);
            // n is passed as the cursor, so the mark stands directly before its name and shows
            // where its segment begins. The width of the text before it must equal x, for example
            // the 6 columns of " / -+-" for /home.
            const char* mark = std::strchr(line, TREE_MARK_ON);
            ASSERT_NE(mark, nullptr) << getNodeFullPath(n);
            std::string before(line, static_cast<std::size_t>(mark - line));
            EXPECT_EQ(treeLineColumns(before.c_str(), mode), n->x)
                << getNodeFullPath(n) << " mode " << mode;
            EXPECT_EQ(std::string(mark + 1, std::strlen(n->name)), n->name);
            EXPECT_EQ(mark[1 + std::strlen(n->name)], TREE_MARK_OFF);
        }
    }
}

TEST(TreeLine, CursorIsMarked) {
    dirnodePtr root = exampleTree();
    // The marks take the place of the blanks around the name, so moving the cursor does not shift
    // the rest of the line.
    EXPECT_EQ(lineText(root.get(), 3, 0, at(root.get(), "/usr")), "    `-<usr>--- bin ");
    EXPECT_EQ(lineText(root.get(), 0, 0, root.get()), "<\x2f>-+- home -+- other ");
}

struct FoldCase {
    const char* name;
    int mode;
    const char* folded;
    int line;
    const char* expect;
};

class TreeLineFold : public testing::TestWithParam<FoldCase> {};

TEST_P(TreeLineFold, ConnectorIntoFoldedNodeEndsInPlus) {
    const FoldCase& c = GetParam();
    dirnodePtr root = exampleTree(c.mode);
    // The fold is set on the finished tree, so the layout has to run again before drawing;
    // otherwise the lines below would keep their old numbers.
    at(root.get(), c.folded)->fold = 1;
    int mode = c.mode;
    setXYTree(root.get(), mode);
    EXPECT_EQ(lineText(root.get(), c.line, c.mode), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Both, TreeLineFold,
    testing::Values(FoldCase{"WideFirstOfSeveral", 0, "/home/other", 0, " / -+- home -++ other "},
                    FoldCase{"WideOnlyChild", 0, "/usr", 0, " / -+- home -+- other "},
                    FoldCase{"WideLastStart", 0, "/usr", 3, "    `+ usr "},
                    FoldCase{"WideMiddleStart", 0, "/home/user", 1, "    |        `+ user "},
                    FoldCase{"WideFoldedTopChild", 0, "/home", 0, " / -++ home "},
                    FoldCase{"WideFoldedRoot", 0, "/", 0, " / "},
                    FoldCase{"CompactLastChild", GRAPH_COMPACT, "/usr", 6, " `-+ usr "},
                    FoldCase{"CompactNextSibling", GRAPH_COMPACT, "/home/user", 3,
                             " |   `-+ user "},
                    FoldCase{"CompactHome", GRAPH_COMPACT, "/home", 1, " |-+ home "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TreeLine, FoldArgumentStandsForTheFirstTarget) {
    dirnodePtr root = exampleTree();
    int mode = 0;
    int L = 0;
    dirnode* other = at(root.get(), "/home/other");
    // No node has its fold flag set here; the argument 1 alone makes the connector into
    // /home/other end in a plus, as if that node were folded.
    EXPECT_EQ(treeDumpText(getTreeLine(other, 0, &L, nullptr, 1, &mode)), " / -+- home -++ other ");
}

TEST(TreeLine, RenderingsAndColumns) {
    const char codes[] = {TREE_HLINE,   TREE_VLINE,    TREE_LTEE,  TREE_LLCORNER, TREE_TTEE,
                          TREE_MARK_ON, TREE_MARK_OFF, TREE_BLANK, 'a',           0};
    EXPECT_EQ(treeDumpText(codes), "-||`+<> a");
    // Nine characters take nine columns normally. With double-width cells six of them count twice,
    // 9 + 6 = 15, and the ASCII flag cancels this.
    EXPECT_EQ(treeLineColumns(codes, 0), 9);
    EXPECT_EQ(treeLineColumns(codes, GRAPH_CJK), 15);
    EXPECT_EQ(treeLineColumns(codes, GRAPH_CJK | GRAPH_ASCII), 9);
}

TEST(TreeLine, PathTooLong) {
    // Wide: 12 levels of 180-character names pass the 2048-byte line.
    std::string p;
    for (int i = 0; i < 12; ++i) p += "/" + std::string(180, static_cast<char>('a' + i));
    dirnodePtr root = makeTree({p.substr(0, 1000).c_str(), p.c_str()});
    // The shortened name is a prefix of the full one and sorts before it, so following the last
    // child leads down the long branch.
    dirnode* leaf = root.get();
    while (!leaf->subdirs.empty()) leaf = leaf->subdirs.back().get();
    int mode = 0;
    int L = leaf->y;
    EXPECT_STREQ(getTreeLine(leaf, L, &L, nullptr, 0, &mode), TREE_PATH_TOO_LONG);
    // The dump writes the error text in place of the line that does not fit and still returns.
    EXPECT_NE(dump(root.get(), 0).find("Tov: error: path too long\n"), std::string::npos);

    // Compact: 600 levels of one-letter names need 2400 bytes of prefixes.
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "/x";
    dirnodePtr root2 = makeTree({deep.c_str()}, GRAPH_COMPACT);
    leaf = root2.get();
    while (!leaf->subdirs.empty()) leaf = leaf->subdirs[0].get();
    mode = GRAPH_COMPACT;
    L = leaf->y;
    EXPECT_STREQ(getTreeLine(leaf, L, &L, nullptr, 0, &mode), TREE_PATH_TOO_LONG);
    // A line that fits is built normally.
    dirnode* shallow = root2->subdirs[0]->subdirs[0].get();
    L = shallow->y;
    // This node is at depth 2 in the same tree, so an overlong line elsewhere does not affect it.
    // Its ancestors have no further siblings, hence blanks instead of bars.
    EXPECT_EQ(treeDumpText(getTreeLine(shallow, L, &L, nullptr, 0, &mode)), "     `-- x ");
}

TEST(TreeLine, CompactPrefixesInFrontOfAText) {
    dirnodePtr root = exampleTree(GRAPH_COMPACT);
    // dst goes in holding the text and comes out with the prefixes before it, so it needs the full
    // line size. tmp is passed uninitialized as working space of the same size.
    char dst[TREE_LINE_SIZE] = " doc ";
    char tmp[TREE_LINE_SIZE];
    getCompactTreeLine(at(root.get(), "/home/user/doc"), 4, nullptr, dst, tmp);
    EXPECT_EQ(treeDumpText(dst), " |       |-- doc ");
}

struct ViewCase {
    const char* name;
    int cursorRow, xOffset, shift, recentre, height, cols, curX, curY;
    const char* curName;
    TreeView expect;
};

class TreeViewGeometry : public testing::TestWithParam<ViewCase> {};

TEST_P(TreeViewGeometry, RowsAndOffsets) {
    const ViewCase& c = GetParam();
    // The geometry needs only position and name, so a single node without a tree is enough.
    dirnode n;
    n.x = c.curX;
    n.y = c.curY;
    n.name = c.curName;
    TreeView v =
        treeViewGeometry(c.cursorRow, c.xOffset, c.shift, c.recentre, c.height, c.cols, &n);
    EXPECT_EQ(v.cursorRow, c.expect.cursorRow);
    EXPECT_EQ(v.top, c.expect.top);
    EXPECT_EQ(v.xOffset, c.expect.xOffset);
}

INSTANTIATE_TEST_SUITE_P(
    Refresh, TreeViewGeometry,
    testing::Values(ViewCase{"FirstDrawCentres", -1, 0, 0, 0, 21, 80, 0, 40, "a", {10, 30, 0}},
                    ViewCase{"NearStartTopIsZero", -1, 0, 0, 0, 21, 80, 0, 3, "a", {10, 0, 0}},
                    ViewCase{"MoveDownScrolls", 10, 0, -1, 0, 21, 80, 0, 41, "a", {11, 30, 0}},
                    ViewCase{"BottomMargin", 19, 0, -1, 0, 21, 80, 0, 60, "a", {19, 41, 0}},
                    ViewCase{"TopMargin", 1, 0, 1, 0, 21, 80, 0, 60, "a", {1, 59, 0}},
                    ViewCase{"Recentre", 3, 0, 5, 1, 21, 80, 0, 60, "a", {5, 55, 0}},
                    ViewCase{
                        "ScrollRightJustEnough", 10, 0, 0, 0, 21, 80, 75, 40, "abcd", {10, 30, 2}},
                    ViewCase{"OffsetStays", 10, 5, 0, 0, 21, 80, 76, 40, "abcd", {10, 30, 5}},
                    ViewCase{"BackWhenStartLeftView",
                             10,
                             30,
                             0,
                             0,
                             21,
                             80,
                             20,
                             40,
                             "x"
                             "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                             {10, 30, 7}},
                    ViewCase{"FitsResets", 10, 30, 0, 0, 21, 80, 10, 40, "abc", {10, 30, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TreeResize, HandlerOnlyRecordsTheEvent) {
    auto old = std::signal(SIGWINCH, signalSigwinch);
    // Takes away an event that may already be pending, so that the counts below start from zero.
    treeTakeResize();
    std::raise(SIGWINCH);
    std::raise(SIGWINCH); // re-armed: still ours, still one pending event
    // std::signal returns the handler that was installed until now. Getting signalSigwinch back
    // shows that it survived two deliveries, which matters where a handler is reset to the default
    // on delivery.
    EXPECT_EQ(std::signal(SIGWINCH, signalSigwinch), &signalSigwinch);
    // Two signals give a single event: the state is a flag that taking it clears, not a counter.
    EXPECT_EQ(treeTakeResize(), 1);
    EXPECT_EQ(treeTakeResize(), 0);
    std::signal(SIGWINCH, old);
}
