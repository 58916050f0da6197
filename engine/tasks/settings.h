#pragma once
// Values of the task rows that are the engine's own choice rather than fixed command text.
#include <cstdint>
#include <string>

namespace zep {

struct TaskSettings {
    // The "nslookup" task looks up the public web server and one further server; the second
    // output file is named after that server's short name.
    std::string publicWebHost = "www.corvan.example";
    std::string furtherHost = "update.corvan.example";
    std::string furtherHostShortName = "Update";

    // How long a command may take: element mode reads for at most elementModeLimitMs; file
    // mode, whose commands can run for minutes, gets fileModeLimitMs.
    uint32_t elementModeLimitMs = 120000;
    uint32_t fileModeLimitMs = 30 * 60 * 1000;

    // The text that one element-mode output may keep for the log (its lines with a separator
    // each); beyond this the first lines are kept, the element is marked as cut and the command
    // is ended.
    uint64_t elementModeMemoryLimit = uint64_t{32} << 20;
};

// The settings in use (tests may change them for the length of a test).
TaskSettings& taskSettings();

}  // namespace zep
