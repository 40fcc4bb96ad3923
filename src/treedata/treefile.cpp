#include "treedata/treefile.h"

int read_treefile(const char*, nameset*, int) { return -1; }
void read_treefileA(std::FILE*, nameset*, const char*) {}
void writeList(const char*, const nameset*) {}
void rmDirFromList(const char*, nameset*) {}
void cleanTreeFile(const char*, const char*) {}
void addCurPathToFile(const char*, const int*, int) {}
char* getCurPath(char*, std::size_t, const int*) { return nullptr; }
void rmDriveLetter(char*, const int*) {}
void cleanPath(char*, std::size_t, std::size_t) {}
