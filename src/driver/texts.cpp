/*
 * Prints the three fixed texts of the tool on standard output: usage, version details and licence.
 * The usage text is one constant written out unchanged, while the version and licence texts both
 * open with a shared banner line. The version text is the one part that varies at run time,
 * through two queries about the current locale. The functions share no changing state and can be
 * called in any order. They neither end the run nor give a status, so the exit status is left to
 * the caller.
 */
#include "driver/texts.h"

#include "common/platform.h"

#include <cstdio>
#include <curses.h>

namespace {

// TOV_VERSION has to expand to a quoted string, because it initialises a character pointer and is
// printed with %s. An unquoted version number would not compile.
constexpr const char* kVersion = TOV_VERSION;
// A literal that a rebuild does not change: the date in the banner moves only when this line is
// edited.
constexpr const char* kDate = "2017-08-28";

// Adjacent literals join into one string, so each line needs its own \n. Descriptions start at
// column 26 counted from 0, except for the two diacritics options, whose long names push both to
// column 31. The defaults named here have to agree with tov_settings, where ignore_case starts at
// 1 and ignore_diacritics at 0.
constexpr const char* kHelp =
    "Usage: tov [options] [directory]\n"
    "\n"
    "directory:  Name of directory to change to.\n"
    "            Wildcards *, ? and [SET] are supported.\n"
    "\n"
    "options:\n"
    "  -a                      Add current path to treefile\n"
    "  -aa                     Add current and all parent paths to treefile\n"
    "  -A PATH                 Add tree from PATH\n"
    "  -b                      Ban current path\n"
    "  -c,  --direct-cd        direct CD mode\n"
    "  -d DRIVE                set DRIVE for stack & go files (DOS)\n"
    "  -e                      add current path to Extra treefile\n"
    "  -ee                     add current and all parent paths to Extra treefile\n"
    "  -E PATH                 add tree from PATH to Extra treefile\n"
    "  -f FILE                 use extra treeFile\n"
    "  +f FILE                 add extra treeFile\n"
    "  -g                      Graphics\n"
    "  -gd                     Graphics, dump tree\n"
    "  -G PATH                 set PATH Go-script\n"
    "  -GN, --no-go-script     No Go-script\n"
    "  -h,  --help             show this Help\n"
    "  -i,  --ignore-case      Ignore case (default)\n"
    "  +i,  --no-ignore-case   regard case\n"
    "  -I,  --ignore-diacritics     Ignore diacritics\n"
    "  +I,  --no-ignore-diacritics  regard diacritics (default)\n"
    "  -j,  --just-go          Just go mode\n"
    "  -k,  --keep-paths       Keep paths\n"
    "  -K,  --color            colors\n"
    "  -l ALIAS                aLias current directory\n"
    "  -ls                     List the aliases\n"
    "  -L,  --license          show software License\n"
    "  -m DIR                  Make DIR, add to treefile\n"
    "  -M DIR                  Make DIR, add to extra treefile\n"
    "  -n PATH                 use relative treefile in PATH\n"
    "  +n PATH                 add relative treefile in PATH\n"
    "  -N,  --numbers          use Numbers\n"
    "  -o                      use stdOut\n"
    "  -od, --to-stdout        dump matches\n"
    "  -q,  --quiet            Quieter operation\n"
    "  -r DIR                  Remove DIR\n"
    "  -rmtree DIR             Remove DIR recursive\n"
    "  -s                      Scan disk from $HOME\n"
    "  -S PATH                 Scan disk from PATH\n"
    "  +S PATH                 Scan disk from PATH, create relative treefile\n"
    "  -t                      don't strip /tmp_mnt from paths\n"
    "  -T,  --ascii-tree       draw tree with ASCII characters\n"
    "  -Ta, --alt-tree-nav     Alternative tree navigation\n"
    "  -TC, --center-tree      Centered tree view\n"
    "  -Tc, --compact-tree     Compact tree\n"
    "  -Td, --cjk-width        support legacy CJK fonts\n"
    "  -u USER                 use USER's treefile\n"
    "  +u USER                 add USER's treefile\n"
    "  -v,  --verbose          Verbose operation\n"
    "  -V,  --version          show Version info\n"
    "  -w,  --wild-match-only  Wild matching only\n"
    "  -x PATH                 eXclude PATH during disk scan\n"
    "  -xf FILE                eXclude paths from FILE\n"
    "  -y,  --assume-yes       assume Yes on all queries\n"
    "  -z NUMBER               set max stack siZe\n"
    "  -[NUMBER]               push dir (NUMBER times)\n"
    "  +[NUMBER]               pop dir (NUMBER times)\n"
    "  =                       show stack\n";

// Fills the version and then the date in brackets into a line that ends in a single newline, so
// the text of the caller follows directly below.
void printBanner() {
    std::printf("tov %s (%s) - Quick Folder Hopper\n", kVersion, kDate);
}

} // namespace

