#pragma once
// The name matching of the Win32 directory search, for the simulated file system.
#include <string>

namespace zep::sim {

// True when name matches pattern: "*" stands for any run of characters (none included), "?" for
// exactly one, letters match without regard to case, and "*.*" matches every name, with or
// without a dot, as the system's search treats it. Short 8.3 names are not considered.
bool matchesWildcard(const std::string& pattern, const std::string& name);

}  // namespace zep::sim
