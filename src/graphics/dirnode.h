// The in-memory directory tree: one node per path component of every known
// directory, its building, sorting and layout, and lookups between paths and
// nodes.
#pragma once

#include "common/Text.h"
#include "common/nameset.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

using ravo_bool = int;

// The root's name.
inline constexpr char DIRNODE_ROOT_NAME[] = "/";

// Node names live in a name store that the tree shares and that lasts as
// long as the process: a million short names then cost their bytes, not a
// heap block each. Names are never released one by one (a replaced name
// stays in the store), so a node's name is a plain pointer into the store
// or the root's constant.
const char* dirnodeStoreName(std::string_view name);

struct dirnode;
using dirnodePtr = std::unique_ptr<dirnode>;

struct dirnode {
    const char* name = nullptr;      // one path component; "/" for the root
    int x = 0;                       // column of the node's segment
    int y = 0;                       // line of the node
    dirnode* parent = nullptr;       // not owned
    std::vector<dirnodePtr> subdirs; // the children, owned
    dirnode* up = nullptr;           // previous sibling, not owned
    dirnode* down = nullptr;         // next sibling, not owned
    ravo_bool fold = 0;              // 1: children hidden
    bool indexed = false;            // a name index of the children exists

    dirnode() = default;
    dirnode(const dirnode&) = delete;
    dirnode& operator=(const dirnode&) = delete;
    ~dirnode();
};

// ---- record family -------------------------------------------------------
dirnodePtr dirnodeNew(dirnode* parent, dirnode* up, dirnode* down);

const char* dirnodeGetName(const dirnode* node);
int dirnodeGetX(const dirnode* node);
int dirnodeGetY(const dirnode* node);
dirnode* dirnodeGetParent(const dirnode* node);
std::vector<dirnodePtr>* dirnodeGetSubdirs(dirnode* node);
dirnode* dirnodeGetUp(const dirnode* node);
dirnode* dirnodeGetDown(const dirnode* node);
ravo_bool dirnodeFold(const dirnode* node);

// Stores a copy of name in the name store; the text itself is released.
void dirnodeSetName(text name, dirnode* node);
void dirnodeSetX(int x, dirnode* node);
void dirnodeSetY(int y, dirnode* node);
void dirnodeSetParent(dirnode* parent, dirnode* node);
void dirnodeSetUp(dirnode* up, dirnode* node);
void dirnodeSetDown(dirnode* down, dirnode* node);
void dirnodeSetFold(ravo_bool fold, dirnode* node);

int dirnodeHasName(const dirnode* node);
int dirnodeHasParent(const dirnode* node);
int dirnodeHasSubdirs(const dirnode* node);
int dirnodeHasUp(const dirnode* node);
int dirnodeHasDown(const dirnode* node);

dirnode* endOfRecursionOfDirnodeParent(dirnode* node);
dirnode* endOfRecursionOfDirnodeUp(dirnode* node);
dirnode* endOfRecursionOfDirnodeDown(dirnode* node);

// List operations on the children. They never touch parent, up or down of
// the children.
unsigned long getSizeOfDirnode(const dirnode* node);
void setSizeOfDirnode(dirnode* node, unsigned long size);
int isEmptyDirnode(const dirnode* node);
void addToDirnode(dirnodePtr child, dirnode* node);
// Stores at position (growing with empty slots); gives back what stood there.
dirnodePtr putElementAtDirnode(dirnodePtr child, unsigned long position, dirnode* node);
void insertElementAtDirnode(dirnodePtr child, unsigned long position, dirnode* node);
dirnode* elementAtDirnode(unsigned long position, const dirnode* node);
// Appends deep copies of the children of from to to.
void deepExtendDirnode(const dirnode* from, dirnode* to);
// Removes the slot; with free_child 0 the caller gets the child back.
dirnodePtr removeElementAtDirnode(unsigned long position, dirnode* node, int free_child, int deep);
// A copy of the node; it shares the name (stored names are never released).
// Children are owned by one list only, so only a deep copy has copies of them.
dirnodePtr copyDirnode(const dirnode* node, int deep);
void freeDirnode(dirnodePtr& node, int deep);
void printDirnode(const char* prefix, const dirnode* node, std::FILE* stream, int verbose);

// ---- the tree ------------------------------------------------------------
dirnodePtr createRootNode();
// Inserts path (cut up in place) below root.
void addPath(char* path, dirnode* root);
// Sorts list in place and inserts every element; the elements are cut up.
void buildTreeFromNameset(nameset* list, dirnode* root);
// Inserts every line of a tree-data file. With relative 1 the file is a
// relative tree-data file: a line that would leave its directory (a leading
// '/' or a ".." component) is left out.
void buildTreeFromFile(const char* file, dirnode* root, int quiet, int relative = 0);
// Sorts the children of node and of all its descendants by name.
void sortTree(dirnode* node);
void sort_subdirs(dirnode* node);
// Exchanges two children and re-links the siblings around both positions.
void swap_dirnodes(dirnode* node, unsigned long i, unsigned long j);
// Lays out the subtree below node (node's own x and y are kept).
int setXYTree(dirnode* node, int graphics_mode);

// 0 when folded, else whether the node has children.
int dirHasSubdirs(const dirnode* node);
// Position of the first child named name, or -1.
int inDirnode(const char* name, const dirnode* node);
// The deepest node along path (cut up in place); top null: from the root.
dirnode* searchNodeForDir(char* path, dirnode* node, dirnode* top);
// The full path of node up to its top: a module buffer overwritten by the
// next call.
char* getNodeFullPath(const dirnode* node);
