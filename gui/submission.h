#pragma once
// What the submission dialog composes, apart from any window: the check of the contact fields,
// the mail's subject and body, the size rule and the texts of its answers.
#include <cstdint>
#include <string>

#include "gui/framework/mail.h"

namespace zepgui {

// Archives above this many bytes are not mailed: they go to the support query page instead.
constexpr int64_t kMailSizeLimit = 20971520;

struct ContactDetails {
    std::string referenceNumber;
    std::string companyName;
    std::string contactName;
    std::string telephoneNumber;
};

// One validation line for each empty field, in field order; empty when all are filled.
std::string validationErrors(const ContactDetails& details);

// The message for the recipient with the logs archive attached.
gui::MailMessage composeMail(const ContactDetails& details, const std::string& recipient,
                             const std::string& archivePath);

// A byte count with the largest unit that keeps it at or above 1 ("1536" gives "1 Kb").
std::string formatSize(int64_t bytes);

// Simple MAPI's answer when the user cancelled the mail in the mail program: no failure.
constexpr uint32_t kMapiUserAbort = 1;

// The text shown when the mail hand-over failed, naming the failure and its code; empty when
// there is nothing to show (handed over, or cancelled by the user).
std::string mailFailureText(const gui::MailResult& result);

// The text shown instead of a mail when the logs archive is not at its path.
std::string missingArchiveText(const std::string& archivePath);

// The command line that opens the file manager on the engine's default output folder.
std::string explorerCommandLine(const std::string& tempFolder);

// The support site's page for uploading an archive that is too large to mail.
std::string supportQueryPage();

}  // namespace zepgui
