// The directory stack: its file, the ring, and the moves.
#include "stack/TovStack.h"
#include "stack/stack.h"
#include "support/cli_env.h"

#include <climits>
#include <cstdio>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tovtest::readFile;
using tovtest::TempDir;
using tovtest::writeFile;

// Follows a directory stack from its file into memory and back, and checks the moves through the
// ring. The file starts with two numbers, lastadded and current, followed by one directory per
// line; stack_read fills a TovStack from it, stack_add, stack_push and stack_pop change it, and
// stack_write stores it. These calls share the two indices and the entry list, so most tests check
// them together. Reading a missing or empty file sets both indices to -1, while a new stack starts
// with 0. The helper below shows an unset slot as text, so gaps appear in comparisons.
std::vector<std::string> entries(const TovStack* st) {
    std::vector<std::string> out;
    for (unsigned long i = 0; i < getSizeOfTovStackDir(st); ++i) {
        const char* e = elementAtTovStackDir(i, st);
        out.emplace_back(e ? e : "<null>");
    }
    return out;
}

// Reading and writing go through one file in a directory that belongs to the test. The helpers
// also catch the output of the calls, which keeps messages out of the test log.
class StackFile : public ::testing::Test {
  protected:
    std::string file() const { return dir_.path() + "/stack.tov"; }
    // Reads `content` with the given maximum; stderr is kept in err_.
    TovStackPtr readWith(const std::string& content, int maxsize = 10) {
        // This replaces what the file held before, so a test that wants to read an existing file
        // unchanged has to call stack_read itself.
        writeFile(file(), content);
        TovStackPtr st = TovStackNew(maxsize);
        testing::internal::CaptureStderr();
        stack_read(st.get(), file().c_str());
        err_ = testing::internal::GetCapturedStderr();
        return st;
    }
    // Returns what the file holds after the write. If stack_write stores nothing, the result is
    // the earlier content, which the test for maxsize 0 relies on.
    std::string written(TovStack* st) {
        testing::internal::CaptureStdout();
        stack_write(st, file().c_str());
        testing::internal::GetCapturedStdout();
        return readFile(file());
    }
    TempDir dir_;
    // Holds the messages of the last readWith only; a direct call of stack_read does not change
    // it.
    std::string err_;
};

// Filled by position: the content and maxsize go in, and the rest is the state expected after
// reading. An empty dirs list goes with -1 for both indices in this table.
struct ReadCase {
    const char* name;
    std::string content;
    int maxsize;
    int lastadded;
    int current;
    std::vector<std::string> dirs;
    bool parseError;
};

class StackRead : public StackFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(StackRead, Reads) {
    const ReadCase& c = GetParam();
    TovStackPtr st = readWith(c.content, c.maxsize);
    EXPECT_EQ(st->lastadded, c.lastadded);
    EXPECT_EQ(st->current, c.current);
    EXPECT_EQ(entries(st.get()), c.dirs);
    // The whole of stderr is compared, so a case without a parse error must also be free of other
    // messages.
    EXPECT_EQ(err_, c.parseError ? "Tov: error: Error parsing stack\n" : "");
}

