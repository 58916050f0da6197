#include "gui/submission.h"

#include "gui/messages.h"

#ifndef ZEPGUI_SUPPORT_HOST
#error "ZEPGUI_SUPPORT_HOST names the host of the support site (a build setting)"
#endif

namespace zepgui {

std::string validationErrors(const ContactDetails& details) {
    const struct {
        const std::string& field;
        int message;
    } checks[] = {
        {details.referenceNumber, 109},
        {details.companyName, 110},
        {details.contactName, 111},
        {details.telephoneNumber, 112},
    };
    std::string errors;
    for (const auto& check : checks)
        if (check.field.empty()) errors += messageText(check.message);
    return errors;
}

gui::MailMessage composeMail(const ContactDetails& details, const std::string& recipient,
                             const std::string& archivePath) {
    gui::MailMessage mail;
    mail.recipient = recipient;
    mail.subject = "[#" + details.referenceNumber + "]";
    mail.body = "Company Name: " + details.companyName + "\n" + "Contact Name: " + details.contactName + "\n" +
                "Contact Telephone: " + details.telephoneNumber + "\n";
    mail.attachmentPath = archivePath;
    return mail;
}

std::string formatSize(int64_t bytes) {
    static const char* const kUnits[] = {" b", " Kb", " Mb", " Gb", " Tb"};
    constexpr size_t kLast = sizeof kUnits / sizeof kUnits[0] - 1;
    size_t unit = 0;
    while (bytes >= 1024 && unit < kLast) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + kUnits[unit];
}

std::string mailFailureText(const gui::MailResult& result, const std::string& systemText) {
    std::string cause;
    switch (result.failure) {
        case gui::MailFailure::None: return {};
        case gui::MailFailure::LibraryNotLoaded: cause = messageText(119); break;
        case gui::MailFailure::NoSendFunction: cause = messageText(120); break;
        case gui::MailFailure::NoMemory: cause = messageText(121); break;
        case gui::MailFailure::Refused: cause = systemText; break;
    }
    // The code is printed as the system's signed decimal form of the 32-bit value.
    return formatMessage(116, {std::to_string(static_cast<int32_t>(result.code)), cause});
}

std::string explorerCommandLine(const std::string& tempFolder) {
    const bool endsWithSlash = !tempFolder.empty() && tempFolder.back() == '\\';
    return "explorer.exe \"" + tempFolder + (endsWithSlash ? "" : "\\") + "zep\"";
}

std::string supportQueryPage() { return std::string("https://") + ZEPGUI_SUPPORT_HOST + "/support/query/"; }

}  // namespace zepgui
