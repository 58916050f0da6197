#pragma once
// The dialog program's message catalogue, addressed by number.
#include <initializer_list>
#include <string>

namespace zepgui {

// The stored text of that number; empty for a number the catalogue does not hold.
std::string messageText(int number);

// The text of that number with the Windows message-formatting inserts replaced: "%1" or
// "%1!d!" / "%1!s!" becomes the first insert (numbers are passed already in decimal), "%2"
// the second and so on, "%%" becomes "%". An insert is not formatted again.
std::string formatMessage(int number, std::initializer_list<std::string> inserts);

}  // namespace zepgui
