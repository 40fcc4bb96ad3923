// The go-script through which the destination reaches the shell, the shell
// quoting of that destination, and the creation of missing parent
// directories for the tool's own files.
#pragma once

#include <string>

// Creates every missing directory on the way to the file path (mode 0777
// reduced by the umask), reporting each one it creates.
void create_dir_for_file(const char* path);

// Quotes str in place so that every POSIX shell and fish read it back as the
// very same bytes. The result has no length limit.
void quoteString(std::string& str);

// Writes the go-script: an optional "#!" line naming SHELL, then "cd " and the
// already quoted destination. Nothing when use_GoScript is 0. The file is
// replaced atomically; a failure is reported and leaves the old file alone.
// 0, or -1 when the file could not be written.
int writeGoFile(const char* go_file, const std::string& best_match, int use_GoScript, int verbose);

// Writes the empty go-script (a single LF). When the file cannot be written the
// process ends with status 1 after the report: the shell would otherwise read
// a stale destination.
void empty_tovgo(const char* go_file, int use_GoScript, int verbose);
