#include "gui/about_dialog.h"

#include "gui/messages.h"
#include "gui/resource.h"
#include "zep_version.h"

using zepgui::MessageId;
using zepgui::messageText;

CAboutDlg::CAboutDlg(std::string configVersion) : Dialog(IDD_ABOUT), configVersion_(std::move(configVersion)) {}

bool CAboutDlg::onInitDialog() {
    bindControls({&configVersionText, &programVersionText});
    programVersionText.setText(messageText(MessageId::ProgramVersion) + ZEP_VERSION_TEXT);
    // Text 125 begins with a line break: the version is the second line.
    configVersionText.setText(messageText(MessageId::ConfigVersion) + configVersion_);
    return true;
}
