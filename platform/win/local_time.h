#pragma once
// The local time of a moment in UTC, as the system's time zone had it at that moment.
#include <cstdint>

namespace zep::win {

// FILETIME values (100 ns since 1601) in and out; false when the system cannot convert it.
bool localFileTimeAt(uint64_t utc, uint64_t& local);

}  // namespace zep::win
