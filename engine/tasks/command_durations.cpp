#include "engine/tasks/command_durations.h"

#include <cctype>
#include <string>

#include "engine/tasks/command_task.h"

namespace zep {

namespace {

// The first row whose text the program and command line hold (without case) gives the
// duration, so that a specific form comes before its program's general row.
struct KnownDuration {
    const char* text;
    uint32_t tenths;
};
constexpr KnownDuration kKnownDurations[] = {
    {"msinfo32", 400},        // a full system report
    {"wmic product", 200},    // Win32_Product checks every installed package
    {"nslookup", 100},        // a name server that does not answer: retries until the time-out
    {"gpresult", 60},         // resultant set of policy, with domain look-ups
    {"wevtutil qe", 50},      // half a year of an event log as text
    {"systeminfo", 40},       // includes the hotfix list
    {"driverquery", 30},      // every driver with its details
    {"schtasks", 20},         // every scheduled task
    {"wmic", 15},             // WMI start and one query
    {"net localgroup", 10},   // the group's members, looked up in the domain
};

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

uint32_t typicalDuration(const PreparedCommand& command) {
    const std::string text = lowerCase(command.application.value_or("") + " " + command.commandLine);
    for (const KnownDuration& known : kKnownDurations)
        if (text.find(known.text) != std::string::npos) return known.tenths;
    return 0;
}

}  // namespace zep
