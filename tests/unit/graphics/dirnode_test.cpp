/*
 * Exercises the directory tree behind the graphical view: building it from path strings, name sets
 * and files, looking up nodes, assigning coordinates, and the low-level child-list operations.
 * Most tests grow a tree with makeTree or exampleTree, which add the paths, sort and lay out in
 * that order, and then fetch nodes with at. A lookup with at ends at the deepest matching node
 * instead of failing, so the tests compare a full path or a pointer to prove that a node exists.
 * Sibling and parent links duplicate what the child lists say, and expectLinked checks that both
 * stay in step after edits and sorts.
 */
#include "graph_tree.h"

#include "graphics/dirnode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace graphtest;

namespace {

std::vector<std::string> childNames(const dirnode* n) {
    std::vector<std::string> v;
    for (auto& c : n->subdirs) v.emplace_back(c->name);
    return v;
}

// Sibling links follow the list order.
void expectLinked(const dirnode* n) {
    // Recurses through the whole tree, so one call on the root checks each node below it. The
    // first child must have a null up link and the last a null down link; there is no wrap-around
    // at the ends.
    for (std::size_t i = 0; i < n->subdirs.size(); ++i) {
        const dirnode* c = n->subdirs[i].get();
        EXPECT_EQ(c->parent, n);
        EXPECT_EQ(c->up, i ? n->subdirs[i - 1].get() : nullptr);
        EXPECT_EQ(c->down, i + 1 < n->subdirs.size() ? n->subdirs[i + 1].get() : nullptr);
        expectLinked(c);
    }
}

// Holds a file on disk for the lifetime of the object. Keep the object alive until the code that
// reads path() has returned, because the destructor deletes the file.
class TempFile {
  public:
    explicit TempFile(const std::string& content) {
        char tmpl[] = "/tmp/tov-graph-XXXXXX";
        // mkstemp replaces the X characters inside tmpl itself, so tmpl has to be a writable
        // array, and path_ may only be copied from it after the call.
        int fd = mkstemp(tmpl);
        path_ = tmpl;
        if (fd >= 0) {
            (void)!write(fd, content.data(), content.size());
            close(fd);
        }
    }
    ~TempFile() { std::filesystem::remove(path_); }
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
};

} // namespace

TEST(DirnodeBuild, RepeatedAndSlashedPathsShareNodes) {
    // Leading, doubled and trailing slashes carry no meaning, so the first three spellings end at
    // one node. The paths "///" and "" have no components and add nothing.
    dirnodePtr root = makeTree({"/home/user", "home//user/", "/home/user/", "///", ""});
    ASSERT_EQ(childNames(root.get()), std::vector<std::string>{"home"});
    EXPECT_EQ(childNames(root->subdirs[0].get()), std::vector<std::string>{"user"});
    EXPECT_TRUE(root->subdirs[0]->subdirs[0]->subdirs.empty());
}

TEST(DirnodeBuild, DrivePrefixIsAnOrdinaryNode) {
    // The path has no leading slash but still hangs below the root, which is why its full path
    // comes back as "/c:/data/x".
    dirnodePtr root = makeTree({"c:/data/x"});
    EXPECT_EQ(childNames(root.get()), std::vector<std::string>{"c:"});
    EXPECT_STREQ(getNodeFullPath(at(root.get(), "/c:/data/x")), "/c:/data/x");
}

TEST(DirnodeBuild, SortIsByUnsignedBytes) {
    // The two-byte character starts with 0xC3. Compared as unsigned it sorts after "b" (0x62); as
    // a signed char it would be negative and come first. Upper case "B" (0x42) precedes "a"
    // (0x61), and "a" precedes "ab" because a prefix sorts first.
    dirnodePtr root = makeTree({"/usr/b", "/usr/B", "/usr/a", "/usr/\xc3\xa9", "/usr/ab"});
    EXPECT_EQ(childNames(at(root.get(), "/usr")),
              (std::vector<std::string>{"B", "a", "ab", "b", "\xc3\xa9"}));
    expectLinked(root.get());
}

TEST(DirnodeBuild, NamesetKeepsWholePathOrder) {
    namesetPtr list = namesetNew();
    addToNamesetArray(textNew("/a/b"), list.get());
    // The two orders differ here because '-' (0x2D) is smaller than '/' (0x2F). As whole strings
    // "/a-c/d" comes before "/a/b", although it is added second; name by name, "a" is a prefix of
    // "a-c" and comes first. Only the later sortTree switches from the first order to the second.
    addToNamesetArray(textNew("/a-c/d"), list.get());
    dirnodePtr root = createRootNode();
    buildTreeFromNameset(list.get(), root.get());
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"a-c", "a"}));
    expectLinked(root.get());
    sortTree(root.get());
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"a", "a-c"}));
    expectLinked(root.get());
}

