// The directory tree of the browser: built from arbitrary tree-data contents
// (from the file, or from a list of matches), sorted, laid out, drawn line by
// line and dumped, then driven by a run of browser keys (every cursor move,
// search, fold, zoom and display toggle) without a terminal.
//
// Input: a byte of graphics bits, a byte of options (bit 0: build from a
// list, bit 1: ignore case, bits 2-7: screen height), the keys up to a NUL,
// then the tree-data contents.
#include "common/nameset.h"
#include "common/wfixpath.h"
#include "graphics/browser.h"
#include "graphics/browserkeys.h"
#include "graphics/dirnode.h"
#include "graphics/graphics.h"
#include "graphics/graphmode.h"
#include "graphics/navigation.h"
#include "support.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Links and names of every node below node agree with the lists.
void checkLinks(const dirnode* node, bool sorted) {
    const auto& kids = node->subdirs;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const dirnode* c = kids[i].get();
        FUZZ_CHECK(c != nullptr);
        FUZZ_CHECK(c->parent == node);
        FUZZ_CHECK(c->up == (i > 0 ? kids[i - 1].get() : nullptr));
        FUZZ_CHECK(c->down == (i + 1 < kids.size() ? kids[i + 1].get() : nullptr));
        const char* name = dirnodeGetName(c);
        FUZZ_CHECK(name && *name && !std::strchr(name, '/'));
        for (std::size_t j = 0; j < i; ++j) {
            int cmp = std::strcmp(dirnodeGetName(kids[j].get()), name);
            FUZZ_CHECK(cmp != 0);
            if (sorted) FUZZ_CHECK(j + 1 != i || cmp < 0);
        }
        checkLinks(c, sorted);
    }
}

// The visible nodes below and with top, in reading order.
void visible(dirnode* node, std::vector<dirnode*>& out) {
    out.push_back(node);
    if (!dirHasSubdirs(node)) return;
    for (auto& c : node->subdirs) visible(c.get(), out);
}

// Every line from 0 to the last holds a visible node, lines grow in reading
// order, and children lie to the right of their parent.
void checkLayout(dirnode* top, const std::vector<dirnode*>& order, int graphics_mode) {
    FUZZ_CHECK(top->y == 0);
    int last = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        dirnode* n = order[i];
        FUZZ_CHECK(n->y >= last);
        last = n->y;
        if (graphics_mode & GRAPH_COMPACT) FUZZ_CHECK(n->y == static_cast<int>(i));
        if (n != top) FUZZ_CHECK(n->x > n->parent->x);
    }
    FUZZ_CHECK(getLastDescendant(top) == order.back());
    for (int line = 0; line <= last; ++line) {
        dirnode* first = getAnyNodeInLevel(top, line);
        FUZZ_CHECK(first && first->y == line);
        dirnode* end = getLastNodeInSameLevel(first);
        FUZZ_CHECK(end && end->y == line);
        const int* ref = &line;
        char* text = getTreeLine(end, line, ref, order.front(), 0, &graphics_mode);
        FUZZ_CHECK(text && std::strlen(text) < TREE_LINE_SIZE);
    }
    FUZZ_CHECK(getAnyNodeInLevel(top, last + 1) == nullptr);
}

int keyFor(unsigned b) {
    namespace k = browserkey;
    static constexpr int special[] = {k::DOWN,  k::UP,  k::LEFT, k::RIGHT, k::HOME,      k::NPAGE,
                                      k::PPAGE, k::END, k::DC,   k::ENTER, k::BACKSPACE, k::F(1),
                                      k::A1,    k::A3,  k::C1,   k::C3};
    if (b >= 0xF0) return special[b - 0xF0];
    return static_cast<int>(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    int graphics_mode = static_cast<int>(in.byte()) &
                        (GRAPH_ALT_NAV | GRAPH_CENTER | GRAPH_ASCII | GRAPH_COMPACT | GRAPH_CJK);
    unsigned opts = in.byte();
    bool fromList = opts & 1;
    int ignore_case = (opts >> 1) & 1;
    int height = 1 + static_cast<int>(opts >> 2);
    std::string keys = in.field();
    std::string content = in.rest();

    // The line lookups read the layout mode from the browser's record.
    TovCwin& w = tov_cwin;
    w.graphics_mode = graphics_mode;

    dirnodePtr root = createRootNode();
    if (fromList) {
        namesetPtr list = namesetNew();
        for (auto& l : fuzz::splitLines(content)) {
            pathbuf p(l);
            tov_fixstored(p);
            addToNamesetArray(textNew(p.c_str()), list.get());
        }
        buildTreeFromNameset(list.get(), root.get());
        freeNameset(list, 1);
        checkLinks(root.get(), false);
    } else {
        std::string path = fuzz::scratchFile("treedata.tov", content);
        buildTreeFromFile(path.c_str(), root.get(), 0);
        sortTree(root.get());
        checkLinks(root.get(), true);
    }
    setXYTree(root.get(), graphics_mode);
    std::vector<dirnode*> order;
    visible(root.get(), order);
    checkLayout(root.get(), order, graphics_mode);
    dumpTree(root.get(), &graphics_mode);

    // Every node is found again by its path.
    for (dirnode* n : order) {
        std::string full = getNodeFullPath(n);
        std::vector<char> buf(full.begin(), full.end());
        buf.push_back('\0');
        FUZZ_CHECK(searchNodeForDir(buf.data(), n, nullptr) == n);
    }

    w.mode = 0;
    w.scrollHeight = height;
    w.searchText[0] = '\0';
    w.zoomStack = dirnodeNew(nullptr, nullptr, nullptr);
    {
        std::string first = fuzz::splitLines(content).empty() ? "" : fuzz::splitLines(content)[0];
        pathbuf start(first);
        tov_fixstored(start);
        w.curNode = searchNodeForDir(start.data(), root.get(), nullptr);
    }
    FUZZ_CHECK(w.curNode != nullptr);
    BrowserState state;
    state.lastLine = getLastDescendant(w.curNode)->y;
    state.ignoreCase = ignore_case;

    for (unsigned char b : keys) {
        BrowserStep step = browserHandleKey(state, keyFor(b));
        FUZZ_CHECK(step != BrowserStep::Lost);
        dirnode* top = endOfRecursionOfDirnodeParent(w.curNode);
        order.clear();
        visible(top, order);
        FUZZ_CHECK(std::find(order.begin(), order.end(), w.curNode) != order.end());
        FUZZ_CHECK(state.lastLine == order.back()->y);
        checkLayout(top, order, w.graphics_mode);
        if (step == BrowserStep::Select) {
            char* result = browserResultPath(w.zoomStack.get(), w.curNode, 1);
            if (result) FUZZ_CHECK(std::strlen(result) <= TOV_MAXPATH - 1);
        }
    }

    // Hang every zoomed subtree back before the tree goes.
    while (!isEmptyDirnode(w.zoomStack.get()))
        FUZZ_CHECK(popZoom(w.zoomStack.get(), w.curNode, &state.lastLine) != nullptr);
    FUZZ_CHECK(endOfRecursionOfDirnodeParent(w.curNode) == root.get());
    checkLinks(root.get(), !fromList);
    w.curNode = nullptr;
    w.zoomStack.reset();
    root.reset();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}
