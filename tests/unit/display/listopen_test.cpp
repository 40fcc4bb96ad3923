// The full-screen list opening on a chosen page instead of the last one.
#include "display/listmodel.h"

#include <gtest/gtest.h>

namespace {

struct Opening {
    int size, entry;       // list size and the entry to open on
    int top, bottom, page; // what the first drawing shows
};

class ListOpenAt : public ::testing::TestWithParam<Opening> {};

TEST_P(ListOpenAt, ShowsThePageThatHoldsTheEntry) {
    const Opening& o = GetParam();
    ListState s;
    s.listSize = o.size;
    listSetScreen(s, 25, 80); // 22 entries a page
    listOpenAt(s, o.entry);
    listGeometry(s, 1);
    EXPECT_EQ(s.top, o.top);
    EXPECT_EQ(s.bottom, o.bottom);
    EXPECT_EQ(s.bottom / s.perpage + 1, o.page);
    EXPECT_EQ(s.baseRow, s.scrollHeight - (s.bottom - s.top + 1));
    // Paging goes on from there as from any page.
    listPageDown(s);
    listGeometry(s, 0);
    EXPECT_EQ(s.bottom, o.size - 1);
}

INSTANTIATE_TEST_SUITE_P(Pages, ListOpenAt,
                         ::testing::Values(Opening{30, 0, 0, 21, 1}, Opening{30, 21, 0, 21, 1},
                                           // The last page shows the last 22 entries.
                                           Opening{30, 22, 8, 29, 2}, Opening{30, -1, 8, 29, 2},
                                           Opening{50, 25, 22, 43, 2},
                                           // One page: drawn at the bottom as always.
                                           Opening{5, 3, 0, 4, 1}, Opening{30, 99, 8, 29, 2}));

} // namespace
