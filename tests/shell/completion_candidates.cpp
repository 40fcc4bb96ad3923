// Tab completion in bash (the completion function called as bash calls it)
// and fish (its own completion engine, `complete -C`): the candidates, the
// options, and that completing only reads.
#include "support/cli_env.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

const std::string kCompletion = std::string(TOV_SOURCE_DIR) + "/completion";

using Names = std::set<std::string>;

// A name that runs commands wherever a shell expands it.
const std::string kCommandName = "odd/cmd`touch ran`$(touch ran)$HOME";
// Names compared as characters under the UTF-8 locale of the runs.
const std::string kEcole = "odd/École";
const std::string kResume = "odd/re\xcc\x81sume\xcc\x81"; // résumé, decomposed

// A home with a few known directories and an alias, and the tool on PATH
// under its own name, as the completions call it.
class Completion : public ::testing::Test {
  protected:
    void SetUp() override {
        env.mkdirs({"proj/src", "proj/Sources", "other/src", "srcold", "my dir", "Tax Return",
                    "odd/br[ack]et", kCommandName, kEcole, kResume});
        env.writeTreedata({env.home(), env.path("proj"), env.path("proj/src"),
                           env.path("proj/Sources"), env.path("other"), env.path("other/src"),
                           env.path("srcold"), env.path("my dir"), env.path("Tax Return"),
                           env.path("odd"), env.path("odd/br[ack]et"), env.path(kCommandName),
                           env.path(kEcole), env.path(kResume)});
        // Only the blank separates an alias's name: "web<TAB>..." is no alias.
        env.write("alias.tov", "work " + env.path("proj") + "\nweb\t" + env.path("proj") + "\n");
        std::string bin = env.root() + "/bin";
        makeDirs(bin);
        ASSERT_EQ(::symlink(tovBinary().c_str(), (bin + "/tov").c_str()), 0);
        env.env["PATH"] = bin + ":" + env.env["PATH"];
    }

    // COMPREPLY of the bash completion for the words of a command line, the
    // last one being completed, each read back as the shell reads it once
    // inserted (in the quote the word left open); the shell's directory
    // afterwards goes to *pwd.
    Names bash(const std::vector<std::string>& words, std::string* pwd = nullptr,
               const std::string& before = "") {
        std::string script = before + ". " + shq(kCompletion + "/tov.bash") + "\nCOMP_WORDS=(";
        std::string line;
        for (const auto& w : words) {
            script += " " + shq(w);
            line += (line.empty() ? "" : " ") + w;
        }
        script +=
            " )\nCOMP_LINE=" + shq(line) + "\nCOMP_POINT=" + std::to_string(line.size()) +
            "\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\n_tov 2>/dev/null\n_tov_unquote \"$COMP_LINE\"\nfor r in \"${COMPREPLY[@]}\"; do "
            "eval \"printf '%s\\n' $_tov_open$r$_tov_open\"; done\necho \"@$PWD\"\n";
        RunResult r = env.exec({"/bin/bash", "--norc", "--noprofile", "-c", script});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Names out;
        for (const auto& l : lines(r.out)) {
            if (!l.empty() && l[0] == '@') {
                if (pwd) *pwd = l.substr(1);
            } else if (!l.empty()) {
                out.insert(l);
            }
        }
        return out;
    }

    // fish's candidates for a command line (descriptions dropped).
    Names fish(const std::string& line, const std::string& before = "") {
        std::string script =
            before + "source " + shq(kCompletion + "/tov.fish") + "; complete -C " + shq(line);
        RunResult r = env.exec({fishPath(), "--no-config", "-c", script});
        EXPECT_EQ(r.status, 0) << r.err;
        Names out;
        for (const auto& l : lines(r.out)) out.insert(l.substr(0, l.find('\t')));
        return out;
    }

    static std::string fishPath() {
        for (const char* p : {"/usr/bin/fish", "/bin/fish", "/usr/local/bin/fish"})
            if (::access(p, X_OK) == 0) return p;
        return "";
    }

    CliEnv env;
};

struct CandidateCase {
    const char* name;
    const char* word;
    Names expected;
};

const CandidateCase kCases[] = {
    {"TrailingComponents", "proj/s", {"proj/src"}},
    {"EachNameOnce", "sr", {"src", "srcold"}},
    {"CaseIgnoredWhenNothingHasTheTypedCase", "SR", {"src", "srcold"}},
    {"NameWithABlank", "my", {"my dir"}},
    {"AliasName", "wo", {"work"}},
    {"NothingTypedOffersTheAliases", "", {"work"}},
    {"NoMatch", "zzz", {}},
    {"TabIsNoAliasSeparator", "we", {}},
    {"AccentedLetterInAnotherCase", "éc", {"École"}},
    {"DecomposedNameOfferedComposed", "rés", {"résumé"}},
    // The word as the command will get it, unquoted.
    {"BackslashBlank", "Tax\\ R", {"Tax Return"}},
    {"OpenSingleQuote", "'Tax R", {"Tax Return"}},
    {"OpenDoubleQuote", "\"Tax R", {"Tax Return"}},
    // A wildcard character of a name as a set, so the word finds only it.
    {"WildcardNameAsSet", "odd/br", {"odd/br[[]ack]et"}},
    {"CommandCharactersStayText", "cmd", {"cmd`touch ran`$(touch ran)$HOME"}},
    {"CommandCharactersInAnOpenQuote", "\"cmd", {"cmd`touch ran`$(touch ran)$HOME"}},
    {"CommandCharactersInAnOpenSingleQuote", "'cmd", {"cmd`touch ran`$(touch ran)$HOME"}},
    {"LongOptions", "--no", {"--no-go-script", "--no-ignore-case", "--no-ignore-diacritics"}},
    {"PlusOptions", "+", {"+f", "+i", "+I", "+n", "+S", "+u"}},
};

