// Searches under a UTF-8 locale compare characters: '?' is one character,
// letters fold by Unicode's case folding, stored decomposed names match the
// composed spelling, "-I" folds diacritics, invalid bytes stay characters.
#include "support/cli_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

const std::string kCafe = "w/café";
// Each é is a plain 'e' followed by U+0301, the bytes CC 81.
const std::string kResume = "x/re\xcc\x81sume\xcc\x81"; // résumé, decomposed
const std::string kEcole = "w/École";
const std::string kNaive = "w/naïve";
const std::string kSophia = "w/Σοφία";
const std::string kStrasse = "w/Straße";
const std::string kOre = "w/Øre";
// The byte FF never occurs in valid UTF-8.
const std::string kBad = "w/bad\xff";
const std::string kNihongo = "w/日本語";

const std::vector<std::string> kAll = {kCafe,    kResume, kEcole, kNaive,  kSophia,
                                       kStrasse, kOre,    kBad,   kNihongo};

class Utf8Search : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.env["LANG"] = "C.UTF-8";
        env_.mkdirs(kAll);
        std::vector<std::string> lines;
        for (const std::string& d : kAll) lines.push_back(env_.path(d));
        env_.writeTreedata(lines);
    }
    CliEnv env_;
};

// args follow "-od" on the command line. found holds paths relative to HOME in the order they must
// be printed; an empty list means that nothing may be printed.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> found;
};

class Utf8Cases : public Utf8Search, public ::testing::WithParamInterface<Case> {};

TEST_P(Utf8Cases, FindsTheNamesAUserMeans) {
    const Case& c = GetParam();
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "-od");
    RunResult r = env_.run(args);
    std::string want;
    for (const std::string& f : c.found) want += env_.path(f) + "\n";
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");
}

const Case kCases[] = {
    {"QuestionMarkIsOneCharacter", {"caf?"}, {kCafe}},
    {"ThreeCharacters", {"???"}, {kOre, kNihongo}},
    {"AccentedCapitalFolds", {"école"}, {kEcole}},
    {"AccentedLetterInCapitals", {"NAÏVE"}, {kNaive}},
    {"GreekFolds", {"σοφία"}, {kSophia}},
    {"CaseMattersWithPlusI", {"+i", "école"}, {}},
    {"ComposedFindsDecomposed", {"résumé"}, {kResume}},
    {"WildcardsFindDecomposed", {"r?sum?"}, {kResume}},
    {"SetFindsDecomposed", {"r[é]sum[é]"}, {kResume}},
    {"NoFoldingWithoutI", {"cafe"}, {}},
    {"DiacriticsFolded", {"-I", "cafe"}, {kCafe}},
    {"DiacriticsFoldedInDecomposedName", {"-I", "resume"}, {kResume}},
    {"SharpSIsSs", {"-I", "strasse"}, {kStrasse}},
    {"SlashedOIsO", {"-I", "ore"}, {kOre}},
    {"InvalidByteIsACharacter", {"bad?"}, {kBad}},
    {"InvalidByteMatchesItself", {"bad\xff"}, {kBad}},
};

// GoogleTest builds the test names from these, so each must be unique and contain only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Names, Utf8Cases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Utf8Search, ByteLocaleKeepsTheByteRules) {
    env_.env["LANG"] = "C";
    EXPECT_EQ(env_.run({"-od", "caf?"}).out, "");
    EXPECT_EQ(env_.run({"-od", "caf??"}).out, env_.path(kCafe) + "\n");
}

TEST_F(Utf8Search, BanAndFilterCompareCharacters) {
    // Run before the ban file exists, this shows that the pattern does match, so the empty result
    // further down is the work of the ban.
    EXPECT_EQ(env_.run({"-od", "r?sum?"}).out, env_.path(kResume) + "\n");
    // The ban names the decomposed directory in capitals, composed.
    env_.write("ban.tov", env_.path("x/RÉSUMÉ") + "\n");
    EXPECT_EQ(env_.run({"-od", "r?sum?"}).out, "");
    env_.env["TOVFILTER"] = "ÉCOLE";
    EXPECT_EQ(env_.run({"-od", "-w", "*"}).out, env_.path(kEcole) + "\n");
}

TEST_F(Utf8Search, ExclusionComparesCharacters) {
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the
    // 'c' of "cole" would become part of \x81.
    env_.mkdirs({"scan/e\xcc\x81"
                 "cole/x",
                 "scan/keep"}); // école, decomposed
    RunResult r = env_.run({"-x", env_.path("scan/ÉCOLE"), "-s", env_.path("scan")});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string tree = env_.read("treedata.tov");
    EXPECT_NE(tree.find(env_.path("scan/keep") + "\n"), std::string::npos) << tree;
    // The decomposed name starts with a plain 'e', so this prefix catches the excluded directory
    // as well as cole/x below it, while scan/keep above proves that the scan wrote its results.
    EXPECT_EQ(tree.find(env_.path("scan/e")), std::string::npos) << tree;
}

TEST_F(Utf8Search, AliasNameInEitherForm) {
    // The alias is stored decomposed and asked for composed. Its target is printed along with the
    // directory that matches by name.
    env_.write("alias.tov", "re\xcc\x81sume\xcc\x81 " + env_.path(kCafe) + "\n");
    RunResult r = env_.run({"-od", "résumé"});
    EXPECT_EQ(r.out, env_.path(kCafe) + "\n" + env_.path(kResume) + "\n");
}

TEST_F(Utf8Search, VersionSaysUnicode) {
    std::string out = env_.run({"-V"}).out;
    EXPECT_NE(out.find("Current locale uses CP65001 encoding.\nWith Unicode support.\n"),
              std::string::npos)
        << out;
    // The same binary now reports no support, so the answer follows the locale of the run.
    env_.env["LANG"] = "C";
    EXPECT_NE(env_.run({"-V"}).out.find("Without Unicode support.\n"), std::string::npos);
}

} // namespace
