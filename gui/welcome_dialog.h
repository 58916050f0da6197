#pragma once
// The welcome dialog: reads the configuration's version and default sections, shows the banner
// that suits the display and offers the about box in its system menu.
#include <cstdint>
#include <string>

#include "gui/framework/controls.h"
#include "gui/resource.h"

class CGuiDlg : public gui::Dialog {
public:
    // Results of the dialog.
    static constexpr intptr_t kContinue = gui::kIdOk;
    static constexpr intptr_t kExit = gui::kIdCancel;

    CGuiDlg();

    uint32_t collectionFlags() const { return flags_; }
    const std::string& configVersion() const { return configVersion_; }
    // The check box "Replace computer, user and network names before sending" as it was left.
    bool redact() const { return redact_; }

private:
    bool onInitDialog() override;
    gui::Table<gui::CommandEntry> commands() const override;
    gui::Table<gui::MessageEntry> messages() const override;

    void OnContinue();

    bool OnSysCommand(gui::Message& message);
    bool OnPaint(gui::Message& message);
    bool OnQueryDragIcon(gui::Message& message);

    static const gui::CommandEntry kCommands[];
    static const gui::MessageEntry kMessages[];

    std::string configVersion_;
    gui::Handle icon_;
    uint32_t flags_ = 0;
    bool redact_ = false;
    gui::Button continueButton{1};
    gui::CheckBox redactBox{IDC_REDACT};
    gui::Picture banner{IDC_BANNER};
    gui::Picture bannerFewColours{IDC_BANNER_FEW_COLOURS};
    gui::StaticText welcomeText{IDC_WELCOME_TEXT};
};
