#pragma once
// The rules by which the file system tells two names apart, in one place for every part that
// must agree with it: NTFS compares names ordinally without regard to case, each UTF-16 code
// unit taken as its upper case from the volume's upcase table (Unicode's simple uppercase
// mapping of the Basic Multilingual Plane). So "Über.log" and "über.log" are one name, while
// "ß" and "SS" are two.
#include <cstdint>
#include <string>

namespace zep::names {

// The upper case of one UTF-16 code unit, as the upcase table gives it.
char16_t upcase(char16_t unit);

// The key under which names that the file system takes for one are equal (UTF-8 in, UTF-8 out):
//   "Über.log(trunc)" and "über.log(trunc)" -> "ÜBER.LOG(TRUNC)"
std::string caseKey(const std::string& name);

// Whether the file system takes the two names (UTF-8) for one.
bool sameName(const std::string& a, const std::string& b);

}  // namespace zep::names
