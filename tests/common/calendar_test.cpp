// calendar_test.cpp - day of the week and the name tables.

#include "common/calendar.h"

#include <gtest/gtest.h>

// Compares weekday numbers with known dates, among them leap days and year ends, where Wednesday
// is 3 and Saturday 6; month 13 gives -1.
TEST(Calendar, DayOfWeek) {
    struct Row {
        int year, month, day, expected;
    } rows[] = {
        {2000, 2, 16, 3}, {2000, 1, 1, 6}, {2000, 3, 1, 3},   {1999, 12, 31, 5},
        {2024, 2, 29, 4}, {1970, 1, 1, 4}, {2026, 12, 16, 3}, {2000, 13, 1, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.year << "-" << row.month << "-" << row.day);
        EXPECT_EQ(row.expected, qv::DayOfWeek(row.year, row.month, row.day));
    }
    // The weekday number serves directly as index; months count from zero, so December is 11.
    EXPECT_STREQ("Wed", qv::kDayNames[qv::DayOfWeek(2000, 2, 16)]);
    EXPECT_STREQ("Dec", qv::kMonthNames[11]);
}
