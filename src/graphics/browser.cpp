#include "graphics/browser.h"

#include "common/Text.h"

namespace {
text zoomPath;
}

char* selectANode(dirnode*, int, int, int&, int) { return nullptr; }
dirnode* pushZoom(dirnode*, dirnode*, int*) { return nullptr; }
dirnode* popZoom(dirnode*, dirnode*, int*) { return nullptr; }
char* getZoomStackPath(dirnode*) {
    if (!zoomPath) zoomPath = textNewSize(TOV_MAXPATH);
    zoomPath[0] = '\0';
    return zoomPath.get();
}
void setFold_tree(dirnode*, const int*) {}
void setFold_sub(dirnode*, int, int*) {}
void setFold_all(dirnode*, int, int*) {}
void setFold(dirnode*, int, int*) {}
void condenseSubdirs(dirnode*, int*) {}
void condense(dirnode*, int*) {}
