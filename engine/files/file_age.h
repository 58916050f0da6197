#pragma once
// The age of a file in whole days, as "CollectFiles" counts it for its "age" attribute.
#include <cstdint>

#include "engine/core/file_time.h"

namespace zep {

// The span from lastWrite to now (both FILETIMEs) in days, to the millisecond, with half a
// second added (subtracted for a span below zero) and the fraction dropped. A file written
// 7 days 23:59:59.4 ago is 7 days old, one written 7 days 23:59:59.5 ago 8 days; a file
// written in the future is 0 or fewer days old.
int64_t fileAgeInDays(uint64_t now, uint64_t lastWrite);

}  // namespace zep
