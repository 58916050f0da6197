#include "engine/files/file_age.h"

namespace zep {
namespace {

constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kMillisecondsPerDay = 86400000;
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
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

// Local calendar time would give the same span: both ends are converted with the one bias
// that the time zone has now.
int64_t fileAgeInDays(uint64_t now, uint64_t lastWrite) {
    const int64_t span = static_cast<int64_t>(now / kTicksPerMillisecond) -
                         static_cast<int64_t>(lastWrite / kTicksPerMillisecond);
    const int64_t rounded = span >= 0 ? span + 500 : span - 500;
    return rounded / kMillisecondsPerDay;
}

}  // namespace zep
