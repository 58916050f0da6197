#include "cli/messages.h"

namespace zepcli {
namespace {

struct Message {
    int number;
    const char* text;
};

constexpr Message kMessages[] = {
    {101, "%1 is an unrecognised argument.\n\n"},
    {102,
     "-help          Print this help message\n"
     "-sysinfo       Collect system information\n"
     "-corvan        Collect logs from Corvan products\n"
     "-config=\"X\"    Use configuration file X (zepconfig.xml)\n"
     "-logdir=\"X\"    Put log file in X (default %%TEMP%%)\n"},
    {104, "Information to be collected:\n"},
    {105, "- System information\n"},
    {106, "- Corvan products installed\n"},
    {109,
     "ZEP is running from a non-administrator account. The tool may not be able to gather all requested "
     "information!"},
    {110, "Archived logs are located at:\n  %1\n"},
    {112, "\n\nZEP has finished collecting the requested information.\n"},
    {113, "Failed to archive zeplog and zepconfig files.\n"},
    {116, "\nZEP configuration file version: %1"},
    {117, "\nZepscope version: %1"},
    {118, "\n\n"},
    {119, "- Malware information\n"},
    {120, "\n\nZEP was stopped; the information collected until then is archived.\n"},
    {121, "\n\nZEP could not write the logs archive: no archive exists at\n  %1\n"},
};

}  // namespace

std::string formatMessage(int number, const char* insert) {
    const char* text = nullptr;
    for (const Message& m : kMessages)
        if (m.number == number) text = m.text;
    if (!text) return {};
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == '1') {
            if (insert) out += insert;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace zepcli
