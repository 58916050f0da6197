#include "gui/collection_dialog.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "engine/zep.h"
#include "gui/archive_entries.h"
#include "gui/messages.h"
#include "gui/resource.h"
#include "gui/setup_failure.h"

using zepgui::formatMessage;
using zepgui::MessageId;
using zepgui::messageText;

namespace {

// Posted to the dialog by the worker thread.
constexpr unsigned kProgressRelayed = gui::msg::kProgram + 1;
constexpr unsigned kRunEnded = gui::msg::kProgram + 2;

constexpr size_t kMessageBufferSize = 512;
constexpr size_t kSummaryLineSize = 260;

// The entries the logs archive holds; 0 when there is none or it cannot be read.
uint64_t archiveEntries(const std::string& archivePath) {
    std::string tail;
    uint64_t size = 0;
    if (!gui::readFileTail(archivePath, zepgui::kZipTailSize, tail, size)) return 0;
    return zepgui::zipEntryCount(tail, size).value_or(0);
}

}  // namespace

const gui::CommandEntry Ccollection::kCommands[] = {
    gui::onCommand(IDC_STOP, &Ccollection::OnStop),
    gui::onCommand(IDC_BACK, &Ccollection::OnBack),
    gui::onCommand(IDC_ARCHIVE, &Ccollection::OnArchive),
    gui::onCommand(gui::kIdOk, &Ccollection::OnOK),
    gui::onCommand(gui::kIdCancel, &Ccollection::OnCancel),
};

const gui::MessageEntry Ccollection::kMessages[] = {
    gui::onMessage(gui::msg::kSetCursor, &Ccollection::OnSetCursor),
    gui::onMessage(kProgressRelayed, &Ccollection::OnRelayedProgress),
    gui::onMessage(kRunEnded, &Ccollection::OnRunEnded),
};

gui::Table<gui::CommandEntry> Ccollection::commands() const { return kCommands; }

gui::Table<gui::MessageEntry> Ccollection::messages() const { return kMessages; }

Ccollection::Ccollection(uint32_t sectionFlags, Cdiagcore* collector)
    : Dialog(IDD_COLLECTION), flags(sectionFlags), engine(collector) {}

Ccollection::~Ccollection() { worker.join(); }

bool Ccollection::onInitDialog() {
    bindControls({&progressBar, &backButton, &stopButton, &archiveButton, &statusLine, &fileList});
    std::string error;
    const int32_t total = engine->getTotalTasks(flags, error);
    if (total == 0) {
        const std::vector<std::string> check = error.empty() ? std::vector<std::string>() : engine->checkConfiguration();
        messageBox(zepgui::setupFailureText(error, MessageId::NoTasks, engine->configFile, check), gui::box::kIconError);
        gui::exitProcess(1);
    }
    progressBar.setRange(total);
    fileList.addFullWidthColumn(messageText(MessageId::LogsArchivedColumn));

    threadId = 0;
    if (!worker.start(CollectionThreadProc, this, threadId)) {
        const uint32_t code = gui::lastErrorCode();
        messageBox(messageText(MessageId::ThreadNotCreated) + formatMessage(MessageId::ErrorCode, {std::to_string(code)}),
                   gui::box::kIconError);
        gui::exitProcess(1);
    }
    running = true;
    // Space stops the run at once.
    setFocus(stopButton);
    return false;
}

unsigned Ccollection::CollectionThreadProc(void* argument) {
    auto* dialog = static_cast<Ccollection*>(argument);
    Cdiagcore& engine = *dialog->engine;
    engine.filesChanged = OnFilesChanged;
    engine.filesChangedContext = dialog;
    engine.progressChanged = OnProgressChanged;
    engine.progressContext = dialog;
    try {
        char message[kMessageBufferSize] = "";
        dialog->runSucceeded = engine.collectInfo(dialog->flags, nullptr, message);
        if (!dialog->runSucceeded) {
            dialog->failureText = message;
        } else {
            // Finished or stopped, the archive holds the run's log and configuration whatever
            // the user does next.
            dialog->configAndLogArchived = engine.archiveZepConfigAndLog();
            dialog->entriesArchived = archiveEntries(engine.getLogsArchiveLocation());
        }
    } catch (const std::exception& e) {
        dialog->runSucceeded = false;
        dialog->failureText = e.what();
    }
    // Not every file the run archived was announced through filesChanged.
    dialog->relay.publishFiles(engine.archivedFiles);
    const unsigned exitCode = dialog->runSucceeded ? 0 : 1;
    // The last use of the dialog: once the message is handled the dialog may end.
    dialog->post(kRunEnded);
    return exitCode;
}

