/*
 * Builds what the submission dialog shows or sends, without any window. This covers the contact
 * check, the mail's fields, a readable size, the text for a failed mail hand-over, the file
 * manager's command line and the support page address. A failed hand-over maps the framework's
 * failure kind to a cause text, looking Simple MAPI's own codes up in a local table. The support
 * host comes from a build setting, and without it the file does not compile.
 */
#include "gui/submission.h"

#include "gui/messages.h"

#ifndef ZEPGUI_SUPPORT_HOST
#error "ZEPGUI_SUPPORT_HOST names the host of the support site (a build setting)"
#endif

namespace zepgui {

// The checks hold references into details, valid for this call only. Only emptiness is tested, so
// a field of spaces passes.
std::string validationErrors(const ContactDetails& details) {
    const struct {
        const std::string& field;
        MessageId message;
    } checks[] = {
        {details.referenceNumber, MessageId::InvalidReferenceNumber},
        {details.companyName, MessageId::InvalidCompanyName},
        {details.contactName, MessageId::InvalidContactName},
        {details.telephoneNumber, MessageId::InvalidTelephoneNumber},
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
    // A reference "12345" gives the subject "[#12345]".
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
    // Integer division truncates, so 1536 gives "1 Kb" and 2047 also gives "1 Kb". 20971521 is
    // divided twice, to 20480 and then 20, giving "20 Mb". Counts past the last unit stay in Tb,
    // and a negative count stays in bytes.
    while (bytes >= 1024 && unit < kLast) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + kUnits[unit];
}

namespace {

// Simple MAPI's result codes and what each says went wrong. Its codes are its own: the system's
// error texts of the same numbers say something else.
struct MapiFailure {
    uint32_t code;
    const char* text;
};

// A code the table lacks, such as 7, gets "unknown failure". Code 1 is handled by mailFailureCause
// before this lookup.
constexpr MapiFailure kMapiFailures[] = {
    {2, "general failure"},
    {3, "login failure"},
    {4, "disk full"},
    {5, "insufficient memory"},
    {6, "access denied"},
    {8, "too many sessions"},
    {9, "too many attachments"},
    {10, "too many recipients"},
    {11, "attachment not found"},
    {12, "attachment could not be opened"},
    {13, "attachment could not be written"},
    {14, "unknown recipient"},
    {15, "bad recipient type"},
    {16, "no messages"},
    {17, "invalid message"},
    {18, "text too large"},
    {19, "invalid session"},
    {20, "type not supported"},
    {21, "ambiguous recipient"},
    {22, "message in use"},
    {23, "network failure"},
    {24, "invalid edit fields"},
    {25, "invalid recipients"},
    {26, "not supported"},
    {27, "Unicode not supported"},
    {28, "attachment too large"},
};

std::string mapiFailureCause(uint32_t code) {
    for (const MapiFailure& failure : kMapiFailures)
        if (failure.code == code) return formatMessage(MessageId::SimpleMapiFailure, {failure.text});
    return formatMessage(MessageId::SimpleMapiFailure, {"unknown failure"});
}

}  // namespace

std::string mailFailureText(const gui::MailResult& result) {
    std::string cause;
    switch (result.failure) {
        case gui::MailFailure::None: return {};
        case gui::MailFailure::LibraryNotLoaded: cause = messageText(MessageId::MapiNotLoaded); break;
        case gui::MailFailure::NoSendFunction: cause = messageText(MessageId::MapiSendMailNotLoaded); break;
        case gui::MailFailure::NoMemory: cause = messageText(MessageId::NoMemoryForFiles); break;
        case gui::MailFailure::Refused:
            // A mail the user cancelled is not a failure, so the caller shows nothing.
            if (result.code == kMapiUserAbort) return {};
            cause = mapiFailureCause(result.code);
            break;
    }
    // The code is printed as the system's signed decimal form of the 32-bit value.
    return formatMessage(MessageId::SubmissionFailed, {std::to_string(static_cast<int32_t>(result.code)), cause});
}

std::string missingArchiveText(const std::string& archivePath) { return formatMessage(MessageId::ArchiveMissing, {archivePath}); }

std::string explorerCommandLine(const std::string& tempFolder) {
    // "C:\Temp\" gives explorer.exe "C:\Temp\zep", and "C:\Temp" gets the backslash added. The
    // quotes keep a path with spaces as one argument.
    const bool endsWithSlash = !tempFolder.empty() && tempFolder.back() == '\\';
    return "explorer.exe \"" + tempFolder + (endsWithSlash ? "" : "\\") + "zep\"";
}

// ZEPGUI_SUPPORT_HOST must expand to a string that can be appended, such as a literal.
std::string supportQueryPage() { return std::string("https://") + ZEPGUI_SUPPORT_HOST + "/support/query/"; }

}  // namespace zepgui
