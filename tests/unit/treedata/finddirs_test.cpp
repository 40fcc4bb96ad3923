// The disk scan: the file it writes, relative scans, exclusions, links, the
// path-length limit, the fallback file, and drive switching.
#include "common/nameset.h"
#include "common/wfixpath.h"
#include "support/cli_env.h"
#include "treedata/finddirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using tovtest::makeDirs;
using tovtest::readFile;
using tovtest::TempDir;
using tovtest::writeFile;

namespace {

// Resolves links, so that expected paths can be compared as text with what getcwd gives; a
// temporary directory may itself lie behind a link. A path that does not resolve comes back
// unchanged.
std::string realDir(const std::string& p) {
    char buf[4096];
    return ::realpath(p.c_str(), buf) ? buf : p;
}

// The walk as the tool's format defines it, done the slow, literal way:
// enter each directory, ask the system where we are, look at each entry's
// status. The scan must write exactly this.
void literalWalk(const std::string& dir, std::size_t offset, std::string& out) {
    // Nothing was entered, so nothing is left again. Both other ways out end with a step up, which
    // the caller needs: it goes on looking at names relative to its own directory.
    if (::chdir(dir.c_str()) != 0) return;
    pathbuf cwd;
    if (!::getcwd(cwd.data(), pathbuf::capacity)) {
        out += "<too long>\n";
        (void)!::chdir("..");
        return;
    }
    tov_fixstored(cwd);
    std::string path(cwd.view());
    // For the start /t/data the relative offset is 8: the start itself has 7 characters and gives
    // an empty line, /t/data/a gives "a". With offset 0 the whole path is kept.
    std::string written = path.size() > offset ? path.substr(offset) : "";
    out += written + "\n";
    if (DIR* d = ::opendir(".")) {
        // Entries are taken in the order readdir gives them, unsorted, so comparing whole files
        // holds the scan to that order too.
        while (struct dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st;
            // lstat, not stat, so that a link is seen as a link. Only real directories are entered
            // below; with stat, a link such as f/g/loop would be walked round and round. For a
            // link, st is then filled again with its target's status.
            if (::lstat(name.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                literalWalk(name, offset, out);
            } else if (S_ISLNK(st.st_mode) && ::stat(name.c_str(), &st) == 0 &&
                       S_ISDIR(st.st_mode)) {
                // No separator after an empty line (a link directly below a relative start gives
                // "top_link") nor after "/", which already ends in one.
                bool sep = !written.empty() && written.back() != '/';
                out += written + (sep ? "/" : "") + name + "\n";
            }
        }
        ::closedir(d);
    }
    (void)!::chdir("..");
}

std::string literalScan(const std::string& start, bool relative) {
    char saved[4096];
    EXPECT_NE(::getcwd(saved, sizeof saved), nullptr);
    std::size_t offset = 0;
    if (relative) {
        std::string real = realDir(start);
        // The separator after the start is cut off as well. The start "/" is its own separator, so
        // its offset is 1, not 2.
        offset = real.size() + (real.back() == '/' ? 0 : 1);
    }
    std::string out;
    literalWalk(start, offset, out);
    // The walk ends in the parent of its start. The working directory belongs to the whole
    // process, so it must be put back before other code uses relative paths.
    EXPECT_EQ(::chdir(saved), 0);
    return out;
}

// A temporary tree, the tree-data file beside it, and a quiet scan.
class Scan : public testing::Test {
  protected:
    void SetUp() override {
        // Resolved first, since root and file are built from it and tests compare them with
        // canonical lines. The tree file lies outside root and so outside the scanned tree.
        base = realDir(tmp.path());
        root = base + "/data";
        file = base + "/treedata.tov";
        makeDirs(root);
    }
    void mk(const std::vector<std::string>& rels) {
        for (const auto& r : rels) makeDirs(root + "/" + r);
    }
    void link(const std::string& target, const std::string& rel) {
        // The target is stored as given, and a relative one is read from the link's own directory:
        // "../e" at a/to_e means e below root.
        ASSERT_EQ(::symlink(target.c_str(), (root + "/" + rel).c_str()), 0);
    }
    // Runs the scan; gives its standard output, keeps standard error.
    std::string scan(const std::string& start, int relative = 0, int append = 0,
                     const nameset* exclude = nullptr) {
        pathbuf s(start);
        // Set anew for each run, because scanDisk can put another path into treefile and a test
        // may have changed file after SetUp.
        treefile.assign(file);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        scanDisk(s, treefile, {.relative = relative != 0, .append = append != 0}, nullptr, exclude);
        err = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> lines() const { return tovtest::lines(readFile(file)); }

    TempDir tmp;
    std::string base, root, file, err;
    pathbuf treefile;
};

} // namespace

TEST_F(Scan, WritesWhatTheLiteralWalkWrites) {
    mk({"a/b/c", "a/.hidden/x", "e", "f/g", "back\\slash/in", "sp ace", "..\\..\\etc"});
    writeFile(root + "/a/file.txt", "x");
    link("../e", "a/to_e");           // link to a directory: listed, not followed
    link("/etc/passwd", "a/to_file"); // link to a file: nothing
    link("nowhere", "a/dangling");    // dangling: nothing
    link("..", "f/g/loop");           // loop: listed once, never followed
    link(root, "top_link");           // directly below the start
    for (int relative : {0, 1}) {
        scan(root, relative);
        std::string expected = literalScan(root, relative);
        EXPECT_EQ(readFile(file), expected) << "relative=" << relative;
        EXPECT_EQ(err, "");
    }
    std::vector<std::string> l = lines();
    // The last round was relative and replaced the absolute lines of the first, so the start is
    // now an empty line and the names below carry no root.
    EXPECT_EQ(l.front(), "");
    EXPECT_NE(std::find(l.begin(), l.end(), "f/g/loop"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "top_link"), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "a/to_file"), l.end());
    // A backslash is a character of the name, never a separator.
    EXPECT_NE(std::find(l.begin(), l.end(), "back\\slash/in"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "..\\..\\etc"), l.end());
}

TEST_F(Scan, OrdinaryScanIsPreOrderFromTheCanonicalStart) {
    mk({"p/q", "r"});
    ASSERT_EQ(::symlink(root.c_str(), (base + "/alias").c_str()), 0);
    // The message shows the start without its "/." but with the link's name; the lines written use
    // the directory the link leads to.
    std::string out = scan(base + "/alias/.");
    EXPECT_EQ(out, "Tov: Please wait. Scanning disk. Building treedata-file " + file + " from " +
                       base + "/alias\nTov: Writing file \"" + file + "\"\n");
    std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], root);
    auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
    EXPECT_EQ(at(root + "/p/q"), at(root + "/p") + 1);
    // Siblings come in no fixed order, so /r may stand before or after /p. An index of 4, the
    // number of lines, would mean it was not found.
    EXPECT_LT(at(root + "/r"), 4);
}

