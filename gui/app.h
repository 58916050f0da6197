#pragma once
// The dialog program: the administrator check, then welcome, collection and submission.
#include "gui/framework/app.h"

class CGuiApp : public gui::App {
public:
    CGuiApp();
    bool InitInstance() override;
};