TEST(DirnodeBuild, FromFile) {
    // One input mixes a CRLF ending, an empty line, a path without a leading slash and a last line
    // without a newline. That last line must still become a node.
    TempFile f("/home/user/src\r\n\n/home/other\nc:/data\n/usr/bin\n/usr/a\\b");
    dirnodePtr root = createRootNode();
    buildTreeFromFile(f.path(), root.get(), 0);
    sortTree(root.get());
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"c:", "home", "usr"}));
    EXPECT_STREQ(getNodeFullPath(at(root.get(), "/c:/data")), "/c:/data");
    EXPECT_STREQ(getNodeFullPath(at(root.get(), "/usr/bin")), "/usr/bin");
    // A backslash is part of a name.
    EXPECT_STREQ(getNodeFullPath(at(root.get(), "/usr/a\\b")), "/usr/a\\b");
}

// A relative tree-data file offers nothing that would lead off its medium.
TEST(DirnodeBuild, RelativeFileStaysBelowItsDirectory) {
    // Expected to be dropped are the empty line, the absolute path and the two paths with a ".."
    // component, even where it comes after a normal name. "..a" merely begins with two dots and is
    // kept. A rejected line adds none of its components, so "proj" has "src" as its only child.
    TempFile f("\nproj/src\n../../etc\nproj/../../x\n/abs\n..a/b\n");
    dirnodePtr root = createRootNode();
    buildTreeFromFile(f.path(), root.get(), 0, /*relative=*/1);
    sortTree(root.get());
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"..a", "proj"}));
    EXPECT_EQ(childNames(at(root.get(), "/proj")), (std::vector<std::string>{"src"}));
}

