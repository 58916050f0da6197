#pragma once
// The calendar date of a day count, for the times that the logs and the zip entries carry.
#include <cstdint>

namespace zep {

struct CivilDate {
    int64_t year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};

// The date in the proleptic Gregorian calendar of a count of days since 1970-01-01 (negative
// before it): 0 gives 1970-01-01, -1 gives 1969-12-31, 15616 gives 2012-10-03.
CivilDate civilFromDays(int64_t daysSince1970);

}  // namespace zep
