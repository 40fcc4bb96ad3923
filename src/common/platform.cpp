/*
 * Presents a one-drive host and maps the locale's character set to a code page number. Both locale
 * predicates rest on query_con_codepage and keep their first answer in a function-local static, so
 * a later locale change goes unseen.
 */
#include "common/platform.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>

bool hasDrivePrefix(const char* p) {
    return p && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) && p[1] == ':';
}

const char* hostPath(const char* path) {
    if (!hasDrivePrefix(path)) return path;
    // The result points into path or at a literal: never free it, nor use it after path is gone.
    return path[2] ? path + 2 : "/";
}

int getdisk() {
    return 3;
}

int setdisk(int /*n*/) {
    return 1;
}

int query_con_codepage() {
    const char* cs = nl_langinfo(CODESET);
    if (!cs) return 0;
    std::string name;
    // Keeping only upper-cased letters and digits lets spellings share one key: "iso-8859-1" and
    // "ISO_8859-1" both become "ISO88591".
    for (const char* p = cs; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    struct Entry {
        const char* name;
        int cp;
    };
    static const Entry table[] = {
        {"ISO88591", 28591}, {"ISO88592", 28592},   {"CP1252", 1252}, {"WINDOWS1252", 1252},
        {"CP1250", 1250},    {"WINDOWS1250", 1250}, {"CP850", 850},   {"IBM850", 850},
        {"CP852", 852},      {"IBM852", 852},       {"CP437", 437},   {"IBM437", 437},
        {"UTF8", 65001},
    };
    for (const Entry& e : table)
        if (name == e.name) return e.cp;
    return 0;
}

bool tov_utf8_locale() {
    static const bool utf8 = query_con_codepage() == 65001;
    return utf8;
}

bool tov_legacy_multibyte_locale() {
    static const bool legacy = MB_CUR_MAX > 1 && !tov_utf8_locale();
    return legacy;
}
