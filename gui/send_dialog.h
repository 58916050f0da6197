#pragma once
// The submission dialog: contact details, the mail with the logs archive attached, the support
// page for archives too large to mail, the archive's folder in the file manager, and the run's
// report page in the browser.
#include <string>

#include "gui/framework/controls.h"
#include "gui/resource.h"

class Cdiagcore;

class CSendDialog : public gui::Dialog {
public:
    CSendDialog(std::string archivePath, std::string recipient, std::string reportPath, std::string redactionKey = {});

private:
    bool onInitDialog() override;
    gui::Table<gui::CommandEntry> commands() const override;
    gui::Table<gui::MessageEntry> messages() const override;

    void OnSend();
    void OnLocateArchive();
    void OnOpenReport();
    void OnExit();
    bool OnShowWindow(gui::Message& message);

    static const gui::CommandEntry kCommands[];
    static const gui::MessageEntry kMessages[];

    std::string archivePath_;
    std::string recipient_;
    std::string reportPath_;
    std::string redactionKey_;
    gui::Edit referenceNumber{IDC_REFERENCE};
    gui::Edit companyName{IDC_COMPANY};
    gui::Edit contactName{IDC_CONTACT};
    gui::Edit telephoneNumber{IDC_TELEPHONE};
    gui::Edit information{IDC_INFORMATION};
};

// What the submission dialog needs from a finished run.
struct Submission {
    std::string archivePath;
    std::string recipient;
    std::string reportPath;  // empty when the run wrote no report page
    std::string redactionKey;  // the key of a redacted run, beside the archive; empty for none
};

// After "Archive logs and send to Corvan": the archive's path and the recipient, with the
// selected samples archived (the result log and the configuration already are).
Submission prepareSubmission(Cdiagcore& engine);

// Warns when there is no recipient, then shows the submission dialog until it closes.
void showSubmission(const Submission& submission);
