#include "driver/goscript.h"

#include "common/Error.h"
#include "common/atomicfile.h"
#include "common/platform.h"
#include "common/tovdir.h"
#include "common/visible.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Characters that every shell we serve reads literally after a backslash.
bool needsBackslash(unsigned char c) {
    switch (c) {
    case ' ':
    case '"':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ';':
    case '<':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '`':
    case '|':
    // Brace expansion (bash, zsh, ksh, fish) would otherwise turn {a,b} into two words.
    case '{':
    case '}':
    // Tilde expansion (also after '=' in mksh and in zsh's magic_equal_subst),
    // zsh's '=cmd' expansion, zsh's extended patterns ('#', '^', '~'),
    // history expansion and ksh patterns ('!').
    case '~':
    case '=':
    case '#':
    case '^':
    case '!':
        return true;
    default:
        return false;
    }
}

// Control characters go in single quotes, which every shell reads literally:
// a backslash before a newline joins lines instead of quoting it, and fish
// splits words at a tab or a carriage return even after a backslash. A run of
// them shares one pair of quotes: zsh's rc_quotes reads '' inside single
// quotes as a quote character.
bool needsSingleQuotes(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// "c:" or "C:" alone.
bool isBareDrive(const std::string& d) {
    return d.size() == 2 && std::isalpha(static_cast<unsigned char>(d[0])) && d[1] == ':';
}

// 1 when go_file is a regular file that holds exactly content. A run that
// goes where the previous one went, or ends without a destination again,
// then leaves the file alone: replacing a file costs the file system more
// than reading it, and the shell sources the same bytes either way.
bool holdsAlready(const char* go_file, const std::string& content) {
    int fd = ::open(go_file, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat sb;
    bool same = false;
    if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) &&
        static_cast<std::size_t>(sb.st_size) == content.size()) {
        std::string old(content.size() + 1, '\0');
        ssize_t n = ::read(fd, old.data(), old.size());
        same = n == static_cast<ssize_t>(content.size()) &&
               std::memcmp(old.data(), content.data(), content.size()) == 0;
    }
    ::close(fd);
    return same;
}

// Writes content to go_file as a whole new file. 0 when it was written (or
// held that content already).
int replaceGoFile(const char* go_file, const std::string& content) {
    if (holdsAlready(go_file, content)) return 0;
    AtomicFile file(go_file);
    if (!file.stream()) {
        int err = errno;
        print_error("Unable to write file %s: %s\n", shownName(stderr, go_file).c_str(),
                    std::strerror(err));
        return -1;
    }
    std::fwrite(content.data(), 1, content.size(), file.stream());
    if (file.commit() != 0) {
        int err = errno;
        print_error("Unable to write file %s: %s\n", shownName(stderr, go_file).c_str(),
                    std::strerror(err));
        return -1;
    }
    return 0;
}

void reportWriting(const char* go_file, int verbose) {
    if (verbose) print_msg("Writing file \"%s\"\n", shownName(stdout, go_file).c_str());
}

} // namespace

void create_dir_for_file(const char* path) {
    if (!path) return;
    std::string dir(path);
    std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return;
    dir.resize(slash);
    if (dir.empty() || isBareDrive(dir)) return;
    // The tool's own files are named as they are: a drive prefix of theirs
    // is a folder name here, not mapped as a directory to change to is.
    const std::string literal = hasDrivePrefix(dir.c_str()) ? "./" + dir : dir;
    if (tov_isdir(literal.c_str(), 1)) return;
    create_dir_for_file(dir.c_str());
    if (tov_mkdir(literal.c_str(), 0777, 0) == 0)
        print_msg("creating directory %s\n", shownName(stdout, dir).c_str());
}

void quoteString(std::string& str) {
    std::string out;
    out.reserve(str.size() * 2);
    // Where a byte from 0x80 up and the ASCII byte after it may be one
    // character, a backslash after such a byte would be part of it, not a
    // quote: the shell would then see the next character bare (a backquote
    // would run a command). Both bytes go in single quotes instead.
    const bool legacy = tov_legacy_multibyte_locale();
    bool quoted = false;
    unsigned char previous = 0;
    for (char ch : str) {
        auto c = static_cast<unsigned char>(ch);
        bool single =
            needsSingleQuotes(c) || (legacy && (c >= 0x80 || (previous >= 0x80 && c != '\'')));
        previous = c;
        if (single != quoted) {
            out += '\'';
            quoted = !quoted;
        }
        if (!quoted && needsBackslash(c)) out += '\\';
        out += ch;
    }
    if (quoted) out += '\'';
    str = std::move(out);
}

int writeGoFile(const char* go_file, const std::string& best_match, int use_GoScript, int verbose) {
    if (!use_GoScript) return 0;
    reportWriting(go_file, verbose);
    create_dir_for_file(go_file);
    std::string content;
    // A SHELL value spanning lines would add a line of its own to the script;
    // the "#!" line is optional, so such a value is left out.
    const char* shell = std::getenv("SHELL");
    if (shell && !std::strchr(shell, '\n')) {
        content += "#!";
        content += shell;
        content += '\n';
    }
    content += "cd ";
    content += best_match;
    content += '\n';
    return replaceGoFile(go_file, content);
}

void empty_tovgo(const char* go_file, int use_GoScript, int verbose) {
    if (!use_GoScript) return;
    reportWriting(go_file, verbose);
    create_dir_for_file(go_file);
    if (replaceGoFile(go_file, "\n") != 0) {
        std::fflush(nullptr);
        std::exit(1);
    }
}
