/*
 * Builds small sets of owned texts and checks what appending, placing, inserting, removing,
 * copying, searching and dumping do to their size and slots. Each test creates its own set and
 * hands the raw pointer to the list functions, while the smart pointer keeps ownership. A slot may
 * hold null and still counts towards the size, which is why several tests look at slots as well as
 * at the size.
 */
#include "common/nameset.h"

#include <gtest/gtest.h>

namespace {

TEST(Nameset, NewSetIsEmptyAndAppendsExactly) {
    namesetPtr set = namesetNew();
    EXPECT_EQ(getSizeOfNamesetArray(set.get()), 0u);
    EXPECT_EQ(namesetGetArray(set.get()), nullptr);
    EXPECT_TRUE(isEmptyNamesetArray(set.get()));
    for (const char* s : {"a", "b", "c"}) addToNamesetArray(textNew(s), set.get());
    EXPECT_EQ(getSizeOfNamesetArray(set.get()), 3u);
    EXPECT_STREQ(elementAtNamesetArray(2, set.get()), "c");
    EXPECT_EQ(elementAtNamesetArray(7, set.get()), nullptr);
}

TEST(Nameset, PutAndInsertPastTheEndLeaveNullSlots) {
    namesetPtr set = namesetNew();
    // Writing to slot 5 of an empty set grows it to 6 entries; the gap, slots 0 to 4, is filled
    // with nulls.
    putElementAtNamesetArray(textNew("x"), 5, set.get());
    ASSERT_EQ(getSizeOfNamesetArray(set.get()), 6u);
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(elementAtNamesetArray(i, set.get()), nullptr);
    EXPECT_STREQ(elementAtNamesetArray(5, set.get()), "x");

    // Inserting inside the set shifts the later entries up by one, so "x" moves from slot 5 to 6.
    insertElementAtNamesetArray(textNew("y"), 1, set.get());
    EXPECT_EQ(getSizeOfNamesetArray(set.get()), 7u);
    EXPECT_STREQ(elementAtNamesetArray(1, set.get()), "y");
    EXPECT_STREQ(elementAtNamesetArray(6, set.get()), "x");
    // Index 9 lies past the 7 entries: slots 7 and 8 become null and the size is 10.
    insertElementAtNamesetArray(textNew("z"), 9, set.get());
    EXPECT_EQ(getSizeOfNamesetArray(set.get()), 10u);
    EXPECT_EQ(elementAtNamesetArray(8, set.get()), nullptr);

    text old = putElementAtNamesetArray(textNew("w"), 1, set.get());
    EXPECT_STREQ(old.get(), "y"); // overwritten, handed back rather than lost
}

TEST(Nameset, RemoveLastElementLeavesNoArray) {
    namesetPtr set = namesetNew();
    addToNamesetArray(textNew("only"), set.get());
    // With 1 as the last argument the result is null even though a text was removed; with 0, as
    // further down, the removed text goes to the caller.
    EXPECT_EQ(removeElementAtNamesetArray(0, set.get(), 1), nullptr);
    EXPECT_EQ(getSizeOfNamesetArray(set.get()), 0u);
    EXPECT_EQ(namesetGetArray(set.get()), nullptr);
    EXPECT_EQ(removeElementAtNamesetArray(3, set.get(), 1), nullptr); // out of range: nothing
    addToNamesetArray(textNew("kept"), set.get());
    text t = removeElementAtNamesetArray(0, set.get(), 0);
    EXPECT_STREQ(t.get(), "kept");
}

TEST(Nameset, NullSetsAndTextsAreTolerated) {
    namesetPtr none;
    freeNameset(none, 1);
    EXPECT_TRUE(isEmptyNamesetArray(nullptr));
    EXPECT_EQ(elementAtNamesetArray(0, nullptr), nullptr);
    addToNamesetArray(textNew("x"), nullptr);
    EXPECT_EQ(inNameset("x", nullptr), -1);
    namesetPtr empty = namesetNew();
    EXPECT_EQ(inNameset("x", empty.get()), -1);
    EXPECT_EQ(eqText(nullptr, nullptr), 0);
    EXPECT_EQ(textNew(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(textNewSize(0), nullptr);
}

TEST(Nameset, CopiesAndSearch) {
    namesetPtr set = namesetNew();
    for (const char* s : {"/a", "/b", "/a"}) addToNamesetArray(textNew(s), set.get());
    // "/a" is stored in slots 0 and 2, and the search gives the first of them.
    EXPECT_EQ(inNameset("/a", set.get()), 0);
    EXPECT_EQ(inNameset("/b", set.get()), 1);
    namesetPtr copy = copyNameset(set.get(), 1);
    // The first argument is the source and the second one grows: 3 copied entries plus 3 more make
    // 6, so slot 4 is the second text of the appended half.
    deepExtendNamesetArray(set.get(), copy.get());
    EXPECT_EQ(getSizeOfNamesetArray(copy.get()), 6u);
    EXPECT_STREQ(elementAtNamesetArray(4, copy.get()), "/b");
}

TEST(Nameset, DebugDump) {
    namesetPtr set = namesetNew();
    addToNamesetArray(textNew("x"), set.get());
    putElementAtNamesetArray(textNew("z"), 2, set.get());
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    printNameset("> ", set.get(), f, 1);
    printNameset("> ", nullptr, f, 0);
    // The memory stream guarantees buf and len only after a flush or close, so the text is
    // compared after this call; the buffer then has to be freed here.
    std::fclose(f);
    EXPECT_EQ(std::string(buf), "> {\n>  int size : 3\n>  text array[0] : x\n"
                                ">  text array[1] : NULL\n>  text array[2] : z\n> }\n");
    std::free(buf);
}

} // namespace
