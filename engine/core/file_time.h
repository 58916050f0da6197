#pragma once
// FILETIMEs (100 ns since 1601-01-01) of calendar times, and their text for people and scripts.
#include <cstdint>
#include <string>

#include "platform/system.h"

namespace zep {

// The FILETIME of a calendar time, to the millisecond.
uint64_t fileTimeOf(const UtcTime& time);

// ISO 8601 to the second: "2012-10-03T14:15:02Z" for a UTC time, "2012-10-03 16:15:02" for a
// local one (utc false).
std::string isoTimeText(uint64_t fileTime, bool utc);

}  // namespace zep
