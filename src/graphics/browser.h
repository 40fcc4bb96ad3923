// The interactive tree browser: choosing a directory in the full-screen tree.
#pragma once

struct dirnode;

// Opens the terminal on the tool's own standard streams, puts the cursor on
// the current directory and lets the user move, search, fold and zoom until
// Enter selects a node or a key aborts. Gives the selected path, or null for
// no result. The result is the buffer of getZoomStackPath, overwritten by the
// next call of either; callers copy it. graphics_mode is only read: toggles
// live in the browser's working copy.
char* selectANode(dirnode* root, int use_HOME, int ignore_case, int& graphics_mode,
                  int ignore_diacritics);

// Zoom records: stack is a node used only as a list of records.
// Makes node the top of the shown tree and records where it hung; gives node
// (node itself, unchanged, when it already is the top; null for null input).
dirnode* pushZoom(dirnode* stack, dirnode* node, int* last_line);
// Hangs the zoomed top back where it was and gives the new top; null when
// stack or node is null or nothing is zoomed.
dirnode* popZoom(dirnode* stack, dirnode* node, int* last_line);
// The zoom records' paths, bottom to top, joined with "/"; empty while nothing
// is zoomed. A module buffer of 1024 bytes that the next call overwrites.
char* getZoomStackPath(dirnode* stack);

// Folding. Each operation that changes the layout lays the tree out again
// from its top and stores the new last line in *last_line.
void setFold_tree(dirnode* node, const int* fold_ref);
void setFold_sub(dirnode* node, int fold, int* last_line);
void setFold_all(dirnode* node, int fold, int* last_line);
void condenseSubdirs(dirnode* node, int* last_line);
void condense(dirnode* node, int* last_line);
