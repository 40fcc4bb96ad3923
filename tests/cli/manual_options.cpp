// The manual page documents every option of the usage text, and formats
// cleanly.
#include "support/cli_env.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace tovtest;

namespace {

// The page is read from the source tree named by the build macro, so the tests check the page that
// belongs to the sources.
const std::string kManual = std::string(TOV_SOURCE_DIR) + "/doc/tov.1";

// Splits at whitespace, a run of blanks counting as one, so no empty word is returned.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// True for a word made only of the capitals A to Z: "PATH" passes, while "Path", "PATH," and an
// empty word do not.
bool isMetavar(const std::string& w) {
    return !w.empty() && w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
}

// One option of the usage text: its names ("-c", "--direct-cd") and the
// value it takes ("PATH"), if any.
struct HelpOption {
    std::vector<std::string> names;
    std::string metavar;
};

// Reads each indented line from the left and stops at the first word that is neither an option
// name nor its value. "  -c, --direct-cd PATH Go" gives the names "-c" and "--direct-cd" and the
// value "PATH"; "Go" ends the scan, so options mentioned later in a description are not collected.
std::vector<HelpOption> helpOptions(const std::string& help) {
    std::vector<HelpOption> out;
    for (const std::string& line : lines(help)) {
        if (line.rfind("  ", 0) != 0) continue;
        HelpOption o;
        for (std::string w : words(line)) {
            if (!w.empty() && w.back() == ',') w.pop_back();
            if (!w.empty() && (w[0] == '-' || w[0] == '+' || w[0] == '=')) {
                o.names.push_back(w);
            } else if (isMetavar(w) && o.metavar.empty() && !o.names.empty()) {
                // A capital word counts as the value only after a name and only once; a second one
                // ends the scan.
                o.metavar = w;
            } else {
                break;
            }
        }
        // Indented lines that begin with plain text, such as a continued description, yield no
        // name and are dropped.
        if (!o.names.empty()) out.push_back(o);
    }
    return out;
}

// The text of a roff line as the reader sees it, for the few requests and
// escapes that the manual uses.
std::string roffText(const std::string& line) {
    std::string body = line;
    bool join = false;
    if (!body.empty() && body[0] == '.') {
        std::size_t sp = body.find(' ');
        // The length sp - 1 leaves out both the dot and the blank: for ".BI x" sp is 3 and the
        // macro is "BI".
        std::string macro = body.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
        body = sp == std::string::npos ? "" : body.substr(sp + 1);
        // Font-alternating macros join their arguments without blanks.
        join = macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
               std::string("BIR").find(macro[1]) != std::string::npos;
        if (macro != "B" && macro != "I" && !join) return "";
    }
    // Split into arguments (double quotes group), then join.
    std::vector<std::string> args;
    std::string cur;
    // "any" records that a quote was seen, so that an empty quoted argument still counts as one.
    bool quoted = false, any = false;
    for (char c : body) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !cur.empty()) args.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (any || !cur.empty()) args.push_back(cur);
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // For .BI "-c " PATH the arguments are "-c " and "PATH"; joined without an added blank
        // they read "-c PATH".
        if (i > 0 && !join) text += ' ';
        text += args[i];
    }
    // Escapes go after the arguments are joined, so "\fB\-c\fR" ends as "-c" and can be compared
    // with the usage text.
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\[&c])"), "");
    text = std::regex_replace(text, std::regex(R"(\\\(aq)"), "'");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    return text;
}

// The tags of the manual's item lists (the line after each ".TP").
std::vector<std::string> manualTags() {
    std::vector<std::string> tags;
    std::vector<std::string> ls = lines(readFile(kManual));
    // The bound keeps ls[i + 1] valid when ".TP" is the last line, and when the page could not be
    // read and there are no lines.
    for (std::size_t i = 0; i + 1 < ls.size(); ++i)
        if (ls[i] == ".TP") tags.push_back(roffText(ls[i + 1]));
    return tags;
}

TEST(Manual, DocumentsEveryOptionOfTheUsageText) {
    CliEnv env;
    RunResult r = env.run({"-h"});
    ASSERT_EQ(r.status, 0);
    std::vector<HelpOption> options = helpOptions(r.out);
    // Without a minimum, a changed layout that parsed to nothing would let the loops below pass
    // with nothing checked.
    ASSERT_GE(options.size(), 55u) << r.out; // the usage text was parsed

    std::vector<std::string> tags = manualTags();
    ASSERT_FALSE(tags.empty());
    // Whole words are kept, so a longer option that merely starts with "-c" does not count as an
    // entry for "-c".
    std::set<std::string> tagWords;
    for (const std::string& t : tags)
        for (std::string w : words(t)) {
            if (!w.empty() && w.back() == ',') w.pop_back();
            tagWords.insert(w);
        }

    for (const HelpOption& o : options) {
        // Each spelling needs its own entry, and its own value: "-c PATH" alone does not cover
        // "--direct-cd PATH".
        for (const std::string& name : o.names) {
            EXPECT_TRUE(tagWords.count(name)) << name << " has no entry in the manual";
            if (o.metavar.empty()) continue;
            // The value is named as the usage text names it.
            bool withValue = false;
            for (const std::string& t : tags)
                withValue = withValue || t.find(name + " " + o.metavar) != std::string::npos;
            EXPECT_TRUE(withValue) << name << " " << o.metavar << " is not in the manual";
        }
    }
}

// Searches the raw roff source, which is why the section headings are given with their request and
// quotes.
TEST(Manual, NamesTheFilesAndVariablesTheToolUses) {
    std::string manual = readFile(kManual);
    for (const char* name :
         {"treedata.tov", "extra.tov", "rtdata.tov", "ban.tov", "alias.tov", "stack.tov", "tov.go",
          "TOVHOME", "TOVSTACKFILE", "TOVSCAN", "TOVEXCLUDE", "TOVBAN", "TOVFILTER", "TOVUSERSHOME",
          "TEMP", "TMPDIR", ".SH \"EXIT STATUS\"", ".SH EXAMPLES"})
        EXPECT_NE(manual.find(name), std::string::npos) << name;
}

TEST(Manual, FormatsWithoutWarnings) {
    if (!haveCommand("groff")) GTEST_SKIP() << "groff is not installed";
    CliEnv env;
    // -z suppresses the formatted output and -ww turns on all warnings, so anything on standard
    // error is a complaint about the page.
    RunResult r = env.sh("groff -man -ww -z " + shq(kManual));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The options after -P go to the terminal driver and turn off overstriking and colour
    // sequences; otherwise bold text would not be found as plain "NAME".
    RunResult text = env.sh("groff -man -Tascii -P -cbou " + shq(kManual));
    EXPECT_NE(text.out.find("NAME"), std::string::npos);
    EXPECT_NE(text.out.find("-rmtree DIR"), std::string::npos);
}

} // namespace