// The name becomes part of the test's name, so it may hold only characters googletest accepts
// there. The paths in kept and dropped are relative to the start, like the patterns.
struct ExcludeCase {
    const char* name;
    std::vector<std::string> patterns; // relative to the start, "*" kept
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
};

// Scan is already a testing::Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class ScanExclude : public Scan, public testing::WithParamInterface<ExcludeCase> {};

TEST_P(ScanExclude, SkipsTheMatchAndEverythingBelowIt) {
    mk({"tmp/x", "tmp2", "keep"});
    namesetPtr ex = namesetNew();
    for (const auto& p : GetParam().patterns)
        addToNamesetArray(textNew((root + "/" + p).c_str()), ex.get());
    scan(root, 0, 0, ex.get());
    // Freed only after the scan, which was given a bare pointer to the set.
    freeNameset(ex, 1);
    std::vector<std::string> l = lines();
    for (const auto& k : GetParam().kept)
        EXPECT_NE(std::find(l.begin(), l.end(), root + "/" + k), l.end()) << k;
    for (const auto& d : GetParam().dropped)
        EXPECT_EQ(std::find(l.begin(), l.end(), root + "/" + d), l.end()) << d;
}

// "tmp" must leave tmp2 alone: a common beginning is no match without the "*".
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanExclude,
    testing::Values(ExcludeCase{"Exact", {"tmp"}, {"tmp2", "keep"}, {"tmp", "tmp/x"}},
                    ExcludeCase{"Pattern", {"tmp*"}, {"keep"}, {"tmp", "tmp/x", "tmp2"}},
                    ExcludeCase{"CaseIgnored", {"TMP"}, {"tmp2"}, {"tmp", "tmp/x"}}),
    [](const testing::TestParamInfo<ExcludeCase>& info) { return std::string(info.param.name); });

TEST_F(Scan, PathsBeyondTheLimitAreReportedAndTheWalkGoesOn) {
    // 12 levels of 99-character names pass 1023 characters at some level.
    std::string name(99, 'n');
    std::string deep = root + "/deep";
    std::string p = deep;
    // Each level adds 100 characters, 1200 in all, so the limit is passed however short the
    // temporary path is.
    for (int i = 0; i < 12; ++i) p += "/" + name;
    makeDirs(p);
    mk({"zz_after"});
    scan(root);
    std::vector<std::string> l = lines();
    for (const auto& line : l) EXPECT_LE(line.size(), 1023u);
    // Every level that fits is there, the one that does not is reported once.
    std::size_t fitting = 0;
    // With a deep of 25 characters, the lengths 25, 125, ... 925 fit and 1025 does not, which
    // makes 10 lines.
    for (std::string q = deep; q.size() <= 1023; q += "/" + name) ++fitting;
    EXPECT_EQ(std::count_if(l.begin(), l.end(),
                            [&](const std::string& s) { return s.rfind(deep, 0) == 0; }),
              static_cast<long>(fitting));
    EXPECT_NE(std::find(l.begin(), l.end(), root + "/zz_after"), l.end());
    // The whole of standard error is compared, so a second report, say from a level further down,
    // would fail here. The message gives the directory's own name, not its path.
    EXPECT_EQ(err, "Tov: error: finddirs(): can't determine path in directory " + name +
                       "\nTov: error: path probably too long.\n");
}

