#pragma once
// The collection dialog: runs one collection on a worker thread, shows its progress and the
// files given to the logs archive, lets the user stop it and shows a summary at its end.
#include <atomic>
#include <cstdint>
#include <string>

#include "gui/framework/controls.h"
#include "gui/framework/system.h"
#include "gui/progress_relay.h"
#include "gui/resource.h"

class Cdiagcore;

class Ccollection : public gui::Dialog {
public:
    // Results of the dialog.
    static constexpr intptr_t kArchive = 0;
    static constexpr intptr_t kBack = 1;
    static constexpr intptr_t kCancelled = gui::kIdCancel;

    // collector: the engine of this run, which must outlive the dialog.
    Ccollection(uint32_t sectionFlags, Cdiagcore* collector);

    // After the dialog has ended: the run ended in failure (collectInfo refused it).
    bool runFailed() const { return runEnded && !runSucceeded; }
    // Waits for the worker thread, which uses the dialog and the engine until it ends.
    ~Ccollection() override;

    // The worker thread: runs the collection; 0 after a completed or stopped run, 1 after a
    // failed one.
    static unsigned CollectionThreadProc(void* dialog);
    // The engine's callbacks, on the worker thread: they hand the engine's state over to the
    // dialog's thread and never touch a control.
    static void OnProgressChanged(void* dialog);
    static void OnFilesChanged(void* dialog);

private:
    bool onInitDialog() override;
    gui::Table<gui::CommandEntry> commands() const override;
    gui::Table<gui::MessageEntry> messages() const override;

    void OnStop();
    void OnBack();
    void OnArchive();
    void OnOK();
    void OnCancel();
    bool OnSetCursor(gui::Message& message);
    bool OnRelayedProgress(gui::Message& message);
    bool OnRunEnded(gui::Message& message);

    // Ends the dialog with that result; while the run goes on, stops it first and ends once the
    // worker has ended.
    void closeWith(intptr_t result);
    void showRelayedProgress();
    void notify(bool needed) const;
    void showSummary();
    void showFailure();
    void disableStop();

    static const gui::CommandEntry kCommands[];
    static const gui::MessageEntry kMessages[];

    uint32_t flags;
    uint32_t threadId = 0;
    gui::ProgressBar progressBar{IDC_PROGRESS};
    gui::Button backButton{IDC_BACK};
    gui::Button stopButton{IDC_STOP};
    gui::Button archiveButton{IDC_ARCHIVE};
    gui::StaticText statusLine{IDC_STATUS};
    gui::ListView fileList{IDC_FILE_LIST};
    Cdiagcore* engine;
    // Set once the run has ended, with its summary or its failure: the cursor is the normal one.
    std::atomic<bool> finished{false};

    zepgui::ProgressRelay relay;
    gui::Thread worker;
    // Written by the worker before it posts the end of the run, read by the dialog after it.
    bool runSucceeded = false;
    std::string failureText;
    bool configAndLogArchived = false;
    uint64_t entriesArchived = 0;
    // The dialog's thread only: whether the worker still runs, and the result to close with
    // once it has ended (-1: none asked for).
    bool running = false;
    bool runEnded = false;
    intptr_t closeResult = -1;
};
