#include "engine/core/messages.h"

#include <iterator>

namespace zep {
namespace {

struct Message {
    int number;
    const char* text;
};

const Message kMessages[] = {
    {101, "Collecting system information ..."},
    {102, "Collecting logs from Corvan products ..."},
    {103, "Collecting suspicious samples..."},
    {104, "Invalid path attribute. Use paths like %temp%\\folder\\*"},
    {105, "Invalid path."},
    {106, "Zepscope"},
    {107, "Invalid config file format"},
    {108, "Path attribute is missing."},
    {109, "Invalid registry key or environment variable."},
    {110, "Registry key attribute missing."},
    {111, "Unrecognised XML node."},
    {112, "The configuration file has a missing root node."},
    {113, "Failed to create archive file."},
    {114, "Failed with error %d: %s."},
    {115, "Scanning "},
    {116, "This is not supported on Windows 95, 98 or ME."},
    {117, " (error code: %1)"},
    {118, "Could not fetch computer name. "},
    {119, "Could not fetch user name. "},
    {120, "This functionality is not currently available on this platform."},
    {121, "Timed out while gathering this information."},
    {122, "Source attribute missing."},
    {123, "Failed to get copy of event log."},
    {124, "Failed to save file to archive."},
    {125, "Failed to load quarantine module - this operating system may not be supported"},
    {126, "Failed to load quarantine functions - this operating system may not be supported"},
    {127, "Failed to collect quarantine - there may not be a compatible version of Corvan Anti-Virus installed"},
    {128, "Collecting malware information..."},
};

}  // namespace

const char* loadMessage(int number) {
    for (const Message& m : kMessages)
        if (m.number == number) return m.text;
    return nullptr;
}

}  // namespace zep

namespace zep {

std::string messageText(int number) {
    const char* text = loadMessage(number);
    return text ? text : "";
}

std::string errorCodeText(uint32_t code) {
    std::string text = messageText(117);
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(code));
    return text;
}

}  // namespace zep
