#include "engine/files/file_age.h"

namespace zep {
namespace {

constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kMillisecondsPerDay = 86400000;

}  // namespace

// Local calendar time would give the same span: both ends are converted with the one bias
// that the time zone has now.
int64_t fileAgeInDays(uint64_t now, uint64_t lastWrite) {
    const int64_t span = static_cast<int64_t>(now / kTicksPerMillisecond) -
                         static_cast<int64_t>(lastWrite / kTicksPerMillisecond);
    const int64_t rounded = span >= 0 ? span + 500 : span - 500;
    return rounded / kMillisecondsPerDay;
}

}  // namespace zep
