// Small trees for the graphics tests.
#pragma once

#include "graphics/dirnode.h"
#include "graphics/graphics.h"
#include "graphics/graphmode.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace graphtest {

// A sorted tree of the given paths, laid out with mode.
inline dirnodePtr makeTree(std::initializer_list<const char*> paths, int mode = 0) {
    dirnodePtr root = createRootNode();
    for (const char* p : paths) {
        std::string s(p);
        addPath(s.data(), root.get());
    }
    sortTree(root.get());
    setXYTree(root.get(), mode);
    return root;
}

// The node at path (which must exist).
inline dirnode* at(dirnode* root, const char* path) {
    std::string s(path);
    return searchNodeForDir(s.data(), root, nullptr);
}

// The four-path tree that the examples use.
inline dirnodePtr exampleTree(int mode = 0) {
    return makeTree({"/home/user/src", "/home/user/doc", "/home/other", "/usr/bin"}, mode);
}

// Every node in pre-order.
inline void preorder(dirnode* n, std::vector<dirnode*>& out, bool visibleOnly = false) {
    out.push_back(n);
    if (visibleOnly && n->fold == 1) return;
    for (auto& c : n->subdirs) preorder(c.get(), out, visibleOnly);
}

} // namespace graphtest
