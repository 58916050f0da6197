#include "gui/app.h"

#include <memory>
#include <optional>

#include "engine/zep.h"
#include "gui/collection_dialog.h"
#include "gui/messages.h"
#include "gui/send_dialog.h"
#include "gui/welcome_dialog.h"

using zepgui::MessageId;
using zepgui::messageText;

CGuiApp theApp;

CGuiApp::CGuiApp() : App(messageText(MessageId::ProgramTitle)) {}

bool CGuiApp::InitInstance() {
    if (diaCheckAdministrator() == 0) {
        gui::messageBox(messageText(MessageId::NotAdministrator), gui::box::kIconWarning);
        return false;
    }
    std::optional<Submission> submission;
    while (!submission) {
        // Each pass reads the configuration afresh and runs with an engine of its own.
        CGuiDlg welcome;
        if (welcome.doModal() != CGuiDlg::kContinue) return false;
        auto engine = std::make_unique<Cdiagcore>(nullptr);
        engine->redact = welcome.redact();
        auto collection = std::make_unique<Ccollection>(welcome.collectionFlags(), engine.get());
        const intptr_t result = collection->doModal();
        if (result == Ccollection::kBack) continue;
        if (result != Ccollection::kArchive) {
            if (collection->runFailed()) setExitCode(1);
            return false;
        }
        submission = prepareSubmission(*engine);
    }  // the collection dialog, its engine and the welcome dialog are released here
    showSubmission(*submission);
    return false;
}
