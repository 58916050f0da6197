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
    gui::onCommand(IDC_EXIT, &CSendDialog::OnExit),
};

const gui::MessageEntry CSendDialog::kMessages[] = {
    gui::onMessage(gui::msg::kShowWindow, &CSendDialog::OnShowWindow),
};

gui::Table<gui::CommandEntry> CSendDialog::commands() const { return kCommands; }

gui::Table<gui::MessageEntry> CSendDialog::messages() const { return kMessages; }

CSendDialog::CSendDialog(std::string archivePath, std::string recipient)
    : Dialog(IDD_SEND), archivePath_(std::move(archivePath)), recipient_(std::move(recipient)) {}

bool CSendDialog::onInitDialog() {
    bindControls({&referenceNumber, &companyName, &contactName, &telephoneNumber, &information});
    return true;
}

bool CSendDialog::OnShowWindow(gui::Message&) {
    information.setText(messageText(129));
    return false;
}

void CSendDialog::OnSend() {
    ContactDetails details;
    details.referenceNumber = referenceNumber.text();
    details.companyName = companyName.text();
    details.contactName = contactName.text();
    details.telephoneNumber = telephoneNumber.text();
    const std::string errors = validationErrors(details);
    if (!errors.empty()) {
        messageBox(errors, gui::box::kOk);
        return;
    }
    const gui::MailMessage mail = composeMail(details, recipient_, archivePath_);

    const int64_t size = gui::fileSize(archivePath_);
    if (size > kMailSizeLimit) {
        const std::string text = formatMessage(132, {formatSize(size)});
        if (messageBox(text, gui::box::kIconWarning | gui::box::kOkCancel) == gui::kIdOk)
            gui::openWebPage(supportQueryPage());
        return;
    }

    const gui::MailResult result = gui::sendMail(mail);
    if (result.failure == gui::MailFailure::None) return;
    const std::string systemText =
        result.failure == gui::MailFailure::Refused ? gui::systemErrorText(result.code) : std::string();
    messageBox(mailFailureText(result, systemText), gui::box::kIconWarning);
}

void CSendDialog::OnLocateArchive() {
    std::string folder;
    if (!gui::tempFolder(folder) || !gui::startWindowsProgram("explorer.exe", explorerCommandLine(folder)))
        messageBox(messageText(130), gui::box::kIconWarning);
}

void CSendDialog::OnExit() { endDialog(0); }

Submission prepareSubmission(Cdiagcore& engine) {
    Submission submission;
    submission.archivePath = engine.getLogsArchiveLocation();
    std::string unused;
    submission.recipient = engine.getRptEmailAddr(unused);
    engine.archiveSelectedSamples();
    if (!engine.archiveZepConfigAndLog()) gui::messageBox(messageText(115), gui::box::kIconWarning);
    return submission;
}

void showSubmission(const Submission& submission) {
    if (submission.recipient.empty()) gui::messageBox(messageText(118), gui::box::kIconWarning);
    CSendDialog dialog(submission.archivePath, submission.recipient);
    dialog.doModal();
}
