// newsrc_test.cpp - lines of the newsgroup list file read and written.

#include "fetcher/newsrc.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(NewsrcTest, LinesAndRanges) {
    struct Row {
        const char *line;
        const char *name;
        long first, last;
        const char *written;
    } rows[] = {
        {"comp.lang.c: 1-120", "comp.lang.c", 1, 120, "comp.lang.c: 1-120\n"},
        {"alt.test", "alt.test", 0, 0, "alt.test: 0-0\n"},
        {"alt.test:", "alt.test", 0, 0, "alt.test: 0-0\n"},
        {"alt.test:\t 5-9 trailing", "alt.test", 5, 9, "alt.test: 5-9\n"},
        {"alt.test: 7", "alt.test", 7, 0, "alt.test: 7-0\n"},
        // The name runs to the last colon.
        {"odd:name: 3-4", "odd:name", 3, 4, "odd:name: 3-4\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        NewsrcLine l = ParseNewsrcLine(row.line);
        EXPECT_EQ(row.name, l.name);
        EXPECT_EQ(row.first, l.firstold);
        EXPECT_EQ(row.last, l.lastold);
        EXPECT_EQ(row.written, FormatNewsrcLine(l));
    }
}

}  // namespace
}  // namespace qv