// The indices are checked against the entries that were really read: with 5 7 and two entries both
// become 0, and with maxsize 2 the header 4 4 does too, since only /a and /b are kept. Text after
// the numbers becomes the first entry with its blank, as in 1 0 /x. Numbers too large for an int
// are limited first: the positive one then lies past the entries and becomes 0, the negative one
// stays as INT_MIN.
INSTANTIATE_TEST_SUITE_P(
    Table, StackRead,
    ::testing::Values(
        ReadCase{"Normal", "2 1\n/a\n/b\n/c\n", 10, 2, 1, {"/a", "/b", "/c"}, false},
        ReadCase{"NoFinalLineEnd", "0 0\n/a", 10, 0, 0, {"/a"}, false},
        ReadCase{"CrLf", "1 0\r\n/a\r\n/b\r\n", 10, 1, 0, {"/a", "/b"}, false},
        ReadCase{"IndicesBeyondTheEntries", "5 7\n/a\n/b\n", 10, 0, 0, {"/a", "/b"}, false},
        ReadCase{"BlankLinesSkipped", "1 1\n\n/a\n\n\n/b\n", 10, 1, 1, {"/a", "/b"}, false},
        ReadCase{"TextAfterTheNumbers", "1 0 /x\n/a\n", 10, 1, 0, {" /x", "/a"}, false},
        ReadCase{"NumbersOnTwoLines", "1\n0\n/a\n/b\n", 10, 1, 0, {"/a", "/b"}, false},
        ReadCase{"AtMostMaxsize", "4 4\n/a\n/b\n/c\n/d\n/e\n", 2, 0, 0, {"/a", "/b"}, false},
        ReadCase{"Letters", "ab cd\n/a\n", 10, -1, -1, {}, true},
        ReadCase{"OneNumberOnly", "3\n", 10, -1, -1, {}, true},
        // Empty, as another run leaves it for a moment when it creates the
        // file: an empty stack, no error.
        ReadCase{"EmptyFile", "", 10, -1, -1, {}, false},
        // Hand-made files: an empty stack always starts at slot 0, an index
        // past the entries points at slot 0, a negative one stays.
        ReadCase{"HeaderWithoutEntries", "0 0\n", 10, -1, -1, {}, false},
        ReadCase{"HeaderWithoutEntriesHigh", "4 2\n", 10, -1, -1, {}, false},
        ReadCase{"NegativeIndices", "-5 -9\n/a\n/b\n", 10, -5, -9, {"/a", "/b"}, false},
        ReadCase{"MinusOneWithEntries", "-1 -1\n/a\n", 10, -1, -1, {"/a"}, false},
        ReadCase{"HugeNumbers", "99999999999 -99999999999\n/a\n", 10, 0, INT_MIN, {"/a"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// On a first run there is no file yet, so this is no error. The -1 matters for the next step: the
// first add moves to slot 0 and sets both indices to it.
TEST_F(StackFile, MissingFileIsSilent) {
    TovStackPtr st = TovStackNew(10);
    testing::internal::CaptureStderr();
    stack_read(st.get(), (dir_.path() + "/none.tov").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(st->lastadded, -1);
    EXPECT_EQ(st->current, -1);
    EXPECT_FALSE(TovStackHasDir(st.get()));
    stack_add(st.get(), "/a");
    EXPECT_EQ(written(st.get()), "0 0\n/a\n");
}

TEST_F(StackFile, MaxsizeZeroNeitherReadsNorWrites) {
    TovStackPtr st = readWith("0 0\n/a\n", 0);
    EXPECT_EQ(st->lastadded, -1);
    EXPECT_FALSE(TovStackHasDir(st.get()));
    stack_add(st.get(), "/b");
    // The file still holds /a and not /b, so neither the add nor the write has reached it.
    EXPECT_EQ(written(st.get()), "0 0\n/a\n");
}

// The next slot is the one after lastadded, modulo 3. From 2 it wraps to 0 and /d replaces /a,
// then /e takes slot 1 in place of /b. current follows each add.
TEST_F(StackFile, RingOfThreeReplacesTheOldest) {
    TovStackPtr st = readWith("2 2\n/a\n/b\n/c\n", 3);
    stack_add(st.get(), "/d");
    EXPECT_EQ(written(st.get()), "0 0\n/d\n/b\n/c\n");
    stack_add(st.get(), "/e");
    EXPECT_EQ(written(st.get()), "1 1\n/d\n/e\n/c\n");
}

// Taken literally, the header 3 3 would send the first add to slot 4 and leave empty slots before
// it. Reading sets the indices back to -1 when there are no entries, so the adds fill slots 0 and
// 1.
TEST_F(StackFile, HeaderWithoutEntriesThenAddFillsSlotZero) {
    TovStackPtr st = readWith("3 3\n");
    stack_add(st.get(), "/a");
    stack_add(st.get(), "/b");
    EXPECT_EQ(written(st.get()), "1 1\n/a\n/b\n");
}

// The entries past maxsize are lost from the file with the next write. Both indices lie within the
// two that remain, so the header is unchanged.
TEST_F(StackFile, WritingKeepsOnlyMaxsizeEntries) {
    TovStackPtr st = readWith("1 0\n/a\n/b\n/c\n/d\n/e\n", 2);
    EXPECT_EQ(written(st.get()), "1 0\n/a\n/b\n");
}

TEST_F(StackFile, WriteCreatesTheDirectoryAndLeavesNoTemporaryFile) {
    std::string nested = dir_.path() + "/x/y/stack.tov";
    TovStackPtr st = TovStackNew(10);
    stack_read(st.get(), nested.c_str());
    stack_add(st.get(), "/a");
    testing::internal::CaptureStdout();
    stack_write(st.get(), nested.c_str());
    // The missing directories are made from the outside in, with one message for each.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tov: creating directory " + dir_.path() +
                                                          "/x\nTov: creating directory " +
                                                          dir_.path() + "/x/y\n");
    EXPECT_EQ(readFile(nested), "0 0\n/a\n");
    std::vector<std::string> names;
    // The condition skips the entries . and .. but keeps other names that start with a single dot,
    // so a hidden temporary file left behind would show up in the list.
    if (DIR* d = ::opendir((dir_.path() + "/x/y").c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.'))
                names.push_back(e->d_name);
        ::closedir(d);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"stack.tov"}));
}

// Replacing the file under the link's own name would turn the link into a regular file and leave
// the target old. A new target file would also lose the mode 0600 unless it is carried over. The
// test therefore checks the link, the content and the permissions.
TEST_F(StackFile, WriteFollowsALinkAndKeepsThePermissions) {
    std::string real = dir_.path() + "/real.tov";
    writeFile(real, "0 0\n/old\n");
    ::chmod(real.c_str(), 0600);
    ASSERT_EQ(::symlink(real.c_str(), file().c_str()), 0);
    TovStackPtr st = TovStackNew(10);
    stack_read(st.get(), file().c_str());
    stack_add(st.get(), "/new");
    written(st.get());
    struct stat sb;
    // lstat looks at the link itself; stat would follow it and could not tell whether it is still
    // there.
    ASSERT_EQ(::lstat(file().c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    EXPECT_EQ(readFile(real), "1 1\n/old\n/new\n");
    ASSERT_EQ(::stat(real.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
}

TEST_F(StackFile, ASpecialFileIsWrittenInPlace) {
    std::string fifo = dir_.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO for writing waits for a reader, so the reading has to run in another thread
    // before stack_write is called.
    std::thread reader([&] { got = readFile(fifo); });
    TovStackPtr st = TovStackNew(10);
    stack_add(st.get(), "/a");
    stack_write(st.get(), fifo.c_str());
    // The thread fills got, so it must have ended before the text is compared.
    reader.join();
    EXPECT_EQ(got, "0 0\n/a\n");
    struct stat sb;
    ASSERT_EQ(::lstat(fifo.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISFIFO(sb.st_mode)) << "not replaced by a regular file";
}

// Starts 30 processes that each read, add and write 20 times on one file. Updates may overwrite
// one another, so the final entries are not fixed; what must hold is that each read finds a
// complete stack.
TEST_F(StackFile, ConcurrentWritersNeverLeaveATornFile) {
    writeFile(file(), "0 0\n/start\n");
    std::vector<pid_t> kids;
    for (int i = 0; i < 30; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child reports through its exit status, since a failed expectation in it would
            // not reach the parent. It leaves with _exit so that the fixture's cleanup does not
            // run in the child and remove the directory the others still use.
            int bad = 0;
            for (int round = 0; round < 20; ++round) {
                TovStackPtr st = TovStackNew(10);
                stack_read(st.get(), file().c_str());
                // The file starts with an entry and each round adds one, so a negative index can
                // only come from a file seen empty or half written.
                if (st->lastadded < 0) bad = 1;
                std::string d = "/dir" + std::to_string(i) + "/" + std::to_string(round);
                stack_add(st.get(), d.c_str());
                stack_write(st.get(), file().c_str());
            }
            ::_exit(bad);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Checks for a normal exit as well, so a child ended by a signal is not taken for a
        // success.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The content is read before readWith writes it back, so the final file is parsed as the
    // children left it.
    TovStackPtr st = readWith(readFile(file()));
    EXPECT_EQ(err_, "");
    EXPECT_TRUE(TovStackHasDir(st.get()));
}

// push selects stack_push, which moves back, or stack_pop, which moves forward. The slot is both
// the expected current and the number in the expected directory name.
struct MoveCase {
    const char* name;
    int current;
    bool push;
    int n;
    int slot;
};

class StackMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(StackMove, WrapsAroundTheRing) {
    const MoveCase& c = GetParam();
    TovStackPtr st = TovStackNew(10);
    for (const char* d : {"/s0", "/s1", "/s2"}) addToTovStackDir(textNew(d), st.get());
    // addToTovStackDir only appends to the list, so the indices have to be set by hand to describe
    // three entries with the newest in slot 2.
    st->lastadded = 2;
    st->current = c.current;
    const char* d = c.push ? stack_push(st.get(), c.n) : stack_pop(st.get(), c.n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(st->current, c.slot);
    EXPECT_EQ(std::string(d), "/s" + std::to_string(c.slot));
}

// The ring is as long as the number of entries, here 3, not maxsize. Back7 from slot 2 gives 2 - 7
// = -5, which is slot 1 modulo 3, and Forward3 comes back to its start. A negative count turns the
// direction round, so NegativeBack moves from 2 to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, StackMove,
    ::testing::Values(MoveCase{"Back1", 2, true, 1, 1}, MoveCase{"Back2", 2, true, 2, 0},
                      MoveCase{"Back3", 2, true, 3, 2}, MoveCase{"Back7", 2, true, 7, 1},
                      MoveCase{"BackFromOldest", 0, true, 1, 2}, MoveCase{"Back0", 2, true, 0, 2},
                      MoveCase{"ForwardWraps", 2, false, 1, 0},
                      MoveCase{"Forward2", 2, false, 2, 1}, MoveCase{"Forward3", 1, false, 3, 1},
                      MoveCase{"Forward0", 1, false, 0, 1},
                      MoveCase{"NegativeBack", 2, true, -1, 0},
                      MoveCase{"CurrentOutside", 9, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StackMove, NothingToMoveThrough) {
    TovStackPtr empty = TovStackNew(10);
    EXPECT_EQ(stack_push(empty.get(), 1), nullptr);
    EXPECT_EQ(stack_pop(empty.get(), 1), nullptr);
    EXPECT_EQ(stack_push(nullptr, 1), nullptr);
    // Two entries with a maxsize of 1 are more than the ring may hold, and the move is refused
    // with null instead of choosing one of them.
    TovStackPtr over = TovStackNew(1);
    addToTovStackDir(textNew("/a"), over.get());
    addToTovStackDir(textNew("/b"), over.get());
    EXPECT_EQ(stack_pop(over.get(), 1), nullptr);
    EXPECT_EQ(stack_print(empty.get(), 0, 1), -1);
}

// With lastadded 3 and no entries, the following slot would be 4 with nothing before it, so the
// add uses slot 0 and corrects the index.
TEST(StackAdd, NeverLeavesAGap) {
    TovStackPtr st = TovStackNew(5);
    st->lastadded = 3; // as a foreign caller might leave it
    stack_add(st.get(), "/a");
    EXPECT_EQ(entries(st.get()), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(st->lastadded, 0);
    // A negative index must not lead back to slot 0 when entries exist: /b goes behind /a, and
    // nothing is overwritten.
    st->lastadded = -7;
    stack_add(st.get(), "/b");
    EXPECT_EQ(entries(st.get()), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(st->current, 1);
}

// The file holds one directory per line, so /a, a line end and /etc would come back as two
// entries. The carriage return is refused as well, because reading drops it at the end of a line.
TEST(StackAdd, ANameWithALineEndIsNotRecorded) {
    TovStackPtr st = TovStackNew(5);
    // A new stack starts with 0, so the indices are set to -1 to make an unwanted change visible.
    st->lastadded = st->current = -1;
    stack_add(st.get(), "/a\n/etc");
    stack_add(st.get(), "/b\r");
    EXPECT_FALSE(TovStackHasDir(st.get()));
    EXPECT_EQ(st->lastadded, -1);
}

TEST(TovStackFamily, FieldsCopyAndDump) {
    TovStackPtr st = TovStackNew(4);
    EXPECT_EQ(TovStackGetMaxsize(st.get()), 4);
    EXPECT_EQ(TovStackGetLastadded(st.get()), 0);
    EXPECT_EQ(TovStackGetCurrent(st.get()), 0);
    EXPECT_EQ(TovStackGetDir(st.get()), nullptr);
    TovStackSetLastadded(1, st.get());
    TovStackSetCurrent(0, st.get());
    TovStackSetMaxsize(3, st.get());
    addToTovStackDir(textNew("/a"), st.get());
    // Storing past the end makes the list longer and leaves slot 1 null between the two entries.
    putElementAtTovStackDir(textNew("/c"), 2, st.get());
    EXPECT_EQ(entries(st.get()), (std::vector<std::string>{"/a", "<null>", "/c"}));
    // The call hands back what the slot held before, which is null for the gap.
    text old = putElementAtTovStackDir(textNew("/b"), 1, st.get());
    EXPECT_EQ(old, nullptr);

    TovStackPtr copy = copyTovStack(st.get(), 1);
    EXPECT_EQ(copy->maxsize, 3);
    EXPECT_EQ(copy->lastadded, 1);
    EXPECT_EQ(entries(copy.get()), entries(st.get()));
    // Equal texts at different addresses show that the copy has its own strings and does not share
    // those of the source.
    EXPECT_NE(elementAtTovStackDir(0, copy.get()), elementAtTovStackDir(0, st.get()));

    char* buf = nullptr;
    size_t len = 0;
    // The buffer and its length are only valid after the stream is flushed or closed, so fclose
    // has to come before they are read. The caller frees the buffer.
    FILE* mem = open_memstream(&buf, &len);
    printTovStack("", st.get(), mem, 0);
    std::fclose(mem);
    EXPECT_EQ(std::string(buf, len), "{\n int maxsize : 3\n int lastadded : 1\n int current : 0\n"
                                     " int size : 3\n text dir[0] : /a\n text dir[1] : /b\n"
                                     " text dir[2] : /c\n}\n");
    std::free(buf);

    // The removed text passes to the caller, and the list shrinks from three entries to two.
    text removed = removeElementAtTovStackDir(0, st.get(), 0);
    EXPECT_STREQ(removed.get(), "/a");
    EXPECT_EQ(getSizeOfTovStackDir(st.get()), 2u);
    setSizeOfTovStackDir(st.get(), 0);
    EXPECT_TRUE(isEmptyTovStackDir(st.get()));
    // The handle itself is set to null, so it cannot be used afterwards by mistake. The getters
    // below accept null and answer as for an empty stack.
    freeTovStack(st, 1);
    EXPECT_EQ(st, nullptr);
    EXPECT_EQ(TovStackGetMaxsize(nullptr), 0);
    EXPECT_TRUE(isEmptyTovStackDir(nullptr));
}

} // namespace
