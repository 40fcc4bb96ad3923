// "-I": accents are folded by the table of the locale's code page, here a
// private ISO-8859-1 locale built for the test.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

// Each accented letter is a single Latin-1 byte, not UTF-8. The two spellings of Müller have
// different parents, which tells them apart in the listing.
const std::string kCafe = "w/caf\xe9";     // é = E9
const std::string kMuller = "w/M\xfcller"; // ü = FC
const std::string kMULLER = "x/M\xdcLLER"; // Ü = DC

class Diacritics : public ::testing::Test {
  protected:
    // Runs once for each test suite, so Diacritics and the derived DiacriticsCases each build the
    // locale anew and drop it at their end.
    static void SetUpTestSuite() {
        if (!tovtest::haveCommand("localedef")) return;
        locales_ = std::make_unique<tovtest::TempDir>();
        CliEnv env;
        std::string dir = locales_->path() + "/en_US.ISO-8859-1";
        // localedef may warn and exit 1 while the locale is still usable.
        env.sh("localedef -i en_US -f ISO-8859-1 " + tovtest::shq(dir));
        // The character table on disk decides whether the build worked, since the exit status
        // cannot.
        built_ = env.exists(dir + "/LC_CTYPE");
    }
    static void TearDownTestSuite() { locales_.reset(); }

    void SetUp() override {
        // Skipping here also keeps the test body from running, so no test sees a missing locale.
        if (!built_) GTEST_SKIP() << "localedef is missing or cannot build en_US.ISO-8859-1";
        // LOCPATH makes the C library look in the private directory; LANG must equal the name of
        // the folder built there.
        env_.env["LOCPATH"] = locales_->path();
        env_.env["LANG"] = "en_US.ISO-8859-1";
        env_.mkdirs({kCafe, kMuller, kMULLER});
        env_.writeTreedata({env_.path(kCafe), env_.path(kMuller), env_.path(kMULLER)});
    }

    // Static because the suite-level functions run without a fixture object.
    static std::unique_ptr<tovtest::TempDir> locales_;
    static bool built_;
    CliEnv env_;
};

std::unique_ptr<tovtest::TempDir> Diacritics::locales_;
bool Diacritics::built_ = false;

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> found; // relative to home, in the order listed
};

// Adds the parameter to the same fixture, so the table cases share its locale, directories and
// skip.
class DiacriticsCases : public Diacritics, public ::testing::WithParamInterface<Case> {};

TEST_P(DiacriticsCases, ListsTheFoldedMatches) {
    const Case& c = GetParam();
    std::vector<std::string> args = c.args;
    // The dump option goes first, so each case lists only its own options and pattern.
    args.insert(args.begin(), "-od");
    RunResult r = env_.run(args);
    std::string want;
    for (const std::string& f : c.found) want += env_.path(f) + "\n";
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");
    // A dump that found nothing ends with 1, as grep does.
    EXPECT_EQ(r.status, c.found.empty() ? 1 : 0);
}

// Options apply in order, so "+I" undoes an earlier "-I". Folding keeps the letter case: with
// "+i", "Muller" finds M\xfcller but not M\xdcLLER, and "muller" finds neither because of the
// capital M.
const Case kCases[] = {
    {"WithoutFoldingNoMatch", {"cafe"}, {}},
    {"FoldedCafe", {"-I", "cafe"}, {kCafe}},
    {"LongOption", {"--ignore-diacritics", "cafe"}, {kCafe}},
    {"TurnedOffAgain", {"-I", "+I", "cafe"}, {}},
    {"FoldedIgnoringCase", {"-I", "muller"}, {kMuller, kMULLER}},
    {"CaseStillMatters", {"-I", "+i", "muller"}, {}},
    {"CapitalFoldsToCapital", {"-I", "+i", "Muller"}, {kMuller}},
    {"CapitalUmlautIsCapitalU", {"-I", "+i", "MULLER"}, {kMULLER}},
    {"AccentedPatternFolds", {"-I", "caf\xe9"}, {kCafe}},
    {"WildPattern", {"-I", "M?ller"}, {kMuller, kMULLER}},
};

// The case names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Latin1, DiacriticsCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Replaces the LANG set by SetUp; the same arguments find kCafe under the Latin-1 locale.
TEST_F(Diacritics, UnlistedCodePageDoesNotFold) {
    env_.env["LANG"] = "C";
    RunResult r = env_.run({"-od", "-I", "cafe"});
    EXPECT_EQ(r.out, "");
}

// Shows that the tool took up the private locale, on which the folding cases depend.
TEST_F(Diacritics, VersionShowsTheCodePage) {
    RunResult r = env_.run({"-V"});
    EXPECT_NE(r.out.find("Current locale uses CP28591 encoding.\n"), std::string::npos) << r.out;
}

} // namespace
