// Lists with some entries promoted to the front: the order of the list, of
// the plain list and of the dump, and null slots.
#include "common/nameset.h"
#include "display/display.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namesetPtr listOf(const std::vector<const char*>& paths) {
    namesetPtr list = namesetNew();
    for (const char* p : paths) addToNamesetArray(p ? textNew(p) : text(), list.get());
    return list;
}

std::vector<std::string> texts(const nameset* list) {
    std::vector<std::string> out;
    for (unsigned long i = 0; i < getSizeOfNamesetArray(list); ++i) {
        const char* e = elementAtNamesetArray(i, list);
        out.emplace_back(e ? e : "<null>");
    }
    return out;
}

// Promotes the texts named, in the order named.
ListPromotion promoting(std::vector<std::string> names) {
    return [names](const SortedTexts& sorted) {
        std::vector<std::size_t> out;
        for (const std::string& n : names)
            for (std::size_t i = 0; i < sorted.size(); ++i)
                if (sorted[i] == n) out.push_back(i);
        return out;
    };
}

TEST(Promote, PromotedFirstThenNullSlotsThenTheRestSorted) {
    namesetPtr list = listOf({"/c", nullptr, "/a", "/d", "/b"});
    sort_list(list.get());
    EXPECT_EQ(promoteSorted(list.get(), promoting({"/d", "/b"})), 2u);
    EXPECT_EQ(texts(list.get()), (std::vector<std::string>{"/d", "/b", "<null>", "/a", "/c"}));
    EXPECT_EQ(promoteSorted(list.get(), promoting({})), 0u);
    EXPECT_EQ(promoteSorted(nullptr, promoting({"/a"})), 0u);
}

TEST(Promote, PlainListAndDumpShowThePromotedOrder) {
    for (int use_stdout : {1, 3}) {
        namesetPtr list = listOf({"/c", "/a", "/b", nullptr});
        std::FILE* in = std::tmpfile();
        std::fputs("2\n", in);
        std::rewind(in);
        std::FILE* saved = stdin;
        stdin = in;
        testing::internal::CaptureStdout();
        int r = display_list_promoted(list.get(), 1, 0, use_stdout, promoting({"/b"}));
        std::string out = testing::internal::GetCapturedStdout();
        stdin = saved;
        std::fclose(in);
        if (use_stdout == 3) {
            // The dump chooses nothing: it only prints in that order.
            EXPECT_EQ(r, -1);
            EXPECT_EQ(out, "/b\n\n/a\n/c\n");
        } else {
            // The answer counts in the order shown, which the list keeps.
            EXPECT_EQ(r, 2);
            EXPECT_EQ(out, "1  /b\n2  \n3  /a\n4  /c\n\nPerfect match for 4 directories.\n"
                           "Please choose one (<Enter> to abort): ");
            EXPECT_EQ(texts(list.get()), (std::vector<std::string>{"/b", "<null>", "/a", "/c"}));
        }
    }
}

} // namespace
