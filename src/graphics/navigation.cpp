#include "graphics/navigation.h"

#include "common/Text.h"
#include "graphics/graphics.h"
#include "graphics/graphmode.h"
#include "matching/matchl.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

dirnode* topOf(dirnode* node) {
    return endOfRecursionOfDirnodeParent(node);
}

// The first node of depth want in the reading order of the subtree of p
// (depth pd), looking no deeper than want.
dirnode* firstAtDepth(dirnode* p, int pd, int want) {
    if (pd == want) return p;
    if (!Right(p)) return nullptr;
    for (auto& c : p->subdirs)
        if (c)
            if (dirnode* r = firstAtDepth(c.get(), pd + 1, want)) return r;
    return nullptr;
}

// The last node of depth want in the reading order of the subtree of p.
dirnode* lastAtDepth(dirnode* p, int pd, int want) {
    if (pd == want) return p;
    if (!Right(p)) return nullptr;
    for (auto it = p->subdirs.rbegin(); it != p->subdirs.rend(); ++it)
        if (*it)
            if (dirnode* r = lastAtDepth(it->get(), pd + 1, want)) return r;
    return nullptr;
}

} // namespace

dirnode* Left(dirnode* node) {
    return dirnodeGetParent(node);
}

dirnode* Right(dirnode* node) {
    if (!node || node->fold == 1 || node->subdirs.empty()) return nullptr;
    return node->subdirs.front().get();
}

dirnode* Up(dirnode* node) {
    return dirnodeGetUp(node);
}
dirnode* Down(dirnode* node) {
    return dirnodeGetDown(node);
}

int getNodeDepth(const dirnode* node) {
    int d = 0;
    for (const dirnode* n = node ? node->parent : nullptr; n; n = n->parent) ++d;
    return d;
}

dirnode* getAnyNodeInLevel(dirnode* node, int line) {
    if (!node) return nullptr;
    dirnode* n = topOf(node);
    while (n) {
        // Among n and its later siblings, the last one starting at or above
        // the line: its subtree covers the line. Siblings' lines grow, so
        // the parent's list is searched by halves.
        if (dirnode* parent = n->parent; parent && n == parent->subdirs.front().get()) {
            auto& subs = parent->subdirs;
            auto it = std::upper_bound(subs.begin() + 1, subs.end(), line,
                                       [](int l, const dirnodePtr& c) { return c && l < c->y; });
            n = (it - 1)->get();
        } else {
            while (n->down && n->down->y <= line) n = n->down;
        }
        if (n->y == line) return n;
        n = Right(n);
    }
    return nullptr;
}

dirnode* getLastNodeInSameLevel(dirnode* node) {
    if (!node) return nullptr;
    if (tov_cwin.graphics_mode & GRAPH_COMPACT) return node;
    while (dirnode* c = Right(node)) node = c;
    return node;
}

dirnode* getNodeLnUp(dirnode* node) {
    if (!node) return nullptr;
    dirnode* r = getLastNodeInSameLevel(getAnyNodeInLevel(node, node->y - 1));
    return r ? r : node;
}

dirnode* getNodeLnDn(dirnode* node) {
    if (!node) return nullptr;
    dirnode* r = getAnyNodeInLevel(node, node->y + 1);
    return r ? r : node;
}

dirnode* getNodePrev(dirnode* node) {
    if (!node) return nullptr;
    if (node->parent && node->parent->y == node->y) return node->parent;
    return getNodeLnUp(node);
}

dirnode* getNodeCursRight(dirnode* node, int graphics_mode) {
    if (!node) return nullptr;
    if (dirnode* r = Right(node)) return r;
    if (graphics_mode & GRAPH_ALT_NAV) return node;
    for (dirnode* a = node; a; a = a->parent)
        if (a->down) return a->down;
    return node;
}

dirnode* getLastDescendant(dirnode* node) {
    if (!node) return nullptr;
    dirnode* n = endOfRecursionOfDirnodeDown(topOf(node));
    while (Right(n)) n = n->subdirs.back().get();
    return n;
}

dirnode* prevNodeCiclic(dirnode* node) {
    if (!node) return nullptr;
    if (!node->parent) return getLastDescendant(node);
    return getNodePrev(node);
}

dirnode* nextNodeCiclic(dirnode* node) {
    if (!node) return nullptr;
    dirnode* n = getNodeCursRight(node, 1);
    return n == node ? topOf(node) : n;
}

dirnode* getNodeCursLeft(dirnode* node, int* last_line) {
    if (!node) return nullptr;
    const int mode = tov_cwin.graphics_mode;
    if ((mode & GRAPH_COMPACT) && (mode & GRAPH_ALT_NAV) && !node->subdirs.empty() &&
        node->fold == 0) {
        dirnode* cur = tov_cwin.curNode;
        if (dirnodeHasSubdirs(cur)) setFoldRelayout(cur, 1, last_line);
        return node;
    }
    return node->parent ? node->parent : node;
}

