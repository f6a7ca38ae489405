// calendar.cpp - name tables and the day of the week.

#include "common/calendar.h"

namespace qv {

// Holds fixed English name tables and computes weekdays with integer arithmetic alone.
const char *const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int DayOfWeek(int year, int month, int day) {
    static const int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12) return -1;
    // January and February count with the previous year, so a leap day ends the counted year. For
    // 1 March 2024 the sum is 2024+506-20+5+2+1 = 2518, and 2518 % 7 = 5, Friday.
    if (month < 3) year -= 1;
    int result = (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
    return result < 0 ? result + 7 : result;
}

}  // namespace qv
