// The alias file: scanaliasfile, list_alias_file and the completion of alias
// names over arbitrary contents.
//
// Input: a flag byte (bit 0: wild matches only), the alias, NUL, the alias
// file's contents.
#include "common/nameset.h"
#include "matching/complete.h"
#include "matching/scan.h"
#include "support.h"
#include "treedata/maint.h"

#include <cstring>
#include <string>
#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    int wild_only = in.byte() & 1;
    std::string alias = in.field().substr(0, TOV_MAXPATH - 1);
    std::string content = in.rest();
    std::string path = fuzz::scratchFile("alias.tov", content);

    namesetPtr perfect = namesetNew();
    namesetPtr wild = namesetNew();
    scanaliasfile(alias.c_str(), path.c_str(), perfect.get(), wild.get(), wild_only);
    std::string noCR;
    for (char c : content)
        if (c != '\r') noCR += c;
    nameset* found = wild_only ? wild.get() : perfect.get();
    FUZZ_CHECK(isEmptyNamesetArray(wild_only ? perfect.get() : wild.get()));
    unsigned long n = getSizeOfNamesetArray(found);
    for (unsigned long i = 0; i < n; ++i) {
        const char* e = elementAtNamesetArray(i, found);
        FUZZ_CHECK(e != nullptr && *e != '\0');
        FUZZ_CHECK(std::strlen(e) <= TOV_MAXPATH - 1);
        // Every directory found is the tail of a line of the file.
        FUZZ_CHECK(noCR.find(e) != std::string::npos);
    }
    // An alias that the file names cannot be found without a name.
    namesetPtr none = namesetNew();
    scanaliasfile("", path.c_str(), none.get(), none.get(), 0);
    FUZZ_CHECK(isEmptyNamesetArray(none.get()));

    // The first line, read by the rules of the format, is found by its name.
    std::string first = noCR.substr(0, noCR.find('\n'));
    bool utf16 = content.rfind("\xff\xfe", 0) == 0 || content.rfind("\xfe\xff", 0) == 0;
    // (A UTF-8 mark counts only as the file's very first bytes.)
    if (content.rfind("\xef\xbb\xbf", 0) == 0) first.erase(0, 3);
    std::size_t start = first.find_first_not_of(' ');
    if (!utf16 && start != std::string::npos && first.size() < TOV_MAXPATH &&
        first.find('\0') == std::string::npos) {
        std::size_t blank = first.find(' ', start);
        std::size_t dir = blank == std::string::npos ? blank : first.find_first_not_of(' ', blank);
        if (dir != std::string::npos && blank - start <= 255) {
            std::string name = first.substr(start, blank - start);
            // The lookup drops one leading '/' of the alias.
            if (name[0] == '/') name.insert(0, "/");
            std::string want = first.substr(dir);
            namesetPtr byName = namesetNew();
            scanaliasfile(name.c_str(), path.c_str(), byName.get(), byName.get(), 0);
            bool seen = false;
            for (unsigned long i = 0; i < getSizeOfNamesetArray(byName.get()); ++i)
                seen =
                    seen || strcasecmp(elementAtNamesetArray(i, byName.get()), want.c_str()) == 0;
            FUZZ_CHECK(seen);
            freeNameset(byName, 1);
        }
    }

    list_alias_file(path.c_str());

    // Completion reads the file as the search does: every alias name it
    // offers finds a directory.
    CompletionSources sources;
    sources.aliasfile = path.c_str();
    for (const std::string& word : completionWords("", sources)) {
        namesetPtr found = namesetNew();
        scanaliasfile(word.c_str(), path.c_str(), found.get(), found.get(), 0);
        FUZZ_CHECK(!isEmptyNamesetArray(found.get()));
        freeNameset(found, 1);
    }

    freeNameset(perfect, 1);
    freeNameset(wild, 1);
    freeNameset(none, 1);
    return 0;
}
