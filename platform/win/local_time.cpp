#include "platform/win/local_time.h"

#include "platform/win/win.h"

namespace zep::win {
namespace {

constexpr uint64_t kTicksPerHour = uint64_t{36000000000};
// The system converts whole milliseconds: what is below them is dropped.
constexpr uint64_t kTicksPerMs = 10000;
// A kept offset is used for this long at most, so that a change of the time zone shows at once.
constexpr uint64_t kKeptMs = 1000;

bool systemLocalTime(uint64_t utc, uint64_t& local) {
    FILETIME utcTime, localTime;
    utcTime.dwLowDateTime = static_cast<DWORD>(utc & 0xFFFFFFFF);
    utcTime.dwHighDateTime = static_cast<DWORD>(utc >> 32);
    SYSTEMTIME utcParts, localParts;
    if (!FileTimeToSystemTime(&utcTime, &utcParts) || !SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &localParts) ||
        !SystemTimeToFileTime(&localParts, &localTime))
        return false;
    local = (static_cast<uint64_t>(localTime.dwHighDateTime) << 32) | localTime.dwLowDateTime;
    return true;
}

// The offset from the moment's whole milliseconds.
bool offsetAt(uint64_t utc, int64_t& offset) {
    uint64_t local = 0;
    if (!systemLocalTime(utc, local)) return false;
    offset = static_cast<int64_t>(local - (utc - utc % kTicksPerMs));
    return true;
}

// The offset from UTC within one hour. The system reads the zone's rules on every conversion
// (Wine looks at the zone file twice each time), while files collected together were mostly
// written within the same hour. A zone changes its offset at most once in an hour, so an offset
// found the same at both ends of the hour holds for all of it; that is checked at the second
// file of an hour, so that files of scattered times cost no more than one conversion each.
struct HourOffset {
    enum class Known { Once, WholeHour, NotWholeHour };
    uint64_t hour = UINT64_MAX;
    int64_t offset = 0;
    Known known = Known::Once;
    uint64_t since = 0;  // GetTickCount64 when found
};

}  // namespace

bool localFileTimeAt(uint64_t utc, uint64_t& local) {
    thread_local HourOffset kept;
    const uint64_t hour = utc / kTicksPerHour;
    const uint64_t now = GetTickCount64();
    const bool fresh = kept.hour == hour && now - kept.since < kKeptMs;
    const uint64_t wholeMs = utc - utc % kTicksPerMs;
    if (fresh && kept.known == HourOffset::Known::WholeHour) {
        local = wholeMs + static_cast<uint64_t>(kept.offset);
        return true;
    }
    int64_t offset = 0;
    if (!offsetAt(utc, offset)) return false;
    local = wholeMs + static_cast<uint64_t>(offset);
    if (!fresh) {
        kept = HourOffset{hour, offset, HourOffset::Known::Once, now};
    } else if (kept.known == HourOffset::Known::Once) {
        const uint64_t start = hour * kTicksPerHour;
        int64_t first = 0, last = 0;
        const bool whole = offset == kept.offset && offsetAt(start, first) && first == offset &&
                           offsetAt(start + kTicksPerHour - 1, last) && last == offset;
        kept.known = whole ? HourOffset::Known::WholeHour : HourOffset::Known::NotWholeHour;
    }
    return true;
}

}  // namespace zep::win
