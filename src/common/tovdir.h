// Thin wrappers around the directory calls; each reports its own failure
// through print_error unless quiet is 1. A path with a drive prefix reaches
// the system as hostPath (common/platform.h) maps it; messages name it as
// given.
#pragma once

#include <cstddef>
#include <sys/types.h>

int tov_mkdir(const char* path, mode_t mode, int quiet);
// buffer, or null (always reported).
char* tov_getcwd(char* buffer, std::size_t size);
int tov_chdir(const char* path, int quiet);
int tov_rmdir(const char* path, int quiet);
int tov_unlink(const char* path);
// 1 when path names a directory (links followed).
int tov_isdir(const char* path, int quiet);
