// The go-script is left alone when it holds the right bytes already, and
// rewritten whenever anything in it differs.
#include "support/cli_env.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovtest;

namespace {

// Puts known bytes into tov.go, runs the tool and compares the inode number before and after,
// since the content alone cannot tell a kept file from one replaced by an equal copy. A table row
// gives the earlier bytes and whether the same file must survive; the script expected afterwards
// is the same for the whole table. Two more tests on the same directories cover dump runs and a
// symbolic link.
struct ReuseCase {
    const char* name;
    // What tov.go holds before the run; "@dest" stands for the destination,
    // "@sibling" for a directory whose path differs from it in its last byte.
    std::string before;
    bool keptInPlace;
};

// Found by gtest through argument-dependent lookup, so it has to stay in the namespace of
// ReuseCase.
void PrintTo(const ReuseCase& c, std::ostream* os) {
    *os << c.name;
}

std::string expand(std::string s, const std::string& word, const std::string& value) {
    // The value must not contain the word, or the search would never run out.
    for (std::size_t at; (at = s.find(word)) != std::string::npos;)
        s.replace(at, word.size(), value);
    return s;
}

ino_t inodeOf(const std::string& path) {
    struct stat sb;
    // A path that stat cannot resolve gives 0; links are followed.
    return ::stat(path.c_str(), &sb) == 0 ? sb.st_ino : 0;
}

class GoScriptReuse : public ::testing::TestWithParam<ReuseCase> {
  protected:
    void SetUp() override {
        env.mkdirs({"w/abc", "w/abd"});
        env.writeTreedata({env.path("w/abc"), env.path("w/abd")});
        env.env.erase("SHELL");
    }
    CliEnv env;
};

TEST_P(GoScriptReuse, SameBytesKeptOtherwiseRewritten) {
    const ReuseCase& c = GetParam();
    std::string dest = env.path("w/abc");
    env.write("tov.go", expand(expand(c.before, "@dest", dest), "@sibling", env.path("w/abd")));
    ino_t before = inodeOf(env.path("tov.go"));
    RunResult r = env.run({"-q", "abc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(env.goScript(), "cd " + dest + "\n");
    // A rewrite has to show up as a new inode, so writing into the old file in place would fail
    // the rows marked false.
    EXPECT_EQ(inodeOf(env.path("tov.go")) == before, c.keptInPlace);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoScriptReuse,
    ::testing::Values(ReuseCase{"Identical", "cd @dest\n", true},
                      ReuseCase{"SameLengthOtherDirectory", "cd @sibling\n", false},
                      ReuseCase{"LongerWithSamePrefix", "cd @dest\nextra\n", false},
                      ReuseCase{"ShorterPrefix", "cd @dest", false}, ReuseCase{"Empty", "", false},
                      ReuseCase{"OneLineFeed", "\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

class GoScriptFile : public GoScriptReuse {};

TEST_F(GoScriptFile, EmptyScriptOfADumpRunIsKeptAndStaysOneLineFeed) {
    env.write("tov.go", "\n");
    ino_t before = inodeOf(env.path("tov.go"));
    RunResult r = env.run({"-od", "ab"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(env.goScript(), "\n");
    EXPECT_EQ(inodeOf(env.path("tov.go")), before);
    // Starts from a script that names a directory, where the kept file above already held the
    // right byte.
    env.write("tov.go", "cd /elsewhere\n");
    r = env.run({"-od", "ab"});
    EXPECT_EQ(env.goScript(), "\n") << "a stale destination must not survive a dump run";
}

TEST_F(GoScriptFile, LinkToIdenticalScriptStaysALink) {
    std::string dest = env.path("w/abc");
    env.write("real.go", "cd " + dest + "\n");
    ASSERT_EQ(::symlink(env.path("real.go").c_str(), env.path("tov.go").c_str()), 0);
    RunResult r = env.run({"-q", "abc"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat sb;
    // lstat looks at the link itself; stat would report the file behind it.
    ASSERT_EQ(::lstat(env.path("tov.go").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    EXPECT_EQ(env.read("real.go"), "cd " + dest + "\n");
}

} // namespace