// The engine announces only some of the files it archives through filesChanged (command outputs
// and extra logs go unannounced), so every progress step also brings the list up to date.
void Ccollection::OnProgressChanged(void* context) {
    auto* dialog = static_cast<Ccollection*>(context);
    const Cdiagcore& engine = *dialog->engine;
    const bool progressNews = dialog->relay.publishProgress(engine.progress.tasksDone, engine.progress.statusText);
    const bool fileNews = dialog->relay.publishFiles(engine.archivedFiles);
    dialog->notify(progressNews || fileNews);
}

void Ccollection::OnFilesChanged(void* context) {
    auto* dialog = static_cast<Ccollection*>(context);
    dialog->notify(dialog->relay.publishFiles(dialog->engine->archivedFiles));
}

void Ccollection::notify(bool needed) const {
    if (needed) post(kProgressRelayed);
}

bool Ccollection::OnRelayedProgress(gui::Message&) {
    showRelayedProgress();
    return true;
}

// The list view mirrors the engine's archivedFiles: its rows are the entries shown so far.
void Ccollection::showRelayedProgress() {
    const zepgui::ProgressRelay::Update update = relay.take(static_cast<size_t>(fileList.rowCount()));
    if (update.progressReported) {
        progressBar.setPosition(update.tasksDone);
        if (closeResult < 0) statusLine.setText(update.statusText);
    }
    for (const std::string& file : update.newFiles) fileList.appendRow(file);
}

bool Ccollection::OnRunEnded(gui::Message&) {
    worker.join();
    running = false;
    runEnded = true;
    showRelayedProgress();
    if (closeResult >= 0) {
        endDialog(closeResult);
        return true;
    }
    if (!runSucceeded) {
        showFailure();
        return true;
    }
    showSummary();
    return true;
}

// "< Back" and "Archive logs and send to Corvan" stay disabled: there is nothing to go back
// from or to send, and Cancel is the only way on.
void Ccollection::showFailure() {
    finished = true;
    disableStop();
    progressBar.setState(gui::ProgressBar::State::Error);
    messageBox(failureText, gui::box::kIconWarning);
}

void Ccollection::showSummary() {
    const bool stopped = engine->progress.stopRequested;
    if (stopped) {
        statusLine.setText(messageText(MessageId::StoppedStatus));
        progressBar.setState(gui::ProgressBar::State::Paused);
    } else {
        progressBar.setPosition(engine->progress.tasksDone);
        statusLine.setText(messageText(MessageId::Completed));
    }
    backButton.enable(true);
    archiveButton.enable(true);
    // The next step is sending: Enter or Space after the summary takes it.
    setFocus(archiveButton);
    stopButton.enable(false);
    finished = true;
    if (!configAndLogArchived) messageBox(messageText(MessageId::ConfigAndLogNotArchived), gui::box::kIconWarning);
    if (engine->logsArchiveLostEntries())
        messageBox(formatMessage(MessageId::ArchiveLost, {engine->getLogsArchiveLocation()}), gui::box::kIconWarning);

    std::string summary = stopped ? messageText(MessageId::StoppedSummary) : std::string();
    const std::string countLabel = messageText(MessageId::LogFileCount);
    if (!countLabel.empty()) {
        char line[kSummaryLineSize];
        std::snprintf(line, sizeof line, "%s: %llu\n", countLabel.c_str(),
                      static_cast<unsigned long long>(entriesArchived));
        summary += line;
    }
    messageBox(summary, stopped ? gui::box::kIconWarning : gui::box::kIconInformation, messageText(MessageId::ResultsSummaryTitle));
}

// A disabled button cannot keep the focus; the list takes it, so that the keyboard still
// reaches the dialog (Escape).
void Ccollection::disableStop() {
    setFocus(fileList);
    stopButton.enable(false);
}

void Ccollection::OnStop() {
    engine->progress.stopRequested = true;
    disableStop();
}

void Ccollection::OnBack() { closeWith(kBack); }

void Ccollection::OnArchive() { closeWith(kArchive); }

// Enter does not end the collection.
void Ccollection::OnOK() {}

void Ccollection::OnCancel() { closeWith(kCancelled); }

void Ccollection::closeWith(intptr_t result) {
    if (!running) {
        endDialog(result);
        return;
    }
    // The worker still uses this dialog and the engine: the run is stopped (the command in
    // progress ends at once) and the dialog ends when the worker has ended. Until then the
    // window stays responsive and says what it waits for.
    closeResult = result;
    engine->progress.stopRequested = true;
    disableStop();
    backButton.enable(false);
    archiveButton.enable(false);
    statusLine.setText(messageText(MessageId::Stopping));
}

bool Ccollection::OnSetCursor(gui::Message& message) {
    if (finished) return false;
    gui::setCursor(engine->progress.stopRequested ? gui::Cursor::Wait : gui::Cursor::AppStarting);
    message.result = 1;
    return true;
}
