// Directory names chosen by someone else: a backslash, a line break or a
// wildcard character in a name is data. It never adds a path component, a
// line of a file or a pattern that reaches other directories.
#include "support/cli_env.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using namespace tovtest;

namespace {

bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

class HostileNames : public testing::Test {
  protected:
    void SetUp() override { home = env.home(); }
    // The go-script's destination, unquoted the simple way (the names here
    // hold no character the go-script escapes but the backslash).
    std::string wentTo() const {
        std::string go = env.goScript();
        if (go.rfind("cd ", 0) != 0) return "";
        std::string out;
        for (std::size_t i = 3; i < go.size() && go[i] != '\n'; ++i) {
            if (go[i] == '\\' && i + 1 < go.size()) ++i;
            out += go[i];
        }
        return out;
    }
    CliEnv env;
    std::string home;
};

} // namespace

// A name like "..\..\..\etc" in a scanned folder is one directory of that
// name: the scan stores it as it is; a search for "etc" does not lead to
// /etc, and "*etc" finds the directory itself.
TEST_F(HostileNames, BackslashNamesAreStoredAndFoundAsTheyAre) {
    std::string trap = "..\\..\\..\\..\\..\\..\\..\\..\\etc";
    env.mkdirs({"shared/" + trap, "a\\b", "a/b"});
    RunResult r = env.run({"-s"});
    std::vector<std::string> l = lines(env.read("treedata.tov"));
    EXPECT_NE(std::find(l.begin(), l.end(), home + "/shared/" + trap), l.end()) << r.out << r.err;
    EXPECT_NE(std::find(l.begin(), l.end(), home + "/a\\b"), l.end());

    env.run({"etc"});
    EXPECT_EQ(env.goScript(), "\n");
    env.run({"*etc"});
    EXPECT_EQ(wentTo(), home + "/shared/" + trap);
    // Typed, a backslash still separates ("a\b" is a/b); "?" finds the name.
    env.run({"a\\b"});
    EXPECT_EQ(wentTo(), home + "/a/b");
    r = env.run({"-od", "a?b"});
    EXPECT_EQ(r.out, home + "/a\\b\n");
}

// -a, -l and -b inside such a directory record it byte for byte (the ban as
// a pattern that matches only it); -m of a typed name keeps the typed rule.
TEST_F(HostileNames, BackslashNamesAreRecordedByteForByte) {
    env.mkdirs({"a\\b", "a_b"});
    std::string dir = home + "/a\\b";
    env.run({"-a"}, "", dir);
    EXPECT_EQ(env.read("treedata.tov"), dir + "\n");
    env.run({"-l", "site"}, "", dir);
    EXPECT_EQ(env.read("alias.tov"), "site " + dir + "\n");
    env.run({"site"});
    EXPECT_EQ(wentTo(), dir);

    env.run({"-b"}, "", dir);
    EXPECT_EQ(env.read("ban.tov"), home + "/a[\\\\]b\n");
    env.writeTreedata({dir, dir + "/x", home + "/a_b", home + "/a_b/x"});
    RunResult r = env.run({"-od", "a?b"});
    EXPECT_EQ(r.out, home + "/a_b\n");
    r = env.run({"-od", "x"});
    EXPECT_EQ(r.out, home + "/a_b/x\n");

    env.mkdirs({"made"});
    env.run({"-m", "made\\sub"}, "", home);
    EXPECT_TRUE(env.exists("made/sub")) << "typed: the backslash separates";
}

// Ban lines read from the file keep their backslashes: "w\*" bans the
// directory named "w*", not everything below w.
TEST_F(HostileNames, BanLinesFromTheFileAreNotNormalised) {
    env.writeTreedata({home + "/w", home + "/w/sub", home + "/w*", home + "/w*/sub"});
    env.write("ban.tov", home + "/w\\*\n");
    RunResult r = env.run({"-od", "sub"});
    EXPECT_EQ(r.out, home + "/w/sub\n") << r.err;
}

