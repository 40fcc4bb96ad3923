/*
 * Turns an alias file into callbacks: each line is read into one reused buffer, split in place,
 * and passed on as pointers into that buffer.
 */
#include "matching/aliasfile.h"

#include "common/Error.h"
#include "common/Text.h"
#include "matching/fileio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

bool splitAliasLine(const char* line, AliasLine& out) {
    const char* name = line;
    while (*name == ' ') ++name;
    const char* name_end = name;
    while (*name_end && *name_end != ' ') ++name_end;
    const char* directory = name_end;
    while (*directory == ' ') ++directory;
    // For "ab" followed only by blanks, directory stops on the closing NUL, so the split fails and
    // out keeps its old values.
    if (name_end == name || !*directory) return false;
    out.line = name;
    // Only the view is shortened: a name of 300 characters gives 255 here, while directory was
    // already found behind all 300.
    out.name =
        std::string_view(name, std::min(static_cast<std::size_t>(name_end - name), kAliasNameMax));
    out.directory = directory;
    return true;
}

bool readAliasFile(const char* aliasfile, const std::function<void(const AliasLine&)>& visit) {
    if (!aliasfile) return false;
    int kind = BOM_NONE;
    std::FILE* stream = tov_fopen_bom(aliasfile, "r", /*quiet=*/1, &kind);
    if (!stream) return false;
    if (kind == BOM_UTF16LE || kind == BOM_UTF16BE) {
        tov_fclose(stream, aliasfile, "r");
        print_error("%s", "Alias file in UTF-16 format is not supported.\n");
        return false;
    }
    pathbuf buffer;
    int line_number = 1;
    while (!std::feof(stream) && !std::ferror(stream)) {
        int c;
        // Blanks dropped here do not count against the capacity given to tov_getline.
        while ((c = std::getc(stream)) == ' ') {
        }
        if (c == EOF) break;
        std::ungetc(c, stream);
        int cut = 0;
        tov_getline(buffer.data(), static_cast<int>(pathbuf::capacity), stream, aliasfile,
                    &line_number, &cut);
        ++line_number;
        // Blanks behind a CR at the start of the line (a file with CR LF or
        // LF CR line ends) are leading blanks too; splitAliasLine drops them.
        AliasLine alias;
        if (!cut && splitAliasLine(buffer.c_str(), alias)) visit(alias);
    }
    // A read error still returns true, since earlier lines may already have been visited.
    if (std::ferror(stream)) tov_read_error(aliasfile);
    tov_fclose(stream, aliasfile, "r");
    return true;
}
