// Names reach a terminal only in their visible form: control characters and
// invalid bytes are written as escapes in every listing and message, while a
// pipe or a file gets the bytes as they are.
#include "support/cli_env.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;
using tovtest::shq;

// Retitles and clears the terminal when printed raw.
const std::string kEvil = "src\x1b]0;pwned\x07\x1b[2J";
const std::string kEvilShown = "src\\x1b]0;pwned\\x07\\x1b[2J";
// Overwrites what came before it on the line when printed raw.
const std::string kBack = "srd\b\b\bXYZ";
const std::string kBackShown = "srd\\x08\\x08\\x08XYZ";
// The tree's own drawing codes and an invalid byte.
const std::string kCodes = std::string("zz\x06") + "evil\x07\xff";
const std::string kCodesShown = "zz\\x06evil\\x07\\xff";

// A byte that a terminal acts on (the pty's line ends and the tab that the
// alias listing writes aside).
bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7f) return true;
    return false;
}

class VisibleNames : public testing::Test {
  protected:
    void SetUp() override {
        if (!tovtest::haveCommand("script")) GTEST_SKIP() << "script (util-linux) is missing";
        env_.mkdirs({kEvil, kBack, kCodes});
        env_.writeTreedata(
            {env_.path(kEvil), env_.path(kBack), env_.path(kCodes), "/nonexistent/srz\x1b[2J"});
        env_.write("alias.tov", "evil " + env_.path(kEvil) + "\n");
    }
    // Runs the tool with args on a terminal (a pty of script); what the
    // terminal received, with the pty's CR LF as LF.
    std::string onTerminal(const std::vector<std::string>& args,
                           const std::string& prefix = "") const {
        std::string cmd = prefix + shq(tovtest::tovBinary());
        for (const std::string& a : args) cmd += " " + shq(a);
        RunResult r = env_.sh("script -qec " + shq(cmd) + " /dev/null");
        std::string out;
        for (std::size_t i = 0; i < r.out.size(); ++i)
            if (!(r.out[i] == '\r' && i + 1 < r.out.size() && r.out[i + 1] == '\n'))
                out += r.out[i];
        return out;
    }
    CliEnv env_;
};

struct TerminalCase {
    const char* label;
    std::vector<std::string> args;
    const char* prefix; // environment for the run
    std::vector<std::string> shown;
};

class VisibleOnTerminal : public VisibleNames, public testing::WithParamInterface<TerminalCase> {};

TEST_P(VisibleOnTerminal, ShowsEscapesAndNoControlByte) {
    const TerminalCase& c = GetParam();
    std::string out = onTerminal(c.args, c.prefix);
    EXPECT_FALSE(hasControl(out)) << out;
    for (const std::string& s : c.shown) {
        std::string expect = s;
        for (std::size_t at; (at = expect.find("HOME")) != std::string::npos;)
            expect.replace(at, 4, env_.home());
        EXPECT_NE(out.find(expect), std::string::npos) << expect << "\n--- in ---\n" << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, VisibleOnTerminal,
    testing::Values(
        TerminalCase{"FoundLine", {"srd"}, "", {"-> HOME/" + kBackShown + "\n"}},
        TerminalCase{"PlainList",
                     {"-o", "sr"},
                     "",
                     {"2  HOME/" + kEvilShown + "\n", "3  HOME/" + kBackShown + "\n"}},
        TerminalCase{
            "Dump", {"-od", "sr"}, "", {"\nHOME/" + kEvilShown + "\nHOME/" + kBackShown + "\n"}},
        TerminalCase{"TreeDump", {"-gd"}, "", {"- " + kCodesShown + " ", "- " + kEvilShown}},
        TerminalCase{"Aliases", {"-ls"}, "", {"evil\tHOME/" + kEvilShown + "\n"}},
        TerminalCase{"CannotChange", {"srz"}, "", {"Cannot change to /nonexistent/srz\\x1b[2J"}},
        TerminalCase{"UnreadableFile",
                     {"-f", "/nonexistent/\x1b[2J", "srd"},
                     "",
                     {"Unable to read file /nonexistent/\\x1b[2J"}},
        TerminalCase{"Verbose", {"-v", "srd"}, "TOVBAN='/x/\x1b[2J' ", {"banning {/x/\\x1b[2J}"}},
        TerminalCase{"VerboseRanking",
                     {"-v", "srd"},
                     "TOVRANK=list TOVHOME=\"$HOME/t\x1b[2J\" ",
                     {"visits in \"HOME/t\\x1b[2J/visits.tov\""}},
        TerminalCase{"NotBanned",
                     {"--unban"},
                     "TOVHOME=\"$HOME/t\x1b[2J\" ",
                     {"is not banned in HOME/t\\x1b[2J/ban.tov"}},
        TerminalCase{"Unbanned",
                     {"-b", "--unban"},
                     "TOVHOME=\"$HOME/t\x1b[2J\" ",
                     {"removed from file HOME/t\\x1b[2J/ban.tov"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The stack list shows what an earlier run recorded.
TEST_F(VisibleNames, StackListOnTerminal) {
    ASSERT_EQ(env_.run({"srd"}).status, 0);
    std::string out = onTerminal({"-o", "="});
    EXPECT_FALSE(hasControl(out)) << out;
    EXPECT_NE(out.find(env_.home() + "/" + kBackShown + " *"), std::string::npos) << out;
}

// Into a pipe the names are data: every byte as it is.
TEST_F(VisibleNames, PipesGetTheBytes) {
    RunResult dump = env_.run({"-od", "sr"});
    EXPECT_EQ(dump.out,
              "/nonexistent/srz\x1b[2J\n" + env_.path(kEvil) + "\n" + env_.path(kBack) + "\n");
    RunResult tree = env_.run({"-gd"});
    EXPECT_NE(tree.out.find("- " + kCodes + " "), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("- " + kEvil + " "), std::string::npos) << tree.out;
    RunResult aliases = env_.run({"-ls"});
    EXPECT_NE(aliases.out.find("\nevil\t" + env_.path(kEvil) + "\n"), std::string::npos);
}

} // namespace
