/*
 * Streams a tree-data file once and tallies how many of its paths run through a directory of each
 * given name, matching whole path components exactly.
 */
#include "treedata/scanhint.h"

#include "matching/fileio.h"

#include <cstring>
#include <string_view>

const std::vector<std::string>& bulkyDirectoryNames() {
    static const std::vector<std::string> names = {"node_modules", ".git",   "__pycache__",
                                                   ".cache",       "target", ".venv"};
    return names;
}

std::vector<NameCount> linesBelowNames(const char* treefile, const std::vector<std::string>& names,
                                       unsigned long* total) {
    std::vector<NameCount> counts;
    for (const std::string& n : names) counts.push_back({n, 0});
    unsigned long lines = 0;
    TreeFileReader reader;
    if (reader.open(treefile, /*quiet=*/1, nullptr)) {
        char* line = nullptr;
        for (int n; (n = reader.next(&line)) >= 0;) {
            if (n == 0) continue;
            ++lines;
            std::string_view path(line, static_cast<std::size_t>(n));
            // Every component but the last: the line lies below it.
            std::size_t last = path.rfind('/');
            if (last == std::string_view::npos) continue;
            bool counted = false;
            // Goes from the outermost component inwards and stops at the first hit:
            // "/a/.git/x/target/y" adds one to ".git" and none to "target". The last component is
            // not compared, so "/a/target" itself adds only to the total.
            for (std::size_t at = 0; at < last && !counted;) {
                // While at is below last there is a '/' ahead, so slash is not npos here and the
                // arithmetic cannot wrap.
                std::size_t slash = path.find('/', at);
                std::string_view part = path.substr(at, slash - at);
                for (NameCount& c : counts) {
                    if (part == c.name) {
                        ++c.below;
                        counted = true;
                        break;
                    }
                }
                at = slash + 1;
            }
        }
        reader.close();
    }
    if (total) *total = lines;
    return counts;
}
