/*
 * Converts calendar times to FILETIME ticks and back to text: fileTimeOf counts days since 1970
 * with daysFromCivil, moves them to the 1601 epoch and scales milliseconds to 100 ns ticks, while
 * isoTimeText splits ticks into days and time of day and hands the days, shifted back to 1970, to
 * civilFromDays.
 */
#include "engine/core/file_time.h"

#include <cstdio>

#include "platform/civil_date.h"

namespace zep {
namespace {

constexpr int64_t kTicksPerMillisecond = 10000;
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Years start in March so the leap day falls last; January and February count to the year
    // before. Trace 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080,
    // and 584388 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

uint64_t fileTimeOf(const UtcTime& t) {
    const int64_t days = daysFromCivil(t.year, t.month, t.day) + kDaysFrom1601To1970;
    const int64_t milliseconds =
        ((days * 24 + t.hour) * 60 + t.minute) * 60000 + int64_t{t.second} * 1000 + t.millisecond;
    return static_cast<uint64_t>(milliseconds * kTicksPerMillisecond);
}

std::string isoTimeText(uint64_t fileTime, bool utc) {
    const uint64_t seconds = fileTime / kTicksPerSecond;
    // The integer divisions drop any ticks below a whole second.
    const CivilDate date = civilFromDays(static_cast<int64_t>(seconds / 86400) - kDaysFrom1601To1970);
    const uint64_t secondOfDay = seconds % 86400;
    char text[64];  // room for any int in every field, as the compiler counts
    std::snprintf(text, sizeof text, utc ? "%04d-%02d-%02dT%02d:%02d:%02dZ" : "%04d-%02d-%02d %02d:%02d:%02d",
                  static_cast<int>(date.year), date.month, date.day, static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    return text;
}

}  // namespace zep
