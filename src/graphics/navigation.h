// Cursor moves over the laid-out tree: by structure, by line, in reading
// order and by search pattern; and the fold toggle with its relayout.
#pragma once

#include "graphics/dirnode.h"

// Structure.
dirnode* Left(dirnode* node);
dirnode* Right(dirnode* node);
dirnode* Up(dirnode* node);
dirnode* Down(dirnode* node);
int getNodeDepth(const dirnode* node);

// Lines.
dirnode* getAnyNodeInLevel(dirnode* node, int line);
dirnode* getLastNodeInSameLevel(dirnode* node);
dirnode* getNodeLnUp(dirnode* node);
dirnode* getNodeLnDn(dirnode* node);

// Reading order.
dirnode* getNodePrev(dirnode* node);
dirnode* getNodeCursRight(dirnode* node, int graphics_mode);
dirnode* getLastDescendant(dirnode* node);
dirnode* prevNodeCiclic(dirnode* node);
dirnode* nextNodeCiclic(dirnode* node);

// The browser's moves.
dirnode* getNodeCursLeft(dirnode* node, int* last_line);
dirnode* getNodeCursDownNatural(dirnode* node, int graphics_mode);
dirnode* getNodeCursUpNatural(dirnode* node, int graphics_mode);
dirnode* getNodePrevSameDepth(dirnode* node);
void setFoldRelayout(dirnode* node, int fold, int* last_line);
dirnode* getNodeCursUp(dirnode* node);
dirnode* getNodeCursDown(dirnode* node);

// Search.
int validSearchDir(const char* text, dirnode* node, int exact, int ignore_case,
                   int ignore_diacritics);
dirnode* findDirInCicle(const char* text, dirnode* start, int exact, int ignore_case,
                        int ignore_diacritics);
dirnode* findDirInCiclePrev(const char* text, dirnode* start, int exact, int ignore_case,
                            int ignore_diacritics);
