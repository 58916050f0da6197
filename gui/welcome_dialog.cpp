#include "gui/welcome_dialog.h"

#include <memory>
#include <vector>

#include "engine/zep.h"
#include "gui/about_dialog.h"
#include "gui/framework/system.h"
#include "gui/messages.h"
#include "gui/resource.h"
#include "gui/setup_failure.h"

using zepgui::MessageId;
using zepgui::messageText;

const gui::CommandEntry CGuiDlg::kCommands[] = {
    gui::onCommand(gui::kIdOk, &CGuiDlg::OnContinue),
};

const gui::MessageEntry CGuiDlg::kMessages[] = {
    gui::onMessage(gui::msg::kSysCommand, &CGuiDlg::OnSysCommand),
    gui::onMessage(gui::msg::kPaint, &CGuiDlg::OnPaint),
    gui::onMessage(gui::msg::kQueryDragIcon, &CGuiDlg::OnQueryDragIcon),
};

gui::Table<gui::CommandEntry> CGuiDlg::commands() const { return kCommands; }

gui::Table<gui::MessageEntry> CGuiDlg::messages() const { return kMessages; }

void CGuiDlg::OnContinue() {
    redact_ = redactBox.checked();
    endDialog(kContinue);
}

CGuiDlg::CGuiDlg() : Dialog(IDD_WELCOME), icon_(gui::loadIcon(IDI_PROGRAM)) {}

bool CGuiDlg::onInitDialog() {
    bindControls({&continueButton, &banner, &bannerFewColours, &welcomeText, &redactBox});
    const std::string aboutEntry = messageText(MessageId::AboutMenuEntry);
    if (!aboutEntry.empty()) appendSystemMenuEntry(IDM_ABOUT, aboutEntry);
    setIcon(icon_);
    welcomeText.setText(messageText(MessageId::Introduction));

    // This engine only reads the configuration; the collection gets an engine of its own.
    auto engine = std::make_unique<Cdiagcore>(nullptr);
    if (const char* version = engine->getConfigFileVersion()) configVersion_ = version;
    std::string explanation;
    flags_ = engine->getDefaultFlags(explanation);
    if (flags_ == 0) {
        // A file that does not parse: the check places the error at its line and column.
        const std::vector<std::string> check =
            explanation.empty() ? std::vector<std::string>() : engine->checkConfiguration();
        messageBox(zepgui::setupFailureText(explanation, MessageId::NothingToCollect, engine->configFile, check), gui::box::kIconError);
        gui::exitProcess(1);
    }

    redactBox.setChecked(engine->getDefaultRedact());

    const bool manyColours = gui::displayBitsPerPixel() > 8;
    banner.show(manyColours);
    bannerFewColours.show(!manyColours);
    // The template's size in dialog units follows the font and the display's scale; the banner
    // follows the control.
    if (manyColours)
        banner.showFitted(IDB_BANNER, true);
    else
        bannerFewColours.showFitted(IDB_BANNER_FEW_COLOURS, false);
    return true;
}

bool CGuiDlg::OnSysCommand(gui::Message& message) {
    // The system keeps the low four bits of a command for itself.
    if ((message.wParam & 0xFFF0) != IDM_ABOUT) return false;
    CAboutDlg about(configVersion_);
    about.doModal(this);
    return true;
}

bool CGuiDlg::OnPaint(gui::Message&) {
    if (!isMinimised()) return false;
    const gui::Size client = clientSize();
    const gui::Size icon = gui::iconSize();
    paintIcon(icon_, (client.width - icon.width + 1) / 2, (client.height - icon.height + 1) / 2);
    return true;
}

bool CGuiDlg::OnQueryDragIcon(gui::Message& message) {
    message.result = reinterpret_cast<intptr_t>(icon_);
    return true;
}
