#pragma once
// The console program's message catalogue, addressed by number.
#include <string>

namespace zepcli {

// The stored text of that number with the Windows message-formatting rules for one insert:
// "%1" becomes insert, "%%" becomes "%", everything else is copied unchanged. Empty for a
// number the catalogue does not hold.
std::string formatMessage(int number, const char* insert = nullptr);

}  // namespace zepcli
