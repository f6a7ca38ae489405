// calendar.h - the English day and month abbreviations used in log headers
// and dates, and the day of the week of a date.

#pragma once

namespace qv {

// "Sun" to "Sat", indexed 0 (Sunday) to 6.
extern const char *const kDayNames[7];
// "Jan" to "Dec", indexed 0 (January) to 11.
extern const char *const kMonthNames[12];

// Day of the week of a Gregorian date (month 1 to 12): 0 Sunday to 6
// Saturday.  A month outside 1 to 12 gives -1.
int DayOfWeek(int year, int month, int day);

}  // namespace qv
