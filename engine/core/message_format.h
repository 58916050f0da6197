#pragma once
// The one formatter of the message catalogues: the engine's and those of both programs.
#include <string>
#include <vector>

namespace zep {

// The text with its inserts placed, by the Windows message-formatting rules: "%1", "%2", ...
// take the insert of that number (a printf form after it, as in "%1!d!", is dropped: the insert
// comes already written out), "%d" and "%s" take the next insert in order, and "%%" gives one
// percent sign. Every other character is copied, so "%temp%" stays as written. A missing
// insert leaves nothing in its place, and an insert is never formatted again.
std::string formatInserts(const char* text, const std::vector<std::string>& inserts);

}  // namespace zep
