#pragma once
// How long a command typically runs, for starting the long ones of a section first.
#include <cstdint>

namespace zep {

struct PreparedCommand;

// Its typical duration in tenths of a second on a Windows computer of a few years, from a table
// of the commands known to take long; 0 for any other.
uint32_t typicalDuration(const PreparedCommand& command);

}  // namespace zep
