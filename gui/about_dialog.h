#pragma once
// The about box: program version and configuration version.
#include <string>

#include "gui/framework/controls.h"
#include "gui/resource.h"

class CAboutDlg : public gui::Dialog {
public:
    explicit CAboutDlg(std::string configVersion);

private:
    bool onInitDialog() override;

    std::string configVersion_;
    gui::StaticText configVersionText{IDC_CONFIG_VERSION};
    gui::StaticText programVersionText{IDC_PROGRAM_VERSION};
};