// Uses fputs because the text is not a format: a percent sign added to it would print as it
// stands. fputs adds no newline either, so the last line of kHelp brings its own.
void print_help() {
    std::fputs(kHelp, stdout);
}

// Mixes constant lines with values fixed at build time and values asked for at run time. tov_main
// runs startUp, which sets LC_CTYPE from the environment, before it reads the command line, so an
// option that leads here finds the user's locale in place.
void print_version() {
    printBanner();
    std::fputs("Chdir for Dos and Unix.\n\n", stdout);
    std::fputs("Linux version (POSIX).\n", stdout);
    std::fputs("This version is for the POSIX shell family (sh, bash, zsh, ksh) and fish.\n",
               stdout);
    std::fputs("Interface: ", stdout);
    // Both values are macros of the curses header: a string and a number, joined by a dot. They
    // name the ncurses the tool was built against, which can differ from the shared library loaded
    // at run time.
    std::printf("ncurses version %s.%d\n", NCURSES_VERSION, NCURSES_VERSION_PATCH);
    // This line and the next are constant text; no setting of the run changes them.
    std::fputs("ASCII_TREE=0\n", stdout);
    std::fputs("No native language support included.\n", stdout);
    // The cast makes the argument match %u whatever integer type the query returns.
    std::printf("Current locale uses CP%u encoding.\n",
                static_cast<unsigned>(query_con_codepage()));
    // Under a UTF-8 locale names are compared as characters, in composed
    // form.
    if (tov_utf8_locale()) {
        // One test decides both lines, so the output reports Unicode support and normalisation
        // together or reports neither.
        std::fputs("With Unicode support.\n", stdout);
        std::fputs("With Unicode normalization.\n", stdout);
    } else {
        std::fputs("Without Unicode support.\n", stdout);
        std::fputs("Without Unicode normalization.\n", stdout);
    }
    std::fputs("\n", stdout);
    std::fputs("Download the latest executables and sources from:\n", stdout);
    std::fputs("https://tov.example.org/\n", stdout);
}

// Written in three parts, each a single literal. The first two end with an empty line, which keeps
// the credits and the licence notice apart as paragraphs.
void print_license() {
    printBanner();
    std::fputs("Written by the tov developers.\n"
               "Derived from an earlier directory changer for DOS and Unix.\n"
               "The tree browser follows the ideas of classic DOS tree tools.\n"
               "\n",
               stdout);
    std::fputs("Thanks to everyone whose code and ideas went into this tool: the authors of\n"
               "the wildcard matcher, of the code-page folding tables and of the curses\n"
               "tree browser, and all who sent fixes, translations and reports.\n"
               "\n",
               stdout);
    // This is the standard notice for GPL version 2 or later. Its wording states the terms of
    // distribution, so it should not be reworded along with the rest of the text.
    std::fputs("This program is free software; you can redistribute it and/or\n"
               "modify it under the terms of the GNU General Public License\n"
               "as published by the Free Software Foundation; either version 2\n"
               "of the License, or (at your option) any later version.\n"
               "\n"
               "This program is distributed in the hope that it will be useful,\n"
               "but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
               "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the\n"
               "GNU General Public License for more details.\n"
               "\n"
               "You should have received a copy of the GNU General Public License\n"
               "along with this program; if not, write to the Free Software\n"
               "Foundation, Inc., 51 Franklin Street, Fifth Floor, Boston, MA 02110-1301, USA.\n",
               stdout);
}