TEST(DirnodeBuild, EmptyAndMissingFiles) {
    TempFile f("");
    dirnodePtr root = createRootNode();
    buildTreeFromFile(f.path(), root.get(), 0);
    EXPECT_TRUE(root->subdirs.empty());
    testing::internal::CaptureStderr();
    // The last argument decides about the message: with 1 a missing file is passed over silently,
    // with 0 it is reported on stderr. In both cases the tree stays empty and the call returns
    // normally.
    buildTreeFromFile("/nonexistent/tov-graph.tov", root.get(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(root->subdirs.empty());
    testing::internal::CaptureStderr();
    buildTreeFromFile("/nonexistent/tov-graph.tov", root.get(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Unable to read file /nonexistent/tov-graph.tov"),
              std::string::npos);
}

// Many children below one node, in scrambled order and repeated: the fast
// lookup must give exactly what a scan of the list gives.
TEST(DirnodeBuild, LargeChildListsFindFirstMatch) {
    std::vector<std::string> names;
    // 7919 shares no factor with 3000, so i * 7919 % 3000 takes each value from 0 to 2999 exactly
    // once. The names are therefore distinct, and the largest product, about 23.7 million, fits an
    // int.
    for (int i = 0; i < 3000; ++i) names.push_back("d" + std::to_string(i * 7919 % 3000));
    std::mt19937 rng(7);
    dirnodePtr root = createRootNode();
    // The second round adds the same paths in another order. Each must be found again, so the
    // count stays at 3000 rather than growing to 6000.
    for (int round = 0; round < 2; ++round) {
        std::shuffle(names.begin(), names.end(), rng);
        for (auto& n : names) {
            std::string p = "/big/" + n + "/leaf";
            addPath(p.data(), root.get());
        }
    }
    dirnode* big = at(root.get(), "/big");
    ASSERT_EQ(big->subdirs.size(), 3000u);
    expectLinked(root.get());
    // The index survives list edits made through the family operations.
    dirnodePtr removed = removeElementAtDirnode(10, big, 0, 1);
    // If the lookup still knew the removed node, this path would be added below the detached node
    // and the list would stay at 2999 entries. Instead a new child is appended, which puts the
    // name at the last position, 2999.
    std::string again = "/big/" + std::string(removed->name);
    addPath(again.data(), root.get());
    EXPECT_EQ(big->subdirs.size(), 3000u);
    EXPECT_EQ(inDirnode(removed->name, big), 2999);
    for (std::size_t i = 0; i < names.size(); i += 7) {
        const std::string& n = names[i];
        std::string p = "/big/" + n;
        dirnode* found = at(root.get(), p.c_str());
        // A failed lookup would give big itself, the deepest match, and not null. The next check
        // then compares the result with the node that the position search reports.
        ASSERT_NE(found, big) << n;
        EXPECT_EQ(found,
                  elementAtDirnode(static_cast<unsigned long>(inDirnode(n.c_str(), big)), big));
    }
    // A repeated name appended by hand: the first child of that name wins.
    dirnodePtr twin = dirnodeNew(big, nullptr, nullptr);
    dirnodeSetName(textNew("d5"), twin.get());
    // Ownership moves into the list on the next line, so a plain pointer is kept for the
    // comparison.
    dirnode* twinNode = twin.get();
    addToDirnode(std::move(twin), big);
    EXPECT_NE(at(root.get(), "/big/d5"), twinNode);
    EXPECT_EQ(at(root.get(), "/big/d5"),
              elementAtDirnode(static_cast<unsigned long>(inDirnode("d5", big)), big));
    // The twin was appended, so it is the last element. Taking it out makes the names unique again
    // before the sort.
    removeElementAtDirnode(big->subdirs.size() - 1, big, 1, 1);

    sortTree(root.get());
    expectLinked(root.get());
    // Sorting moves almost all children to new positions. Remembered positions from before the
    // sort would lead to a different name here.
    EXPECT_EQ(at(root.get(), "/big/d17/leaf")->parent->name, std::string("d17"));
}

TEST(DirnodeLookup, SearchNodeForDirGivesDeepestNode) {
    dirnodePtr root = exampleTree();
    struct Case {
        const char* path;
        const char* expect;
    } cases[] = {{"/home/nobody/x", "/home"},
                 {"/tmp", "/"},
                 {"/home/user/doc", "/home/user/doc"},
                 {"home//user/", "/home/user"},
                 {"", "/"}};
    for (auto& c : cases) {
        // searchNodeForDir takes a mutable char pointer, so each path is copied out of the
        // constant table first.
        std::string p = c.path;
        // From any node: the search starts at the root.
        dirnode* n = searchNodeForDir(p.data(), at(root.get(), "/usr/bin"), nullptr);
        EXPECT_STREQ(getNodeFullPath(n), c.expect) << c.path;
    }
    std::string p = "user/src";
    // The third argument sets the starting node: "user/src" is resolved below /home, not below the
    // root. With neither a tree nor a starting node the result is null.
    EXPECT_STREQ(getNodeFullPath(searchNodeForDir(p.data(), root.get(), at(root.get(), "/home"))),
                 "/home/user/src");
    EXPECT_EQ(searchNodeForDir(p.data(), nullptr, nullptr), nullptr);
}

TEST(DirnodeLookup, FullPathAndChildPositions) {
    dirnodePtr root = exampleTree();
    EXPECT_STREQ(getNodeFullPath(root.get()), "/");
    EXPECT_STREQ(getNodeFullPath(at(root.get(), "/home/user/doc")), "/home/user/doc");
    dirnode* home = at(root.get(), "/home");
    // "other" sorts before "user", so "user" is at position 1. The comparison respects case, and a
    // missing name gives -1, also for a node without children.
    EXPECT_EQ(inDirnode("user", home), 1);
    EXPECT_EQ(inDirnode("User", home), -1);
    EXPECT_EQ(inDirnode("x", at(root.get(), "/usr/bin")), -1);
    // Relative to a node that has been made a top (as while zoomed).
    home->parent = nullptr;
    // The path is collected by following parent links and stops at the node without one, whose own
    // name is left out. With /home as the top, "/home/user/doc" reads "/user/doc".
    EXPECT_STREQ(getNodeFullPath(at(root.get(), "/home/user/doc")), "/user/doc");
    home->parent = root.get();
}

TEST(DirnodeLookup, OverlongPathKeepsItsEnd) {
    std::string p;
    // This makes 120 components of 10 characters, 1200 in all. Whatever length comes back must be
    // within TOV_MAXPATH and match the tail of the input, so any loss is at the front.
    for (int i = 0; i < 120; ++i) p += "/abcdefghi";
    dirnodePtr root = makeTree({p.c_str()});
    dirnode* n = root.get();
    while (!n->subdirs.empty()) n = n->subdirs[0].get();
    std::string full = getNodeFullPath(n);
    EXPECT_LE(full.size(), TOV_MAXPATH);
    EXPECT_EQ(full, p.substr(p.size() - full.size()));
}

struct XY {
    const char* path;
    int x, y;
};

void expectLayout(int mode, std::initializer_list<XY> want) {
    dirnodePtr root = exampleTree(mode);
    for (const XY& w : want) {
        dirnode* n = at(root.get(), w.path);
        EXPECT_EQ(n->x, w.x) << w.path << " mode " << mode;
        EXPECT_EQ(n->y, w.y) << w.path << " mode " << mode;
    }
}

TEST(DirnodeLayout, WideAndCompactCoordinates) {
    expectLayout(0, {{"/", 0, 0},
                     {"/home", 6, 0},
                     {"/home/other", 15, 0},
                     {"/home/user", 15, 1},
                     {"/home/user/doc", 24, 1},
                     {"/home/user/src", 24, 2},
                     {"/usr", 6, 3},
                     {"/usr/bin", 14, 3}});
    // The compact layout gives each node its own line in pre-order and moves 4 columns right per
    // level, whatever the length of the names.
    expectLayout(GRAPH_COMPACT, {{"/", 0, 0},
                                 {"/home", 4, 1},
                                 {"/home/other", 8, 2},
                                 {"/home/user", 8, 3},
                                 {"/home/user/doc", 12, 4},
                                 {"/home/user/src", 12, 5},
                                 {"/usr", 4, 6},
                                 {"/usr/bin", 8, 7}});
    // Double-width cells: 3 more columns per level; ASCII turns that off.
    expectLayout(
        GRAPH_CJK,
        {{"/home", 9, 0}, {"/home/other", 21, 0}, {"/home/user/doc", 33, 1}, {"/usr/bin", 20, 3}});
    // Compact levels are 4 + 3 = 7 columns wide here, so a node at depth 3 starts at column 21.
    expectLayout(GRAPH_CJK | GRAPH_COMPACT, {{"/home", 7, 1}, {"/home/user/src", 21, 5}});
    expectLayout(GRAPH_CJK | GRAPH_ASCII, {{"/home", 6, 0}, {"/usr/bin", 14, 3}});
}

TEST(DirnodeLayout, FoldedOrChildlessNodeIsLeftAlone) {
    dirnodePtr root = exampleTree();
    dirnode* home = at(root.get(), "/home");
    home->fold = 1;
    int mode = 0;
    dirnode* user = at(root.get(), "/home/user");
    // 99 is a marker that the layout would not produce for this small tree, so it shows whether
    // the node was written to.
    user->x = user->y = 99;
    setXYTree(home, mode);
    EXPECT_EQ(user->x, 99);
    setXYTree(root.get(), mode);
    EXPECT_EQ(at(root.get(), "/usr")->y, 1);
    EXPECT_EQ(at(root.get(), "/usr/bin")->y, 1);
    EXPECT_EQ(user->y, 99); // hidden nodes keep stale values
}

TEST(DirnodeFamily, AccessorsToleranceAndDebugDump) {
    EXPECT_EQ(dirnodeGetName(nullptr), nullptr);
    EXPECT_EQ(dirnodeHasSubdirs(nullptr), 0);
    EXPECT_EQ(endOfRecursionOfDirnodeParent(nullptr), nullptr);
    EXPECT_EQ(dirHasSubdirs(nullptr), 0);
    dirnodePtr root = makeTree({"/a"});
    EXPECT_EQ(endOfRecursionOfDirnodeParent(at(root.get(), "/a")), root.get());
    dirnodePtr copy = copyDirnode(root.get(), 1);
    EXPECT_STREQ(copy->subdirs[0]->name, "a");
    EXPECT_STREQ(copy->name, "/");

    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* s = open_memstream(&buf, &len);
    printDirnode("", root.get(), s, 0);
    std::fclose(s);
    // The stream sets buf and len reliably only once it is flushed or closed, so they are read
    // after fclose. The buffer comes from malloc and must be released with free, after its
    // contents have been copied.
    std::string out(buf, len);
    std::free(buf);
    EXPECT_EQ(out.substr(0, 38), "{\n text name : /\n int x : 0\n int y : 0");
    EXPECT_NE(out.find(" int size : 1\n dirnode subdirs[0],\n {\n  text name : a\n"),
              std::string::npos);
    EXPECT_NE(out.find(" \\end dirnode[0]\n}\n"), std::string::npos);
}