class Candidates : public Completion, public ::testing::WithParamInterface<CandidateCase> {};

TEST_P(Candidates, Bash) {
    EXPECT_EQ(bash({"tov", GetParam().word}), GetParam().expected);
    EXPECT_FALSE(env.exists("ran")) << "a completed name ran a command";
}

TEST_P(Candidates, Fish) {
    if (fishPath().empty()) GTEST_SKIP() << "fish is not installed";
    EXPECT_EQ(fish(std::string("tov ") + GetParam().word), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Words, Candidates, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Completion, ValuesOfOptionsAreFilesOrDirectories) {
    // After -S a directory of the file system, not a known name.
    EXPECT_EQ(bash({"tov", "-S", "pr"}), Names{"proj"});
    EXPECT_EQ(bash({"tov", "-f", "tree"}), Names{"treedata.tov"});
    EXPECT_EQ(bash({"tov", "-z", ""}), Names{});
    EXPECT_EQ(bash({"tov", "-x", "sr"}), Names{"srcold"});
}

// The options of the usage text that are worth offering.
Names usageOptions(CliEnv& env) {
    RunResult r = env.run({"-h"});
    Names out;
    std::regex opt(R"(^  ([-+][^ ,]+)(?:,\s+(--\S+))?)");
    for (const auto& l : lines(r.out)) {
        std::smatch m;
        if (!std::regex_search(l, m, opt)) continue;
        for (int i = 1; i <= 2; ++i) {
            std::string o = m[i];
            if (!o.empty() && o != "-t" && o.find('[') == std::string::npos) out.insert(o);
        }
    }
    return out;
}

TEST_F(Completion, EveryShellOffersEveryOption) {
    Names want = usageOptions(env);
    ASSERT_GE(want.size(), 70u);
    // The long options that the usage text does not show.
    want.insert({"--unalias", "--unban", "--ranks", "--import-visits"});

    Names got = bash({"tov", "-"});
    Names plus = bash({"tov", "+"});
    got.insert(plus.begin(), plus.end());
    EXPECT_EQ(got, want) << "bash";

    if (!fishPath().empty()) {
        Names f = fish("tov -");
        Names fp = fish("tov +");
        f.insert(fp.begin(), fp.end());
        EXPECT_EQ(f, want) << "fish";
    }

    // zsh's list is data in its completion function.
    std::string zsh = readFile(kCompletion + "/_tov");
    Names z;
    std::regex entry(R"(['"]([-+][^:'"]+):)");
    for (std::sregex_iterator it(zsh.begin(), zsh.end(), entry), end; it != end; ++it)
        z.insert((*it)[1]);
    EXPECT_EQ(z, want) << "zsh";
}

TEST_F(Completion, OnlyReads) {
    env.write("stack.tov", "0 0\n" + env.path("other") + "\n");
    std::string treedata = env.read("treedata.tov");
    std::string pwd;
    EXPECT_EQ(bash({"tov", "sr"}, &pwd), (Names{"src", "srcold"}));
    EXPECT_EQ(pwd, env.home());
    EXPECT_FALSE(env.exists("tov.go"));
    EXPECT_EQ(env.read("treedata.tov"), treedata);
    EXPECT_EQ(env.read("stack.tov"), "0 0\n" + env.path("other") + "\n");
}

TEST_F(Completion, NeverScansForAMissingTreeDataFile) {
    ::unlink(env.path("treedata.tov").c_str());
    EXPECT_EQ(bash({"tov", "sr"}), Names{});
    if (!fishPath().empty()) {
        EXPECT_EQ(fish("tov sr"), Names{});
    }
    EXPECT_FALSE(env.exists("treedata.tov"));
    EXPECT_FALSE(env.exists("tov.go"));
}

TEST_F(Completion, FollowsTovhome) {
    std::string other = env.root() + "/tovhome";
    makeDirs(other);
    writeFile(other + "/treedata.tov", "/data/elsewhere/srv\n");
    env.env["TOVHOME"] = other;
    EXPECT_EQ(bash({"tov", "sr"}), Names{"srv"});
}

TEST_F(Completion, RunsTheBinaryOfTheShellFunction) {
    // Installed shell functions name the binary by its full path; it need
    // not be on PATH.
    env.env["PATH"] = "/usr/bin:/bin";
    EXPECT_EQ(bash({"tov", "proj/s"}, nullptr, "_tov_program=" + shq(tovBinary()) + "\n"),
              Names{"proj/src"});
    if (!fishPath().empty()) {
        EXPECT_EQ(fish("tov proj/s", "set -g __tov_program " + shq(tovBinary()) + "; "),
                  Names{"proj/src"});
    }
}

TEST_F(Completion, BashRegistersTheFunction) {
    RunResult r = env.exec({"/bin/bash", "--norc", "--noprofile", "-c",
                            ". " + shq(kCompletion + "/tov.bash") + " && complete -p tov"});
    EXPECT_EQ(r.out, "complete -F _tov tov\n");
}

} // namespace
