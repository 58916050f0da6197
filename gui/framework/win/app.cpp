// The program's entry point: common controls, then the program object's InitInstance.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "gui/framework/app.h"

namespace gui {
namespace {

App* theInstance = nullptr;

}  // namespace

App::App(std::string caption) : caption_(std::move(caption)) { theInstance = this; }

App::~App() { theInstance = nullptr; }

App& App::instance() { return *theInstance; }

}  // namespace gui

int main() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    if (!gui::theInstance) return EXIT_FAILURE;
    gui::App::instance().InitInstance();
    return gui::App::instance().exitCode();
}
