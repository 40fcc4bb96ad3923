// Removing aliases (--unalias NAME) and the ban of the current directory
// (--unban): exactly the lines meant go, the others stay byte for byte.
#include "support/cli_env.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tovtest::CliEnv;
using tovtest::RunResult;

TEST(Unalias, RemovesEveryLineOfThatNameOnly) {
    CliEnv env;
    env.mkdirs({"web", "web2", "docs"});
    env.writeTreedata({env.path("docs")});
    // A mark, a CR LF line, leading blanks, a name that only starts the
    // same, a line without a directory, and no LF at the end.
    const std::string kept1 = "webby " + env.path("web2") + "\n";
    const std::string kept2 = "docs " + env.path("docs") + "\r\n";
    const std::string kept3 = "web\n";
    const std::string kept4 = "Web " + env.path("web");
    env.write("alias.tov", "\xEF\xBB\xBF" + std::string("web ") + env.path("web") + "\r\n" + kept1 +
                               kept2 + "   web " + env.path("web2") + "\n" + kept3 + kept4);
    RunResult r = env.run({"--unalias", "web"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Tov: web " + env.path("web") + " removed from aliasfile " +
                         env.path("alias.tov") + "\nTov: web " + env.path("web2") +
                         " removed from aliasfile " + env.path("alias.tov") + "\n");
    EXPECT_EQ(env.read("alias.tov"), "\xEF\xBB\xBF" + kept1 + kept2 + kept3 + kept4);
    EXPECT_EQ(env.goScript(), "\n");
    EXPECT_EQ(tovtest::leftoverTemporaries(env.home()), std::vector<std::string>{});

    // The alias is gone for the search too.
    r = env.run({"-od", "web"}, "", env.path("docs"));
    EXPECT_EQ(r.out, "");

    // Nothing of that name: said, status 1, the file untouched.
    const std::string before = env.read("alias.tov");
    r = env.run({"--unalias", "web"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Tov: error: No alias web in aliasfile " + env.path("alias.tov") + "\n");
    EXPECT_EQ(env.read("alias.tov"), before);
}

TEST(Unalias, MissingFileAndMissingName) {
    CliEnv env;
    env.writeTreedata({});
    RunResult r = env.run({"--unalias", "web"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No alias web"), std::string::npos) << r.err;
    EXPECT_FALSE(env.exists("alias.tov"));
    r = env.run({"--unalias"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Tov: error: option --unalias needs a value\n");
}

TEST(Unban, RemovesExactlyTheBanOfTheCurrentDirectory) {
    CliEnv env;
    env.mkdirs({"proj/src", "proj/srcs", "other"});
    env.writeTreedata({env.path("proj/src"), env.path("proj/srcs")});
    const std::string src = env.path("proj/src");
    const std::string kept = env.path("proj/srcs") + "\n" + env.path("proj") + "/s*x\n" +
                             env.path("other") + "\n" + env.path("proj/src/deeper") + "\n";
    env.write("ban.tov", src + "\n" + kept + src + "/\n");
    RunResult r = env.run({"-od", "src"});
    EXPECT_EQ(r.out, "") << "banned before";

    r = env.run({"--unban"}, "", src);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Tov: " + src + " removed from file " + env.path("ban.tov") + "\n");
    EXPECT_EQ(env.read("ban.tov"), kept);
    r = env.run({"-od", "src"});
    EXPECT_EQ(r.out, src + "\n");

    // Not banned by a line of its own: said, status 1, nothing rewritten.
    r = env.run({"--unban"}, "", src);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Tov: error: " + src + " is not banned in " + env.path("ban.tov") + "\n");
    EXPECT_EQ(env.read("ban.tov"), kept);
}

TEST(Unban, SaysWhenAPatternStillBans) {
    CliEnv env;
    env.mkdirs({"proj/src"});
    const std::string src = env.path("proj/src");
    env.write("ban.tov", env.path("proj") + "\n" + src + "\n");
    RunResult r = env.run({"-b"}, "", src);
    ASSERT_EQ(r.status, 0);
    r = env.run({"--unban"}, "", src);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Tov: " + src + " removed from file " + env.path("ban.tov") + "\nTov: " + src +
                         " is still banned by " + env.path("proj") + "\n");
    EXPECT_EQ(env.read("ban.tov"), env.path("proj") + "\n");

    // Only the parent's ban is left: that is said, and it stays.
    r = env.run({"--unban"}, "", src);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Tov: error: " + src + " is banned by " + env.path("proj") + " in " +
                         env.path("ban.tov") + ", not by a line of its own\n");
    EXPECT_EQ(env.read("ban.tov"), env.path("proj") + "\n");
}

// -b writes a name's wildcard characters literally; --unban finds that line.
TEST(Unban, NameWithWildcardCharacters) {
    CliEnv env;
    env.mkdirs({"we[ir]d*", "wed"});
    const std::string odd = env.path("we[ir]d*");
    ASSERT_EQ(env.run({"-b"}, "", odd).status, 0);
    ASSERT_EQ(env.run({"-b"}, "", env.path("wed")).status, 0);
    RunResult r = env.run({"--unban"}, "", odd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(env.read("ban.tov"), env.path("wed") + "\n");
}

} // namespace