// A line break in a name would add a line of its own to a line file. The
// scan leaves such a directory out (with what is below it) and names it
// once, visibly; the commands that record the current directory refuse it;
// going there still works.
TEST_F(HostileNames, LineBreakNamesAreNeverWrittenAsLines) {
    std::string lf = "junk\n*";
    std::string cr = "cr\rname";
    env.mkdirs({lf + "/below", cr + "/below", "x\nwww ..", "fine"});
    ASSERT_EQ(::symlink("fine", env.path("link\nto fine").c_str()), 0);
    RunResult r = env.run({"-s"});
    std::string data = env.read("treedata.tov");
    for (const std::string& l : lines(data)) {
        EXPECT_EQ(l.find_first_of("\r*"), std::string::npos) << l;
        EXPECT_FALSE(contains(l, "below")) << l;
        EXPECT_FALSE(contains(l, "www")) << l;
        EXPECT_FALSE(contains(l, "to fine")) << l;
    }
    EXPECT_TRUE(contains(data, home + "/fine\n"));
    EXPECT_TRUE(contains(r.err, home + "/junk\\x0a*")) << r.err;
    EXPECT_TRUE(contains(r.err, home + "/cr\\x0dname")) << r.err;
    EXPECT_FALSE(contains(r.err, "below"));

    std::string before = data;
    for (const std::string& dir : {home + "/" + lf, home + "/x\nwww ..", home + "/" + cr}) {
        for (const std::vector<std::string>& cmd : std::vector<std::vector<std::string>>{
                 {"-a"}, {"-aa"}, {"-e"}, {"-ee"}, {"-b"}, {"-l", "site"}}) {
            r = env.run(cmd, "", dir);
            EXPECT_TRUE(contains(r.err, "line break")) << cmd[0] << ": " << r.err;
        }
        r = env.run({"-m", "sub"}, "", dir);
        EXPECT_TRUE(contains(r.err, "line break")) << r.err;
        r = env.run({"-M", "sub2"}, "", dir);
        EXPECT_TRUE(contains(r.err, "line break")) << r.err;
    }
    EXPECT_EQ(env.read("treedata.tov"), before);
    EXPECT_FALSE(env.exists("ban.tov"));
    EXPECT_FALSE(env.exists("alias.tov"));
    EXPECT_FALSE(env.exists("extra.tov") && env.read("extra.tov") != "");

    r = env.run({"-c", home + "/" + lf});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(env.goScript(), "junk'\n'")) << env.goScript();
}

// A ban written inside a directory whose name holds the matcher's wildcard
// characters covers that directory and what is below it, never a sibling.
TEST_F(HostileNames, BanOfAWildcardNameBansOnlyThatDirectory) {
    struct Case {
        const char* name;
        const char* line;
    };
    for (const Case& c : {Case{"*", "[*]"}, Case{"?", "[?]"}, Case{"[q]", "[[]q]"},
                          Case{"a*[?]\\", "a[*][[][?]][\\\\]"}}) {
        CliEnv e;
        std::string h = e.home();
        e.mkdirs({std::string("s/") + c.name + "/in", "s/q/in", "s/other/in"});
        e.run({"-b"}, "", h + "/s/" + c.name);
        EXPECT_EQ(e.read("ban.tov"), h + "/s/" + c.line + "\n") << c.name;
        e.writeTreedata({h + "/s/" + c.name + "/in", h + "/s/q/in", h + "/s/other/in"});
        RunResult r = e.run({"-od", "in"});
        EXPECT_EQ(r.out, h + "/s/other/in\n" + h + "/s/q/in\n") << c.name << r.err;
    }
}

// While -rmtree asks, another user swaps a component of the path for a link
// to a victim's tree (the answer comes from a program that swaps first).
// The removal must not reach the victim: the path no longer leads to the
// directory shown, so nothing is removed.
TEST(RemoveTree, SwapWhileAskingRemovesNothing) {
    struct Case {
        const char* swapped; // the component replaced, below home
        const char* target;  // the link's target, relative to the link
    };
    for (const Case& c :
         {Case{"shared/junk", "../victim"}, Case{"shared/junk/sub", "../../victim/sub"}}) {
        CliEnv env;
        env.mkdirs({"shared/junk/sub/deep", "victim/sub/deep"});
        env.write("shared/junk/sub/deep/f", "junk");
        env.write("victim/sub/deep/f", "precious");
        std::string swapped = env.path(c.swapped);
        std::string feeder =
            "while ! grep -q 'Are you sure' out 2>/dev/null; do sleep 0.01; done; mv " +
            shq(swapped) + " " + shq(swapped + ".old") + " && ln -s " + shq(c.target) + " " +
            shq(swapped) + "; echo y";
        RunResult r =
            env.sh("(" + feeder + ") | " + shq(tovBinary()) + " -rmtree shared/junk/sub >out", "",
                   env.home());
        EXPECT_EQ(env.read("victim/sub/deep/f"), "precious") << c.swapped;
        EXPECT_TRUE(contains(r.err, "is no longer the directory that was shown")) << r.err;
        EXPECT_TRUE(env.exists(std::string(c.swapped) + ".old")) << "nothing removed";
        EXPECT_FALSE(contains(env.read("out"), "Removed directory"));
    }
}

// Without a swap, the question is answered and the whole tree goes.
TEST(RemoveTree, AnsweredYesRemovesTheTree) {
    CliEnv env;
    env.mkdirs({"shared/junk/sub/deep", "keep"});
    env.write("shared/junk/sub/deep/f", "junk");
    RunResult r = env.run({"-rmtree", "shared/junk/sub"}, "y\n");
    EXPECT_FALSE(env.exists("shared/junk/sub"));
    EXPECT_TRUE(env.exists("shared/junk"));
    EXPECT_TRUE(contains(r.out, "Removed directory " + env.path("shared/junk/sub")))
        << r.out << r.err;
}