TEST_F(Scan, StartThatIsMissingOrAFileWritesNothing) {
    writeFile(file, "/old\n");
    writeFile(root + "/plain", "x");
    for (std::string start : {root + "/missing", root + "/plain"}) {
        std::string out = scan(start);
        EXPECT_EQ(out, "Tov: " + start + " is not a directory.\n");
        // The old contents survive, so the start has to be checked before the tree file is opened
        // for writing.
        EXPECT_EQ(readFile(file), "/old\n");
    }
}

TEST_F(Scan, DrivePrefixIsDroppedFromStartAndLines) {
    mk({"n"});
    scan("D:" + root);
    EXPECT_EQ(lines(), (std::vector<std::string>{root, root + "/n"}));
}

TEST_F(Scan, AppendKeepsTheExistingLines) {
    writeFile(file, "/old\n");
    mk({"n"});
    scan(root, 0, 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"/old", root, root + "/n"}));
}

TEST_F(Scan, UnwritableFileFallsBackToTempAndTellsTheCaller) {
    std::string tempdir = base + "/temp";
    makeDirs(tempdir);
    // The parent directory does not exist, so the file cannot be created there.
    file = base + "/no/such/dir/treedata.tov";
    ::setenv("TEMP", tempdir.c_str(), 1);
    std::string out = scan(root);
    ::unsetenv("TEMP");
    std::string fallback = tempdir + "/treedata.tov";
    // The caller learns of the fallback through its own buffer, which now holds the new path; the
    // error on standard error still names the first one.
    EXPECT_STREQ(treefile.c_str(), fallback.c_str());
    EXPECT_NE(out.find("Writing file \"" + fallback + "\""), std::string::npos) << out;
    EXPECT_EQ(tovtest::lines(readFile(fallback)), (std::vector<std::string>{root}));
    EXPECT_NE(err.find("Unable to write file " + file), std::string::npos) << err;
}

TEST_F(Scan, NoWritablePlaceReportsAndScansNothing) {
    file = base + "/no/such/dir/treedata.tov";
    std::string bad = base + "/none";
    // All three variables point to a directory that is never created, so none of them can offer a
    // usable place. They are unset again straight after the scan, as the environment is shared by
    // the process.
    for (const char* v : {"TEMP", "TMP", "TMPDIR"}) ::setenv(v, bad.c_str(), 1);
    std::string out = scan(root);
    for (const char* v : {"TEMP", "TMP", "TMPDIR"}) ::unsetenv(v);
    // The fallback is announced even though writing there fails; treefile keeps the first path.
    EXPECT_NE(out.find("Writing file \"" + bad + "/treedata.tov\""), std::string::npos) << out;
    EXPECT_STREQ(treefile.c_str(), file.c_str()) << "the caller reads no fallback";
    EXPECT_NE(err.find("Tov: error: Write access to tree-file denied.\n"
                       "Tov: error: Set TEMP environment variable if this is a read-only disk.\n"),
              std::string::npos)
        << err;
}

TEST_F(Scan, GivesBackTheWorkingDirectory) {
    mk({"a"});
    char before[4096], after[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    scan(root, 1);
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

struct DiskCase {
    const char* name;
    const char* in;
    int use_HOME;
    const char* out;
    int changed;
};

class ChangeDisk : public testing::TestWithParam<DiskCase> {};

TEST_P(ChangeDisk, DropsThePrefixUnlessHomeIsSet) {
    const DiskCase& c = GetParam();
    pathbuf path(c.in);
    int changed = 0;
    // Room for the letter, the colon and the final null.
    char drive[3] = "";
    EXPECT_GE(changeDisk(path, &changed, drive, &c.use_HOME), 0);
    EXPECT_STREQ(path.c_str(), c.out);
    EXPECT_EQ(changed, c.changed);
    // The drive is looked at only when a prefix was found. Its letter keeps its case: "c:/x/y"
    // gives "c:".
    if (c.changed) {
        EXPECT_EQ(std::string(drive), std::string(c.in, 2));
    }
}

// A bare "c:" becomes "/", not an empty path. With use_HOME set the path keeps its prefix, yet the
// change is still reported and the drive filled in.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeDisk,
                         testing::Values(DiskCase{"Upper", "D:/work", 0, "/work", 1},
                                         DiskCase{"Lower", "c:/x/y", 0, "/x/y", 1},
                                         DiskCase{"BareDrive", "c:", 0, "/", 1},
                                         DiskCase{"HomeKeeps", "c:/x", 1, "c:/x", 1},
                                         DiskCase{"NoPrefix", "/x", 0, "/x", 0},
                                         DiskCase{"NotALetter", "1:/x", 0, "1:/x", 0}),
                         [](const testing::TestParamInfo<DiskCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SpecialDir, DotsWithAndWithoutSlash) {
    for (const char* s : {".", "./", "..", "../"}) EXPECT_EQ(SpecialDir(s), 1) << s;
    // The whole text has to match: "../x" begins like a special directory but is none, and neither
    // is an empty text.
    for (const char* s : {"...", ".a", "a", "", "../x"}) EXPECT_EQ(SpecialDir(s), 0) << s;
}
