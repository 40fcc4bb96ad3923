/*
 * Sends each given path through hostPath, makes one system call and, on failure, prints the path
 * as the caller wrote it. Results are those of the system call, except that tov_isdir gives 1 or
 * 0.
 */
#include "common/tovdir.h"

#include "common/Error.h"
#include "common/platform.h"
#include "common/visible.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

int tov_mkdir(const char* path, mode_t mode, int quiet) {
    int rc = ::mkdir(hostPath(path), mode);
    if (rc != 0 && !quiet) {
        // Saved first, because building and printing the message may change errno. With quiet set,
        // errno still holds the cause for the caller.
        int err = errno;
        print_error("Unable to create directory %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
    }
    return rc;
}

char* tov_getcwd(char* buffer, std::size_t size) {
    char* r = ::getcwd(buffer, size);
    if (!r) {
        int err = errno;
        print_error("Unable to get current working directory: %s\n", std::strerror(err));
    }
    return r;
}

int tov_chdir(const char* path, int quiet) {
    int rc = ::chdir(hostPath(path));
    if (rc != 0 && !quiet) {
        int err = errno;
        print_error("Unable to change to directory %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
    }
    return rc;
}

int tov_rmdir(const char* path, int quiet) {
    int rc = ::rmdir(hostPath(path));
    if (rc != 0 && !quiet) {
        int err = errno;
        print_error("Unable to remove directory %s: %s\n", shownName(stderr, path).c_str(),
                    std::strerror(err));
    }
    return rc;
}

int tov_unlink(const char* path) {
    // Nothing is printed here; the caller has the result and errno to go by.
    return ::unlink(hostPath(path));
}

int tov_isdir(const char* path, int quiet) {
    struct stat st;
    // An existing file that is no directory gives 0 without a message; only a failed stat, such as
    // on a dangling link, is reported.
    if (::stat(hostPath(path), &st) != 0) {
        if (!quiet) {
            int err = errno;
            print_error("%s: %s\n", shownName(stderr, path).c_str(), std::strerror(err));
        }
        return 0;
    }
    return S_ISDIR(st.st_mode) ? 1 : 0;
}
