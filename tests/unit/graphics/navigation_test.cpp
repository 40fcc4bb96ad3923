/*
 * Checks cursor movement and typed search over the laid-out tree. A table of single moves on the
 * example tree fixes the expected target of each, fixture tests cover folding and zooming, and a
 * randomized test compares the navigation functions with slow step-by-step reference walks. The
 * navigation code reads the mode from the global tov_cwin, so each test must set the same mode
 * there as it used for the layout, and reset it afterwards so that later tests start clean.
 */
#include "graph_tree.h"

#include "graphics/graphics.h"
#include "graphics/graphmode.h"
#include "graphics/navigation.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

using namespace graphtest;

namespace {

// Each test gets a fresh wide example tree. TearDown clears the global cursor while the tree still
// exists, because root is destroyed only afterwards and the pointer would otherwise dangle.
class Nav : public testing::Test {
  protected:
    void SetUp() override { use(0); }
    void TearDown() override {
        tov_cwin.graphics_mode = 0;
        tov_cwin.curNode = nullptr;
    }
    // Replaces the whole tree, so node pointers obtained before the call are invalid after it.
    // Look nodes up again with n.
    void use(int mode) {
        tov_cwin.graphics_mode = mode;
        root = exampleTree(mode);
    }
    dirnode* n(const char* path) { return at(root.get(), path); }
    std::string path(const dirnode* node) { return node ? getNodeFullPath(node) : "(null)"; }
    dirnodePtr root;
};

// The operation receives a lookup function instead of nodes because the table is filled in before
// any test has built a tree. The paths are resolved only when the test body runs op.
struct Move {
    const char* name;
    int mode; // layout and tov_cwin bits
    std::function<dirnode*(dirnode* (*)(const char*))> op;
    const char* expect;
};

// The operations take a plain function pointer, which cannot carry a captured tree. The tree
// therefore lives at namespace scope and is set by the test body before op runs.
dirnodePtr moveTree;
dirnode* moveNode(const char* p) {
    return at(moveTree.get(), p);
}

class NavMove : public testing::TestWithParam<Move> {};

TEST_P(NavMove, GivesTheNodeOfTheExample) {
    const Move& m = GetParam();
    // The mode goes both into the global and into the layout. If they differed, a move could read
    // coordinates as wide that were computed as compact.
    tov_cwin.graphics_mode = m.mode;
    moveTree = exampleTree(m.mode);
    dirnode* r = m.op(moveNode);
    // A null result is turned into text so that the table can expect "(null)" for lines outside
    // the tree.
    EXPECT_EQ(r ? std::string(getNodeFullPath(r)) : "(null)", m.expect);
    tov_cwin.graphics_mode = 0;
    moveTree.reset();
}

using F = dirnode* (*)(const char*);
// The wide tree has these lines: 0 holds /, home and other; 1 holds user and doc; 2 holds src; 3
// holds usr and bin. Down from /home/user has no lower sibling, so the walk passes doc, src and
// usr, which have other depths, and ends at /usr/bin. From /home/user/src no later node has depth
// 3, so the plain next node /usr is the answer. GRAPH_ALT_NAV turns these jumps off and the cursor
// stays. Backward search for "us" from /usr passes src and doc and stops at /home/user.
INSTANTIATE_TEST_SUITE_P(
    Examples, NavMove,
    testing::Values(
        Move{"AnyNodeInLevel1", 0, [](F n) { return getAnyNodeInLevel(n("/usr/bin"), 1); },
             "/home/user"},
        Move{"AnyNodeInLevel3", 0, [](F n) { return getAnyNodeInLevel(n("/"), 3); }, "/usr"},
        Move{"AnyNodeInLevelPastEnd", 0, [](F n) { return getAnyNodeInLevel(n("/"), 4); },
             "(null)"},
        Move{"AnyNodeInLevelNegative", 0, [](F n) { return getAnyNodeInLevel(n("/"), -1); },
             "(null)"},
        Move{"AnyNodeInLevelCompact", GRAPH_COMPACT,
             [](F n) { return getAnyNodeInLevel(n("/"), 5); }, "/home/user/src"},
        Move{"LastInSameLevel", 0, [](F n) { return getLastNodeInSameLevel(n("/home/user")); },
             "/home/user/doc"},
        Move{"LastInSameLevelCompact", GRAPH_COMPACT,
             [](F n) { return getLastNodeInSameLevel(n("/home/user")); }, "/home/user"},
        Move{"PrevSameLine", 0, [](F n) { return getNodePrev(n("/home/user/doc")); }, "/home/user"},
        Move{"PrevLineEnd", 0, [](F n) { return getNodePrev(n("/home/user")); }, "/home/other"},
        Move{"PrevRoot", 0, [](F n) { return getNodePrev(n("/")); }, "/"},
        Move{"NextCiclicWraps", 0, [](F n) { return nextNodeCiclic(n("/usr/bin")); }, "/"},
        Move{"PrevCiclicWraps", 0, [](F n) { return prevNodeCiclic(n("/")); }, "/usr/bin"},
        Move{"LastDescendant", 0, [](F n) { return getLastDescendant(n("/home/other")); },
             "/usr/bin"},
        Move{"CursRightSibling", 0, [](F n) { return getNodeCursRight(n("/home/other"), 0); },
             "/home/user"},
        Move{"CursRightAncestorSibling", 0,
             [](F n) { return getNodeCursRight(n("/home/user/src"), 0); }, "/usr"},
        Move{"CursRightLast", 0, [](F n) { return getNodeCursRight(n("/usr/bin"), 0); },
             "/usr/bin"},
        Move{"CursRightAltNav", 0,
             [](F n) { return getNodeCursRight(n("/home/other"), GRAPH_ALT_NAV); }, "/home/other"},
        Move{"CursRightChild", 0, [](F n) { return getNodeCursRight(n("/home"), 0); },
             "/home/other"},
        Move{"DownNaturalSibling", 0,
             [](F n) { return getNodeCursDownNatural(n("/home/other"), 0); }, "/home/user"},
        Move{"DownNaturalCousinDoc", 0,
             [](F n) { return getNodeCursDownNatural(n("/home/user/doc"), 0); }, "/home/user/src"},
        Move{"DownNaturalNoCousin", 0,
             [](F n) { return getNodeCursDownNatural(n("/home/user/src"), 0); }, "/usr"},
        Move{"DownNaturalCousin", 0, [](F n) { return getNodeCursDownNatural(n("/home/user"), 0); },
             "/usr/bin"},
        Move{"DownNaturalAltNav", 0,
             [](F n) { return getNodeCursDownNatural(n("/home/user"), GRAPH_ALT_NAV); },
             "/home/user"},
        Move{"DownNaturalLastNode", 0, [](F n) { return getNodeCursDownNatural(n("/usr/bin"), 0); },
             "/usr/bin"},
        Move{"UpNaturalSibling", 0, [](F n) { return getNodeCursUpNatural(n("/usr"), 0); },
             "/home"},
        Move{"UpNaturalCousin", 0, [](F n) { return getNodeCursUpNatural(n("/usr/bin"), 0); },
             "/home/user"},
        Move{"UpNaturalAltNav", 0,
             [](F n) { return getNodeCursUpNatural(n("/usr/bin"), GRAPH_ALT_NAV); }, "/usr/bin"},
        Move{"UpNaturalNoCousin", 0, [](F n) { return getNodeCursUpNatural(n("/home/other"), 0); },
             "/home"},
        Move{"UpNaturalRoot", 0, [](F n) { return getNodeCursUpNatural(n("/"), 0); }, "/"},
        Move{"CursUp", 0, [](F n) { return getNodeCursUp(n("/home/other")); }, "/home"},
        Move{"CursDownToChild", 0, [](F n) { return getNodeCursDown(n("/home/user")); },
             "/home/user/doc"},
        Move{"CursDownNextLine", 0, [](F n) { return getNodeCursDown(n("/home/user/src")); },
             "/usr"},
        Move{"LnUp", 0, [](F n) { return getNodeLnUp(n("/usr/bin")); }, "/home/user/src"},
        Move{"LnDn", 0, [](F n) { return getNodeLnDn(n("/usr/bin")); }, "/usr/bin"},
        Move{"SameNameOnlyItself", 0,
             [](F n) { return findDirInCicle("doc", n("/home/user/doc"), 1, 0, 0); },
             "/home/user/doc"},
        Move{"TypedSearch", 0, [](F n) { return findDirInCicle("s", n("/"), 0, 0, 0); },
             "/home/user/src"},
        Move{"TypedSearchBackward", 0, [](F n) { return findDirInCiclePrev("u", n("/"), 0, 0, 0); },
             "/usr"},
        Move{"TypedSearchBackwardUs", 0,
             [](F n) { return findDirInCiclePrev("us", n("/usr"), 0, 0, 0); }, "/home/user"},
        Move{"TypedSearchWithPath", 0,
             [](F n) { return findDirInCicle("user/d", n("/"), 0, 0, 0); }, "/home/user/doc"},
        Move{"TypedSearchNoMatchStays", 0,
             [](F n) { return findDirInCicle("zz", n("/home"), 0, 0, 0); }, "/home"},
        Move{"TypedSearchIgnoreCase", 0, [](F n) { return findDirInCicle("USR", n("/"), 0, 1, 0); },
             "/usr"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Nav, DepthAndAccessors) {
    EXPECT_EQ(getNodeDepth(n("/")), 0);
    EXPECT_EQ(getNodeDepth(n("/home/user/src")), 3);
    // Left and Right mean parent and first child, Up and Down mean neighbouring siblings. Unlike
    // the cursor moves, these give null at an edge instead of the node itself.
    EXPECT_EQ(Left(n("/home")), n("/"));
    EXPECT_EQ(Right(n("/home")), n("/home/other"));
    EXPECT_EQ(Right(n("/usr/bin")), nullptr);
    EXPECT_EQ(Down(n("/home")), n("/usr"));
    EXPECT_EQ(Up(n("/home")), nullptr);
    EXPECT_EQ(getAnyNodeInLevel(nullptr, 0), nullptr);
    EXPECT_EQ(nextNodeCiclic(nullptr), nullptr);
}

TEST_F(Nav, FoldRelayoutHidesChildren) {
    int last = -1;
    setFoldRelayout(n("/home"), 1, &last);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(Right(n("/home")), nullptr);
    EXPECT_EQ(n("/usr")->y, 1);
    EXPECT_EQ(n("/usr/bin")->y, 1);
    // The children are still in the list but no longer take part in moves: the step after /home
    // skips other, user, doc and src.
    EXPECT_EQ(nextNodeCiclic(n("/home")), n("/usr"));
    EXPECT_EQ(getAnyNodeInLevel(n("/"), 1), n("/usr"));
    setFoldRelayout(n("/home"), 0, &last);
    EXPECT_EQ(last, 3);
}

TEST_F(Nav, CompactAltNavLeftFoldsTheCursor) {
    use(GRAPH_COMPACT | GRAPH_ALT_NAV);
    tov_cwin.curNode = n("/home");
    int last = -1;
    // In this mode, left on an open node folds it and keeps the cursor there. The tree then has
    // four lines, for /, home, usr and bin, so the last line is 3.
    EXPECT_EQ(getNodeCursLeft(n("/home"), &last), n("/home"));
    EXPECT_EQ(n("/home")->fold, 1);
    EXPECT_EQ(last, 3);
    // Folded now: left goes to the parent.
    EXPECT_EQ(getNodeCursLeft(n("/home"), &last), n("/"));
    use(0);
    // Without the alternative navigation, left goes straight to the parent and folds nothing. At
    // the root it stays put.
    EXPECT_EQ(getNodeCursLeft(n("/home"), &last), n("/"));
    EXPECT_EQ(getNodeCursLeft(n("/"), &last), n("/"));
}

TEST_F(Nav, ZoomedTopBoundsEveryMove) {
    dirnode* home = n("/home");
    // Zooming is imitated by cutting the links that lead out of /home and laying it out again from
    // 0,0. The child list of the root still holds the node, so the tree stays complete for its
    // destruction.
    home->parent = nullptr;
    home->down = nullptr;
    home->x = home->y = 0;
    setXYTree(home, tov_cwin.graphics_mode);
    dirnode* src = n("/home/user/src"); // found before the unlink below
    EXPECT_EQ(getLastDescendant(src), src);
    // Moves find the top by following parents, so wrapping past the last node leads to /home and
    // not to the real root, and /usr cannot be reached.
    EXPECT_EQ(nextNodeCiclic(src), home);
    EXPECT_EQ(getAnyNodeInLevel(src, 0), home);
    EXPECT_STREQ(getNodeFullPath(src), "/user/src");
    EXPECT_EQ(findDirInCicle("src", home, 0, 0, 0), src);
}

// ---- the fast walks against the walks the way they are defined ------------

dirnode* refSuccessor(dirnode* node) {
    // Gives the next node in reading order. On the last node it returns that node itself, which
    // the loop in refDownNatural uses as its end condition.
    return getNodeCursRight(node, 0);
}

dirnode* refDownNatural(dirnode* node) {
    // A lower sibling wins at once. Otherwise the walk goes forward to the first node of equal
    // depth, and if the tree ends before one is found, the result is the node directly after the
    // start.
    if (node->down) return node->down;
    const int d = getNodeDepth(node);
    dirnode* p = node;
    for (;;) {
        dirnode* s = refSuccessor(p);
        if (s == p) return refSuccessor(node);
        if (getNodeDepth(s) == d) return s;
        p = s;
    }
}

dirnode* refPrevSameDepth(dirnode* node) {
    dirnode* p = getNodePrev(node);
    if (p == node) return p;
    // Needs no special case for an upper sibling: the nodes between the two are descendants of
    // that sibling and thus deeper, so the backward walk reaches it first. If the root is reached
    // without a match, the answer is the node just before the start, for example /home for
    // /home/other.
    const int d = getNodeDepth(node);
    for (;;) {
        if (getNodeDepth(p) == d) return p;
        dirnode* q = getNodePrev(p);
        if (q == p) return getNodePrev(node);
        p = q;
    }
}

// The first visible node on a line, by walking the reading order.
dirnode* refFirstOnLine(dirnode* top, int line) {
    std::vector<dirnode*> all;
    // Only visible nodes are collected, since hidden ones keep old line numbers that could match
    // by accident. In the wide layout several nodes share a line, and pre-order meets the leftmost
    // first.
    preorder(top, all, true);
    for (dirnode* v : all)
        if (v->y == line) return v;
    return nullptr;
}

TEST(NavProperty, FastWalksAgreeWithTheirDefinitions) {
    // The seed is fixed, so a failing round comes back with the same trees on the next run.
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        const int mode = (round % 2) ? GRAPH_COMPACT : 0;
        tov_cwin.graphics_mode = mode;
        dirnodePtr root = createRootNode();
        // Forty paths of one to five levels over just three names overlap heavily, which gives
        // shared parents, repeated paths and uneven depths.
        for (int i = 0; i < 40; ++i) {
            std::string p;
            int depth = 1 + static_cast<int>(rng() % 5);
            for (int k = 0; k < depth; ++k)
                p += "/" + std::string(1, static_cast<char>('a' + rng() % 3));
            addPath(p.data(), root.get());
        }
        sortTree(root.get());
        std::vector<dirnode*> all;
        preorder(root.get(), all);
        // Folds about one in five nodes that have children. This has to happen before setXYTree,
        // which gives no lines to what lies below a folded node.
        for (dirnode* v : all)
            if (!v->subdirs.empty() && rng() % 5 == 0) v->fold = 1;
        int m = mode;
        setXYTree(root.get(), m);
        std::vector<dirnode*> vis;
        preorder(root.get(), vis, true);
        const int lastLine = getLastDescendant(root.get())->y;
        // The range reaches one line beyond each end, where both sides must give null. Starting
        // from the last visible node shows that the result does not depend on where the search
        // begins.
        for (int line = -1; line <= lastLine + 1; ++line)
            ASSERT_EQ(getAnyNodeInLevel(vis.back(), line), refFirstOnLine(root.get(), line))
                << "line " << line;
        for (std::size_t i = 0; i < vis.size(); ++i) {
            dirnode* v = vis[i];
            // Reading order is pre-order of the visible nodes.
            ASSERT_EQ(nextNodeCiclic(v), i + 1 < vis.size() ? vis[i + 1] : root.get());
            // Both cyclic moves must wrap: the last node is followed by the root, and the root is
            // preceded by the last visible node.
            ASSERT_EQ(prevNodeCiclic(v), i ? vis[i - 1] : vis.back());
            ASSERT_EQ(getNodeCursDownNatural(v, 0), refDownNatural(v)) << getNodeFullPath(v);
            ASSERT_EQ(getNodePrevSameDepth(v), refPrevSameDepth(v)) << getNodeFullPath(v);
        }
    }
    tov_cwin.graphics_mode = 0;
}

} // namespace
