#include "treedata/maint.h"

void makeDir(pathbuf&, const char*, const int*) {}
void deleteDir(pathbuf&, const char*, int, const int*, int) {}
void deleteLink(pathbuf&, const char*) {}
void rmTree(const char*) {}
void list_alias_file(const char*) {}
void makeDir(char*, const char*, int) {}
void deleteDir(char*, const char*, int, int, int) {}
