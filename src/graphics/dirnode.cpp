/*
 * Keeps a directory tree in which each node owns its child list and refers to its parent and
 * neighbours by plain pointers. Paths enter through addPath, which finds or appends one node per
 * component and puts new names into a shared store. Long child lists get a name table that is
 * built on lookup, extended by an append and dropped when a child is put, inserted or removed.
 * Coordinates come from setXYTree, which has to run again after a change of shape, fold or mode
 * before they are read.
 */
#include "graphics/dirnode.h"

#include "common/Error.h"
#include "common/records.h"
#include "common/visible.h"
#include "common/wfixpath.h"
#include "display/display.h"
#include "graphics/graphmode.h"
#include "matching/fileio.h"
#include "matching/scan.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

namespace {

constexpr const char* kGrow = "setSizeOfDirnode(d, size)";

// ---- name index of large child lists -------------------------------------
//
// A node with many children gets an open-addressing table of child pointers
// keyed by the children's names, so that building a tree with tens of
// thousands of children below one node stays linear. The table holds no name
// copies: it hashes the children's own names. Every change of a child list
// other than the append of a new child by addPath drops the table; it is
// built again on the next lookup.
constexpr std::size_t INDEX_THRESHOLD = 16;

// name equals the NUL-terminated s; s is read no further than its end.
bool sameName(std::string_view name, const char* s) {
    // strncmp stops at the end of s, so s[name.size()] is read just when s is at least that long.
    // It tells equal names from longer ones: "ab" matches the start of "abc", but s[2] is 'c'.
    return s && std::strncmp(s, name.data(), name.size()) == 0 && s[name.size()] == '\0';
}

// The final shift mixes high bits into the low ones, because the table picks a slot from the low
// bits alone.
std::uint64_t nameHash(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
}

// Linear probing over a power-of-two number of slots, which lets a mask replace the modulo. The
// table is kept at most half full, so a probe for an absent name reaches an empty slot and ends.
// Single entries are not taken out, since a gap would cut the probe chains running through it.
class ChildTable {
  public:
    explicit ChildTable(const dirnode* node) {
        // Room for twice the children: 100 of them ask for 200 slots and get 256.
        rehash(std::max<std::size_t>(64, node->subdirs.size() * 2));
        // Only the first child of a name is found, as by a scan.
        for (const auto& c : node->subdirs)
            if (c && c->name && !find(c->name)) put(c.get());
    }
    dirnode* find(std::string_view name) const {
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = nameHash(name) & mask;; i = (i + 1) & mask) {
            dirnode* n = slots_[i];
            if (!n) return nullptr;
            if (sameName(name, n->name)) return n;
        }
    }
    void add(dirnode* child) {
        // With 64 slots the 33rd name makes 33 * 2 = 66 and doubles the table first.
        if ((used_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
        put(child);
    }

  private:
    // Does not look for an equal name, so callers check that first; child->name must not be null.
    void put(dirnode* child) {
        std::size_t mask = slots_.size() - 1;
        std::size_t i = nameHash(child->name) & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = child;
        ++used_;
    }
    void rehash(std::size_t want) {
        std::size_t n = 64;
        while (n < want) n *= 2;
        std::vector<dirnode*> old = std::move(slots_);
        slots_.assign(n, nullptr);
        // put counts the entries again as they move over.
        used_ = 0;
        for (dirnode* c : old)
            if (c) put(c);
    }
    std::vector<dirnode*> slots_;
    std::size_t used_ = 0;
};

// Keyed by node address; a node has an entry here while its indexed flag is set.
struct IndexRegistry {
    std::unordered_map<const dirnode*, ChildTable> tables;
    bool alive = true;
    ~IndexRegistry() { alive = false; }
};
IndexRegistry& indexes() {
    static IndexRegistry registry;
    return registry;
}

// The table holds plain pointers to children, placed by their names, so it has to go when a child
// leaves the list or is renamed.
void dropIndex(dirnode* node) {
    if (!node || !node->indexed) return;
    node->indexed = false;
    if (indexes().alive) indexes().tables.erase(node);
}

// The first child named name, found fast. The last child is looked at first:
// input that is sorted or comes from a scan inserts below the newest child.
dirnode* findChild(dirnode* node, std::string_view name) {
    auto& subs = node->subdirs;
    if (subs.empty()) return nullptr;
    // Short lists are scanned, which spares most nodes a table; from 16 children on the table is
    // built at the first lookup and then reused.
    if (subs.size() < INDEX_THRESHOLD) {
        for (const auto& c : subs)
            if (c && sameName(name, c->name)) return c.get();
        return nullptr;
    }
    auto& tables = indexes().tables;
    if (!node->indexed) {
        tables.emplace(node, ChildTable(node));
        node->indexed = true;
    }
    return tables.find(node)->second.find(name);
}

// Expects a child whose name the table does not hold yet. Without a table there is nothing to do,
// as a later build reads the whole list.
void noteAppended(dirnode* node, dirnode* child) {
    if (node->indexed) indexes().tables.find(node)->second.add(child);
}

// The name store: names side by side in large blocks.
class NameStore {
  public:
    // Copies the name and gives a pointer that stays valid while the store exists: blocks are
    // neither moved nor freed one by one. A name that does not fit in the rest of the current
    // block starts a new one, and a name longer than BLOCK gets a block of its own size.
    const char* add(std::string_view s) {
        const std::size_t need = s.size() + 1;
        if (need > left_) {
            const std::size_t size = std::max(BLOCK, need);
            text block = textNewSize(size);
            if (!block) malloc_error("textNew()");
            next_ = block.get();
            left_ = size;
            try {
                blocks_.push_back(std::move(block));
            } catch (const std::bad_alloc&) {
                malloc_error("textNew()");
            }
        }
        char* p = next_;
        std::memcpy(p, s.data(), s.size());
        p[s.size()] = '\0';
        next_ += need;
        left_ -= need;
        return p;
    }

  private:
    static constexpr std::size_t BLOCK = 1 << 16;
    std::vector<text> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

NameStore& nameStore() {
    static NameStore store;
    return store;
}

// The destructive tokenizer of paths: gives the next component (terminated in
// place) or null.
char* nextComponent(char*& p) {
    while (*p == '/') ++p;
    if (!*p) return nullptr;
    char* start = p;
    while (*p && *p != '/') ++p;
    // Steps past the overwritten slash; at the end of the path p stays on the NUL, so the next
    // call gives null. "/usr//lib/" yields "usr", then "lib".
    if (*p) *p++ = '\0';
    return start;
}

// Rebuilds the sibling links from the list order; a neighbour of an empty entry gets null on that
// side.
void relink(dirnode* node) {
    auto& subs = node->subdirs;
    for (std::size_t i = 0; i < subs.size(); ++i) {
        if (!subs[i]) continue;
        subs[i]->up = i > 0 ? subs[i - 1].get() : nullptr;
        subs[i]->down = i + 1 < subs.size() ? subs[i + 1].get() : nullptr;
    }
}

// Missing nodes and names count as "" and sort first, which keeps the order consistent as
// std::sort requires.
bool nameLess(const dirnodePtr& a, const dirnodePtr& b) {
    const char* an = a && a->name ? a->name : "";
    const char* bn = b && b->name ? b->name : "";
    return std::strcmp(an, bn) < 0; // strcmp compares unsigned bytes
}

// Shared by the whole recursion: after a child's subtree is laid out, it holds the last line that
// subtree used.
int layoutLine = 0;

void layout(dirnode* node, int mode) {
    // A folded node ends the descent here, so its hidden children keep their old coordinates.
    if (dirHasSubdirs(node) != 1) return;
    const bool cjk = (mode & GRAPH_CJK) && !(mode & GRAPH_ASCII);
    // In the wide form the first child shares its parent's line and the column depends on the
    // name's width. A name 3 columns wide at x 0 puts the children at 8, or at 11 with CJK line
    // drawing.
    if (!(mode & GRAPH_COMPACT)) {
        const int w = str_columns(node->name ? node->name : "");
        const int cx = node->x + w + (cjk ? 8 : 5);
        layoutLine = node->y;
        for (auto& c : node->subdirs) {
            if (!c) continue;
            c->x = cx;
            c->y = layoutLine;
            layout(c.get(), mode);
            ++layoutLine;
        }
        --layoutLine;
    } else {
        const int cx = node->x + (cjk ? 7 : 4);
        layoutLine = node->y;
        for (auto& c : node->subdirs) {
            if (!c) continue;
            ++layoutLine;
            c->x = cx;
            c->y = layoutLine;
            layout(c.get(), mode);
        }
    }
}

// Allocated together by the first getNodeFullPath that runs and then reused, so each call
// overwrites the path given before.
text fullPath;
text fullPathWork;

[[gnu::format(printf, 3, 4)]] void printPrefixed(std::FILE* s, const char* prefix, const char* fmt,
                                                 ...) {
    std::fputs(prefix, s);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(s, fmt, ap);
    va_end(ap);
    std::fputc('\n', s);
}

} // namespace

const char* dirnodeStoreName(std::string_view name) {
    return nameStore().add(name);
}

// An entry left behind would be keyed by an address that a later node could be given.
dirnode::~dirnode() {
    if (indexed && indexes().alive) indexes().tables.erase(this);
}

// ---- record family -------------------------------------------------------
dirnodePtr dirnodeNew(dirnode* parent, dirnode* up, dirnode* down) {
    // Sets the links of the new node alone; it is not added to the parent's list, and the
    // neighbours are not changed.
    dirnodePtr n = records::make<dirnode>("dirnodeNew()");
    n->parent = parent;
    n->up = up;
    n->down = down;
    return n;
}

const char* dirnodeGetName(const dirnode* node) {
    return node ? node->name : nullptr;
}
int dirnodeGetX(const dirnode* node) {
    return node ? node->x : 0;
}
int dirnodeGetY(const dirnode* node) {
    return node ? node->y : 0;
}
dirnode* dirnodeGetParent(const dirnode* node) {
    return node ? node->parent : nullptr;
}
std::vector<dirnodePtr>* dirnodeGetSubdirs(dirnode* node) {
    return node ? &node->subdirs : nullptr;
}
dirnode* dirnodeGetUp(const dirnode* node) {
    return node ? node->up : nullptr;
}
dirnode* dirnodeGetDown(const dirnode* node) {
    return node ? node->down : nullptr;
}
ravo_bool dirnodeFold(const dirnode* node) {
    return node ? node->fold : 0;
}

// The parent's table places this node by its old name, so it is dropped before the change. The
// name is copied into the store, and the text passed in is freed on return.
void dirnodeSetName(text name, dirnode* node) {
    if (!node) return;
    if (node->parent) dropIndex(node->parent);
    node->name = name ? dirnodeStoreName(name.get()) : nullptr;
}
void dirnodeSetX(int x, dirnode* node) {
    if (node) node->x = x;
}
void dirnodeSetY(int y, dirnode* node) {
    if (node) node->y = y;
}
void dirnodeSetParent(dirnode* parent, dirnode* node) {
    if (node) node->parent = parent;
}
void dirnodeSetUp(dirnode* up, dirnode* node) {
    if (node) node->up = up;
}
void dirnodeSetDown(dirnode* down, dirnode* node) {
    if (node) node->down = down;
}
void dirnodeSetFold(ravo_bool fold, dirnode* node) {
    if (node) node->fold = fold;
}

int dirnodeHasName(const dirnode* node) {
    return node && node->name ? 1 : 0;
}
int dirnodeHasParent(const dirnode* node) {
    return node && node->parent ? 1 : 0;
}
int dirnodeHasSubdirs(const dirnode* node) {
    return node && !node->subdirs.empty() ? 1 : 0;
}
int dirnodeHasUp(const dirnode* node) {
    return node && node->up ? 1 : 0;
}
int dirnodeHasDown(const dirnode* node) {
    return node && node->down ? 1 : 0;
}

// A node without a parent is the top, so in a zoomed tree the climb ends at the zoomed node.
dirnode* endOfRecursionOfDirnodeParent(dirnode* node) {
    while (node && node->parent) node = node->parent;
    return node;
}
dirnode* endOfRecursionOfDirnodeUp(dirnode* node) {
    while (node && node->up) node = node->up;
    return node;
}
dirnode* endOfRecursionOfDirnodeDown(dirnode* node) {
    while (node && node->down) node = node->down;
    return node;
}

unsigned long getSizeOfDirnode(const dirnode* node) {
    return node ? node->subdirs.size() : 0;
}

void setSizeOfDirnode(dirnode* node, unsigned long size) {
    if (!node) return;
    dropIndex(node);
    records::setSize(node->subdirs, size, kGrow);
}

int isEmptyDirnode(const dirnode* node) {
    return node && !node->subdirs.empty() ? 0 : 1;
}

// Takes over the child but leaves its parent, up and down as they are. Zoom records rely on this:
// their links go on naming the place the zoomed node came from. With a null node the child is
// destroyed.
void addToDirnode(dirnodePtr child, dirnode* node) {
    if (!node) return;
    dirnode* c = child.get();
    records::add(node->subdirs, std::move(child), kGrow);
    // An appended child that repeats a name is not found by name anyway.
    if (node->indexed) {
        // The lookup comes before noteAppended, while the table does not hold the new child yet,
        // so a hit means that an earlier child has the same name.
        if (c && c->name && !findChild(node, c->name))
            noteAppended(node, c);
        else
            dropIndex(node);
    }
}

dirnodePtr putElementAtDirnode(dirnodePtr child, unsigned long position, dirnode* node) {
    if (!node) return child;
    dropIndex(node);
    return records::put(node->subdirs, std::move(child), position, kGrow);
}

void insertElementAtDirnode(dirnodePtr child, unsigned long position, dirnode* node) {
    if (!node) return;
    dropIndex(node);
    records::insert(node->subdirs, std::move(child), position, kGrow);
}

dirnode* elementAtDirnode(unsigned long position, const dirnode* node) {
    return node ? records::at(node->subdirs, position) : nullptr;
}

void deepExtendDirnode(const dirnode* from, dirnode* to) {
    // from == to is refused because appending to the list while walking it would invalidate the
    // loop.
    if (!from || !to || from == to) return;
    for (const auto& c : from->subdirs) addToDirnode(c ? copyDirnode(c.get(), 1) : nullptr, to);
}

// Gives the child to the caller, or destroys it and gives null when free_child is set. The up and
// down links of the remaining neighbours are not mended here.
dirnodePtr removeElementAtDirnode(unsigned long position, dirnode* node, int free_child, int deep) {
    if (!node || position >= node->subdirs.size()) return nullptr;
    dropIndex(node);
    dirnodePtr child = records::remove(node->subdirs, position);
    if (free_child) {
        freeDirnode(child, deep);
        return nullptr;
    }
    return child;
}

// The name pointer is shared, which works because stored names are not freed one by one. Parent,
// up and down are taken over unchanged, so they name the original's relatives, in the children of
// a deep copy too.
dirnodePtr copyDirnode(const dirnode* node, int deep) {
    if (!node) return nullptr;
    dirnodePtr n = dirnodeNew(node->parent, node->up, node->down);
    n->x = node->x;
    n->y = node->y;
    n->fold = node->fold;
    n->name = node->name;
    if (deep)
        for (const auto& c : node->subdirs)
            addToDirnode(c ? copyDirnode(c.get(), 1) : nullptr, n.get());
    return n;
}

// The second argument has no effect: a node owns its children, so the whole subtree goes with it.
void freeDirnode(dirnodePtr& node, int) {
    node.reset();
}

void printDirnode(const char* prefix, const dirnode* node, std::FILE* s, int verbose) {
    if (!prefix) prefix = "";
    if (!node) {
        if (verbose) {
            printPrefixed(s, prefix, "{");
            printPrefixed(s, prefix, "NULL");
            printPrefixed(s, prefix, "}");
        }
        return;
    }
    // Each level is indented one blank deeper than its parent.
    std::string inner(prefix);
    inner += ' ';
    const char* p = inner.c_str();
    printPrefixed(s, prefix, "{");
    if (node->name)
        printPrefixed(s, p, "text name : %s", shownName(s, node->name).c_str());
    else if (verbose)
        printPrefixed(s, p, "text name : NULL");
    printPrefixed(s, p, "int x : %d", node->x);
    printPrefixed(s, p, "int y : %d", node->y);
    auto ref = [](const dirnode* r) {
        return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(r));
    };
    if (node->parent || verbose)
        printPrefixed(s, p, "dirnode parent : %lu (reference)", ref(node->parent));
    if (node->up || verbose) printPrefixed(s, p, "dirnode up : %lu (reference)", ref(node->up));
    if (node->down || verbose)
        printPrefixed(s, p, "dirnode down : %lu (reference)", ref(node->down));
    printPrefixed(s, p, "ravo_bool fold : %d", node->fold);
    if (!node->subdirs.empty() || verbose)
        printPrefixed(s, p, "int size : %lu", static_cast<unsigned long>(node->subdirs.size()));
    for (std::size_t i = 0; i < node->subdirs.size(); ++i) {
        printPrefixed(s, p, "dirnode subdirs[%lu],", static_cast<unsigned long>(i));
        printDirnode(p, node->subdirs[i].get(), s, verbose);
        printPrefixed(s, p, "\\end dirnode[%lu]", static_cast<unsigned long>(i));
    }
    printPrefixed(s, prefix, "}");
}

// ---- the tree ------------------------------------------------------------
dirnodePtr createRootNode() {
    dirnodePtr root = dirnodeNew(nullptr, nullptr, nullptr);
    root->name = DIRNODE_ROOT_NAME;
    root->x = 0;
    root->y = 0;
    return root;
}

// Writes NULs over the slashes of path, so the caller's text is used up. After "a/b", adding "a/c"
// finds a and appends just c. New children go to the end of the list, in the order in which they
// arrive.
void addPath(char* path, dirnode* root) {
    if (!path || !root) return;
    dirnode* cur = root;
    char* p = path;
    while (char* comp = nextComponent(p)) {
        std::string_view name(comp);
        auto& subs = cur->subdirs;
        dirnode* next = nullptr;
        if (!subs.empty() && subs.back() && sameName(name, subs.back()->name))
            next = subs.back().get();
        else
            next = findChild(cur, name);
        if (!next) {
            dirnodePtr child = dirnodeNew(cur, nullptr, nullptr);
            child->name = dirnodeStoreName(name);
            if (!subs.empty() && subs.back()) {
                subs.back()->down = child.get();
                child->up = subs.back().get();
            }
            next = child.get();
            records::add(subs, std::move(child), kGrow);
            // The search above found no such name, so the table can take the child without another
            // check.
            noteAppended(cur, next);
        }
        cur = next;
    }
}

void buildTreeFromNameset(nameset* list, dirnode* root) {
    if (!list || !root) return;
    // Sorting brings paths with the same start together, so addPath mostly finds its node at the
    // end of a child list. The entries of list are cut up by addPath and are no longer whole paths
    // afterwards.
    sort_list(list);
    for (auto& t : list->array)
        if (t) addPath(t.get(), root);
}

void buildTreeFromFile(const char* file, dirnode* root, int quiet, int relative) {
    if (!file || !root) return;
    TreeFileReader reader;
    int bom = 0;
    if (!reader.open(file, quiet, &bom)) {
        if (!quiet) tov_read_error(file);
        return;
    }
    pathbuf path;
    char* line = nullptr;
    int len = 0;
    // A read error is reported by the reader; the paths read so far stay.
    while ((len = reader.next(&line)) >= 0) {
        // A line cut at the length limit is left out: the cut path may name
        // another directory, which the browser would then offer.
        if (len == 0 || reader.last_was_cut()) continue;
        if (relative && !relativeLineStaysBelow(line, static_cast<std::size_t>(len))) continue;
        // Normalised in a buffer of its own: the normal form may be longer.
        path.assign(std::string_view(line, static_cast<std::size_t>(len)));
        tov_fixstored(path);
        addPath(path.data(), root);
    }
    reader.close();
}

void sort_subdirs(dirnode* node) {
    if (!node || node->subdirs.size() < 2) {
        // A single child is relinked as well, which clears links to former neighbours.
        if (node) relink(node);
        return;
    }
    std::sort(node->subdirs.begin(), node->subdirs.end(), nameLess);
    relink(node);
}

void sortTree(dirnode* node) {
    if (!node) return;
    sort_subdirs(node);
    for (auto& c : node->subdirs)
        if (c) sortTree(c.get());
}

void swap_dirnodes(dirnode* node, unsigned long i, unsigned long j) {
    if (!node || i >= node->subdirs.size() || j >= node->subdirs.size()) return;
    auto& subs = node->subdirs;
    std::swap(subs[i], subs[j]);
    // Mends both places after the swap: the moved node's own links and the links of its neighbours
    // back to it.
    for (unsigned long p : {i, j}) {
        dirnode* e = subs[p].get();
        if (!e) continue;
        e->up = p > 0 ? subs[p - 1].get() : nullptr;
        if (e->up) e->up->down = e;
        e->down = p + 1 < subs.size() ? subs[p + 1].get() : nullptr;
        if (e->down) e->down->up = e;
    }
}

int setXYTree(dirnode* node, int graphics_mode) {
    if (!node) return 0;
    // Starts from the node's own x and y, so a caller that makes a node the top sets them to 0
    // first.
    layout(node, graphics_mode);
    return layoutLine;
}

// Tells whether children are shown, so a folded node counts as having none; dirnodeHasSubdirs
// ignores the fold.
int dirHasSubdirs(const dirnode* node) {
    if (!node || node->fold == 1) return 0;
    return dirnodeHasSubdirs(node);
}

int inDirnode(const char* name, const dirnode* node) {
    if (!name || !node) return -1;
    for (std::size_t i = 0; i < node->subdirs.size(); ++i) {
        const auto& c = node->subdirs[i];
        if (c && c->name && std::strcmp(c->name, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

// Follows path from top, or from the top above node when top is null, and gives the deepest node
// that exists: for "a/b/x" in a tree with just a/b, that is b. The path is cut up on the way.
dirnode* searchNodeForDir(char* path, dirnode* node, dirnode* top) {
    if (!node) return nullptr;
    dirnode* cur = top ? top : endOfRecursionOfDirnodeParent(node);
    if (!path) return cur;
    char* p = path;
    while (char* comp = nextComponent(p)) {
        dirnode* next = findChild(cur, comp);
        if (!next) break;
        cur = next;
    }
    return cur;
}

char* getNodeFullPath(const dirnode* node) {
    constexpr std::size_t SIZE = TOV_MAXPATH + 1;
    if (!fullPath) {
        fullPath = textNewSize(SIZE);
        fullPathWork = textNewSize(SIZE);
    }
    char* out = fullPath.get();
    // A node without a parent gives "/" whatever its name is, and so does a zoomed top. Null gives
    // an empty string.
    if (!node || !node->parent) {
        std::strcpy(out, node ? "/" : "");
        return out;
    }
    // Written from the end of the work area towards its start; a path that
    // would not fit keeps its last SIZE - 1 bytes.
    char* work = fullPathWork.get();
    std::size_t pos = SIZE - 1;
    work[pos] = '\0';
    for (const dirnode* n = node; n && n->parent; n = n->parent) {
        const char* name = n->name ? n->name : "";
        std::size_t len = std::strlen(name);
        // The name and its slash must both fit. Otherwise the climb stops, and the result keeps
        // the whole components nearest to the node. For lib below usr, "/lib" is written first and
        // "/usr" then goes in front of it.
        if (len + 1 > pos) break;
        pos -= len;
        std::memcpy(work + pos, name, len);
        work[--pos] = '/';
    }
    // The count includes the NUL set at the end of the work area.
    std::memcpy(out, work + pos, SIZE - pos);
    return out;
}