dirnode* getNodeCursDownNatural(dirnode* node, int graphics_mode) {
    if (!node) return nullptr;
    if (node->down) return node->down;
    if (graphics_mode & GRAPH_ALT_NAV) return node;
    // The next node of the same depth in reading order: it lies in the
    // subtree of a later sibling of node or of one of its ancestors.
    const int d = getNodeDepth(node);
    int pd = d;
    for (dirnode* p = node;;) {
        while (p && !p->down) {
            p = p->parent;
            --pd;
        }
        if (!p) break;
        p = p->down;
        if (dirnode* r = firstAtDepth(p, pd, d)) return r;
    }
    return getNodeCursRight(node, 1);
}

dirnode* getNodeCursUpNatural(dirnode* node, int graphics_mode) {
    if (!node) return nullptr;
    if (node->up) return node->up;
    if (graphics_mode & GRAPH_ALT_NAV) return node;
    return getNodePrevSameDepth(node);
}

dirnode* getNodePrevSameDepth(dirnode* node) {
    if (!node) return nullptr;
    dirnode* p = getNodePrev(node);
    if (!p) return node;
    if (p == node) return p;
    // The previous node of the same depth in reading order: in the subtree
    // of an earlier sibling of node or of one of its ancestors.
    const int d = getNodeDepth(node);
    int qd = d;
    for (dirnode* q = node; q;) {
        if (q->up) {
            q = q->up;
            if (dirnode* r = lastAtDepth(q, qd, d)) return r;
        } else {
            q = q->parent;
            --qd;
        }
    }
    return p;
}

void setFoldRelayout(dirnode* node, int fold, int* last_line) {
    if (!node) return;
    node->fold = fold;
    dirnode* top = topOf(node);
    setXYTree(top, tov_cwin.graphics_mode);
    if (last_line) *last_line = dirnodeGetY(getLastDescendant(top));
}

dirnode* getNodeCursUp(dirnode* node) {
    if (!node) return nullptr;
    if (node->up) return node->up;
    return node->parent ? node->parent : node;
}

dirnode* getNodeCursDown(dirnode* node) {
    if (!node) return nullptr;
    if (node->down) return node->down;
    if (dirnode* r = Right(node)) return r;
    if (dirnode* r = getAnyNodeInLevel(node, node->y + 1)) return r;
    return node;
}

namespace {

// A search text made into its patterns once, for the many nodes a search
// step may test: "*TEXT*" (or "*TEXT" when exact) against the node's path,
// and the part after its last slash against the node's name.
class SearchPattern {
  public:
    SearchPattern(const char* text, int exact, int ignore_case, int ignore_diacritics)
        : pattern_(make_pattern(text, exact)),
          name_(name_part(pattern_), ignore_case, ignore_diacritics),
          path_(pattern_.c_str(), ignore_case, ignore_diacritics) {}

    bool matches(const dirnode* node) const {
        // The name is tested first: it is cheap, and most nodes fail it.
        if (!name_.matches(node->name ? node->name : "")) return false;
        return path_.matches(getNodeFullPath(node));
    }

  private:
    static std::string make_pattern(const char* text, int exact) {
        char pattern[258] = "*";
        tov_strncat(pattern, text, sizeof pattern);
        if (!exact) tov_strncat(pattern, "*", sizeof pattern);
        return pattern;
    }

    // The part after the last slash, or the text after the leading star.
    static const char* name_part(const std::string& pattern) {
        const char* slash = std::strrchr(pattern.c_str(), '/');
        return slash ? slash + 1 : pattern.c_str() + 1;
    }

    std::string pattern_;
    NameMatcher name_;
    NameMatcher path_;
};

template <class Step>
dirnode* findInCycle(const char* text, dirnode* start, int exact, int ignore_case,
                     int ignore_diacritics, Step step) {
    if (!start) return nullptr;
    if (!text) return start;
    const SearchPattern search(text, exact, ignore_case, ignore_diacritics);
    for (dirnode* n = start;;) {
        n = step(n);
        if (search.matches(n)) return n;
        if (n == start) return start;
    }
}

} // namespace

int validSearchDir(const char* text, dirnode* node, int exact, int ignore_case,
                   int ignore_diacritics) {
    if (!text || !node) return 0;
    return SearchPattern(text, exact, ignore_case, ignore_diacritics).matches(node) ? 1 : 0;
}

dirnode* findDirInCicle(const char* text, dirnode* start, int exact, int ignore_case,
                        int ignore_diacritics) {
    return findInCycle(text, start, exact, ignore_case, ignore_diacritics, nextNodeCiclic);
}

dirnode* findDirInCiclePrev(const char* text, dirnode* start, int exact, int ignore_case,
                            int ignore_diacritics) {
    return findInCycle(text, start, exact, ignore_case, ignore_diacritics, prevNodeCiclic);
}
