#pragma once
// The forms in which one name can stand in the archive's texts, for a matcher that compares
// only ASCII letters without regard to case: the name as given, in upper and in lower case,
// each in UTF-8, in the ANSI code page (a character the code page cannot hold written as an XML
// character reference, as the logs write it) and with every non-ASCII character written as a
// reference. An ASCII name has one form.
//   "Jürgen" (code page 1252) -> "Jürgen", "JÜRGEN", "jürgen" in UTF-8 and in 1252,
//                                "J&#xFC;rgen", "J&#xDC;RGEN", ...
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zep::redact {

std::vector<std::string> nameForms(const std::string& name,
                                   const std::function<bool(uint32_t codePoint, std::string& bytes)>& codePage);

}  // namespace zep::redact
