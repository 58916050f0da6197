/*
 * Runs the submission dialog. Its command table routes OK and the locate, report and exit buttons
 * to their handlers, and the show-window message fills the information box. OnSend checks the
 * contact fields and composes the mail, and only then checks that the archive exists and how large
 * it is. An archive over the limit leads to the support page instead of a mail. prepareSubmission
 * collects the paths from a finished engine and archives the selected samples; showSubmission then
 * runs the dialog modally.
 */
#include "gui/send_dialog.h"

#include "engine/zep.h"
#include "gui/framework/mail.h"
#include "gui/framework/system.h"
#include "gui/messages.h"
#include "gui/resource.h"
#include "gui/submission.h"

using namespace zepgui;

const gui::CommandEntry CSendDialog::kCommands[] = {
    gui::onCommand(gui::kIdOk, &CSendDialog::OnSend),
    gui::onCommand(IDC_LOCATE, &CSendDialog::OnLocateArchive),
    gui::onCommand(IDC_REPORT, &CSendDialog::OnOpenReport),
    gui::onCommand(IDC_EXIT, &CSendDialog::OnExit),
};

const gui::MessageEntry CSendDialog::kMessages[] = {
    gui::onMessage(gui::msg::kShowWindow, &CSendDialog::OnShowWindow),
};

gui::Table<gui::CommandEntry> CSendDialog::commands() const { return kCommands; }

gui::Table<gui::MessageEntry> CSendDialog::messages() const { return kMessages; }

CSendDialog::CSendDialog(std::string archivePath, std::string recipient, std::string reportPath,
                         std::string redactionKey)
    : Dialog(IDD_SEND),
      archivePath_(std::move(archivePath)),
      recipient_(std::move(recipient)),
      reportPath_(std::move(reportPath)),
      redactionKey_(std::move(redactionKey)) {}

bool CSendDialog::onInitDialog() {
    bindControls({&referenceNumber, &companyName, &contactName, &telephoneNumber, &information});
    return true;
}

bool CSendDialog::OnShowWindow(gui::Message&) {
    std::string text = messageText(MessageId::SendInstructions);
    // The key's path comes after a blank line, and the edit control breaks lines at "\r\n".
    if (!redactionKey_.empty()) text += "\r\n\r\n" + formatMessage(MessageId::RedactionKey, {redactionKey_});
    information.setText(text);
    return false;
}

void CSendDialog::OnSend() {
    ContactDetails details;
    details.referenceNumber = referenceNumber.text();
    details.companyName = companyName.text();
    details.contactName = contactName.text();
    details.telephoneNumber = telephoneNumber.text();
    // Every empty field is reported together in one box, and the dialog stays open for
    // corrections.
    const std::string errors = validationErrors(details);
    if (!errors.empty()) {
        messageBox(errors, gui::box::kOk);
        return;
    }
    const gui::MailMessage mail = composeMail(details, recipient_, archivePath_);

    // The archive is checked at send time, not when the dialog opens.
    if (!gui::fileExists(archivePath_)) {
        messageBox(missingArchiveText(archivePath_), gui::box::kIconWarning);
        return;
    }
    const int64_t size = gui::fileSize(archivePath_);
    // The limit is exclusive: an archive of exactly kMailSizeLimit bytes is still mailed.
    if (size > kMailSizeLimit) {
        const std::string text = formatMessage(MessageId::ArchiveTooLarge, {formatSize(size)});
        // Only OK opens the support page; the dialog stays open either way.
        if (messageBox(text, gui::box::kIconWarning | gui::box::kOkCancel) == gui::kIdOk)
            gui::openWebPage(supportQueryPage());
        return;
    }

    // Nothing is shown once the mail is handed over, nor when the user cancelled it.
    const std::string failure = mailFailureText(gui::sendMail(mail));
    if (!failure.empty()) messageBox(failure, gui::box::kIconWarning);
}

void CSendDialog::OnLocateArchive() {
    std::string folder;
    if (!gui::tempFolder(folder) || !gui::startWindowsProgram("explorer.exe", explorerCommandLine(folder)))
        messageBox(messageText(MessageId::ExplorerNotOpened), gui::box::kIconWarning);
}

void CSendDialog::OnOpenReport() {
    // An empty path never reaches the shell, and the message then names an empty path.
    if (reportPath_.empty() || !gui::fileExists(reportPath_) || !gui::openDocument(reportPath_))
        messageBox(formatMessage(MessageId::ReportNotOpened, {reportPath_}), gui::box::kIconWarning);
}

void CSendDialog::OnExit() { endDialog(0); }

Submission prepareSubmission(Cdiagcore& engine) {
    Submission submission;
    submission.archivePath = engine.getLogsArchiveLocation();
    std::string unused;
    // The value written to the out-argument is discarded.
    submission.recipient = engine.getRptEmailAddr(unused);
    submission.reportPath = engine.getReportLocation();
    submission.redactionKey = engine.redactKeyFile;
    // The result log and the configuration were archived when the run ended.
    engine.archiveSelectedSamples();
    return submission;
}

void showSubmission(const Submission& submission) {
    // This is only a warning: the dialog still opens, and a mail composed then has an empty
    // recipient.
    if (submission.recipient.empty()) gui::messageBox(messageText(MessageId::NoRecipient), gui::box::kIconWarning);
    CSendDialog dialog(submission.archivePath, submission.recipient, submission.reportPath, submission.redactionKey);
    dialog.doModal();
}
