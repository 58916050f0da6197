#include "gui/messages.h"

#include <cctype>
#include <vector>

namespace zepgui {
namespace {

struct Message {
    int number;
    const char* text;
};

constexpr Message kMessages[] = {
    {101, "&About Zepscope..."},
    {103, "Number of log files"},
    {107, "ZEP Results Summary"},
    {108, "Logs archived:"},
    {109, "Invalid reference number\n"},
    {110, "Invalid company name\n"},
    {111, "Invalid contact name\n"},
    {112, "Invalid telephone number\n"},
    {113, "Zepscope"},
    {115, "Failed to archive zeplog and zepconfig files."},
    {116,
     "Automatic submission of logs and samples failed with error code %1!d! (%2!s!).\n"
     "Please contact Corvan Support to discuss alternative ways to submit your results."},
    {117,
     "ZEP is running from a non-administrator account. The tool may not be able to gather all requested "
     "information!"},
    {118, "Configuration file does not specify the recipient's email address."},
    {119, "Unable to load mapi.dll."},
    {120, "Unable to load MAPISendMail."},
    {121, "Unable to allocate memory for file structures."},
    {122, "Failed to create thread."},
    {123, " (error code %1)"},
    {125, "\nZEP Configuration file version: "},
    {126, "Zepscope, version "},
    {127, "Completed."},
    {128, "You have stopped the ZEP data-collection. \n\n"},
    {129,
     "If you have internet email software configured on this computer, fill in your details below and click "
     "'Send mail to Corvan' to create an email with the collected logs attached. Then click the Send button in "
     "your email software. Alternatively, you can submit the logs to Corvan manually: click the 'Locate "
     "archive' button to open a Windows Explorer window showing the location of the logs."},
    {130, "Error: unable to open Windows Explorer."},
    {132,
     "The Zepscope has produced a %1!s! archive. An archive of this size must be uploaded via our website.\n"
     "Click OK to open a browser on the support query webpage."},
    {133,
     "The Zepscope will now collect information about Corvan products currently installed or that have "
     "attempted installation. Included in this information will be general details on the operating system "
     "and environment."},
    // Shown while a run that the user left is being stopped, before the dialog closes.
    {134, "Stopping the collection ..."},
    // The status line once a stopped run has ended.
    {135, "Stopped: the collection was not completed."},
    // The set-up of a run: the configuration loads but offers nothing to collect.
    {136, "%1!s! - The configuration offers no \"sysinfo\" or \"corvan\" section to collect."},
    {137, "%1!s! - The selected sections of the configuration hold no tasks."},
    // Send, when the logs archive is not where the run wrote it.
    {138, "The logs archive is missing. It was expected at:\n%1!s!\nNo mail has been started."},
    // The cause in text 116 for a code that Simple MAPI returned.
    {139, "Simple MAPI: %1!s!"},
};

}  // namespace

std::string messageText(int number) {
    for (const Message& m : kMessages)
        if (m.number == number) return m.text;
    return {};
}

std::string formatMessage(int number, std::initializer_list<std::string> inserts) {
    const std::vector<std::string> args(inserts);
    const std::string text = messageText(number);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t end = i + 1;
        size_t index = 0;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            index = index * 10 + (text[end++] - '0');
        if (end == i + 1) {
            out += text[i];
            continue;
        }
        // "!d!", "!s!": the insert's printf form, which the caller has already applied.
        if (end < text.size() && text[end] == '!') {
            const size_t close = text.find('!', end + 1);
            if (close != std::string::npos) end = close + 1;
        }
        if (index >= 1 && index <= args.size()) out += args[index - 1];
        i = end - 1;
    }
    return out;
}

}  // namespace zepgui
