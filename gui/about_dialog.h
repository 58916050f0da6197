#pragma once
// The about box: program version and configuration version.
#include <string>

#include "gui/framework/controls.h"

class CAboutDlg : public gui::Dialog {
public:
    explicit CAboutDlg(std::string configVersion);

private:
    bool onInitDialog() override;

    std::string configVersion_;
    gui::StaticText configVersionText{1015};
    gui::StaticText programVersionText{1016};
};
