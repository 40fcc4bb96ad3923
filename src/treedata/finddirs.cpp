#include "treedata/finddirs.h"

void scanDisk(pathbuf&, pathbuf&, int, int, const int*, const nameset*) {}
void finddirs(const char*, const int*, std::FILE*, const int*, const nameset*, int) {}
int changeDisk(char*, int*, char*, const int*) { return 0; }
int SpecialDir(const char*) { return 0; }
void scanDisk(char*, char*, int, int, int, const nameset*) {}
