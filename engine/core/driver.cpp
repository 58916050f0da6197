// Cdiagcore::collectInfo: preparation of a run, then the selected sections, then its end.
#include <algorithm>
#include <cstring>

#include "engine/core/driver.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "platform/platform.h"

using namespace zep;

namespace {

constexpr size_t kMessageLength = 511;

void copyMessage(const std::string& text, char* buffer) {
    const size_t n = std::min(text.size(), kMessageLength);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

bool Cdiagcore::collectInfo(uint32_t flags, const char* logDirectory, char* message) {
    if (!message) return false;
    std::string text;
    bool done = false;
    try {
        done = CollectionRun(*this, logDirectory).run(flags, text);
    } catch (const TempFolderError& error) {
        text = "Could not find the temporary folder.\n" + failedWithError(error.code);
    }
    copyMessage(text, message);
    return done;
}

bool CollectionRun::run(uint32_t flags, std::string& message) {
    if (!prepare(flags, message)) return false;
    TiXmlElement* root = e_.getRootElement(config_.get());
    if ((flags & kFlagSysinfo) && !runTaskSection("sysinfo", 101, e_.getSysinfoRoot(root))) return true;
    if ((flags & kFlagCorvan) && !runCorvanSection(e_.getCorvanProdInfoRoot(root))) return true;
    if ((flags & kFlagMalware) && !runTaskSection("malware", 128, e_.getMalwareRoot(root))) return true;
    finish();
    return true;
}

bool CollectionRun::prepare(uint32_t flags, std::string& message) {
    applyRegistryEnvironment();
    if (sys().isWow64()) sys().disableFsRedirection();

    if (logDirectory_) {
        e_.logFile = std::string(logDirectory_) + "\\";
        directory_ = e_.logFile;
    } else {
        e_.logFile = getTempFolder();
        directory_ = e_.logFile + "zep\\";
    }
    message = prepareLogDirectory(e_.logFile, directory_);
    if (!message.empty()) return false;
    e_.logFile += "zeplog.xml";

    const std::optional<std::string> archiveName =
        expandEnvironment(logsArchiveNamePattern(sys().utcNow()).c_str());
    if (!archiveName) {
        message = messageText(113) + "\n";
        return false;
    }
    e_.logsArchiveFile = e_.getArchiveName(logDirectory_, *archiveName);
    if (!e_.logsArchive.open(e_.logsArchiveFile)) {
        const uint32_t error = sys().lastError();
        message = messageText(113) + e_.logsArchiveFile + "\n" + failedWithError(error);
        return false;
    }

    e_.createDefaultLogFile(flags & kFlagSysinfo ? "sysinfo" : "", flags & kFlagCorvan ? "corvan" : "",
                            flags & kFlagScan ? "scan" : "", flags & kFlagMalware ? "malware" : "");
    e_.archivedFiles.push_back(e_.configFile);
    e_.archivedFiles.push_back(e_.logFile);
    if (e_.filesChanged) e_.filesChanged(e_.filesChangedContext);

    config_.reset(e_.getDocPtr(message));
    if (!config_) return false;
    message.clear();
    if (!e_.getRootElement(config_.get())) {
        message = messageText(112);
        return false;
    }
    e_.maxFileSize = e_.getMaxFileSize();
    return true;
}

bool CollectionRun::runTaskSection(const char* name, int statusText, TiXmlElement* section) {
    showStatus(statusText);
    if (!section) return true;
    openSectionLog(name, section);
    for (TiXmlNode* node = section->FirstChild(); node; node = node->NextSibling()) {
        if (stopRequested()) return false;
        TiXmlElement* task = node->ToElement();
        if (!task) continue;
        if (const char* log = task->Attribute("log"); log && !taskLogOpen_) openTaskLog(name, log);
        route(name, runTask(task));
        if (task->Attribute("endlog") && taskLogOpen_) closeTaskLog();
        countEntry();
    }
    if (taskLogOpen_) closeTaskLog();
    closeSectionLog();
    return true;
}

bool CollectionRun::runCorvanSection(TiXmlElement* section) {
    showStatus(102);
    if (!section) return true;
    openSectionLog("corvan", section);
    for (TiXmlNode* node = section->FirstChild(); node; node = node->NextSibling()) {
        if (stopRequested()) return false;
        TiXmlElement* entry = node->ToElement();
        if (!entry) continue;
        if (std::strcmp(entry->Value(), "Product") == 0) {
            runProduct(entry);
        } else {
            // Unrecognised entries go to the main log only, whatever extra logs are open.
            auto* copy = entry->Clone()->ToElement();
            setErrorMessage(copy, 111);
            e_.appendToLogFile("corvan", copy, true, false, false);
        }
        countEntry();
    }
    closeSectionLog();
    return true;
}

// The tasks of one product run without a stop check or progress between them.
void CollectionRun::runProduct(TiXmlElement* product) {
    auto* result = new TiXmlElement("Product");
    const char* productName = product->Attribute("name");
    result->SetAttribute("Name", productName ? productName : "");
    if (const char* log = product->Attribute("productlog")) openTaskLog("corvan", log);
    for (TiXmlElement* task = product->FirstChildElement(); task; task = task->NextSiblingElement())
        result->LinkEndChild(runTask(task));
    route("corvan", result);
    if (taskLogOpen_) closeTaskLog();
}

// A temporary folder that fails in the middle of a run fails only the task that needed it:
// the results collected so far are kept and the run goes on.
TiXmlElement* CollectionRun::runTask(TiXmlElement* task) {
    try {
        return e_.processTask(task, logDirectory_);
    } catch (const TempFolderError& error) {
        auto* copy = task->Clone()->ToElement();
        copy->SetAttribute("Error", "Could not find the temporary folder. " + failedWithError(error.code));
        return copy;
    }
}

void CollectionRun::showStatus(int statusText) {
    const char* text = loadMessage(statusText);
    if (!text) return;
    e_.progress.statusText = text;
    if (e_.progressChanged) e_.progressChanged(e_.progressContext);
}

void CollectionRun::countEntry() {
    ++e_.progress.tasksDone;
    if (e_.progressChanged) e_.progressChanged(e_.progressContext);
}

bool CollectionRun::stopRequested() {
    if (!e_.progress.stopRequested) return false;
    stop();
    return true;
}

// The logs are saved as they are; extra logs stay on disk and are neither archived nor deleted.
void CollectionRun::stop() {
    e_.logDoc.SaveFile(fs().hostPath(e_.logFile).c_str());
    if (sectionLogOpen_) e_.sectionLogDoc.SaveFile(fs().hostPath(e_.sectionLogFile).c_str());
    if (taskLogOpen_) e_.productLogDoc.SaveFile(fs().hostPath(e_.productLogFile).c_str());
}

void CollectionRun::finish() {
    for (const std::string& file : e_.tempFiles) fs().deleteFile(file);
    e_.logDoc.SaveFile(fs().hostPath(e_.logFile).c_str());
}

std::string CollectionRun::extraLogPath(const char* value) const {
    const std::optional<std::string> expanded = expandEnvironment(value);
    return directory_ + (expanded ? *expanded : std::string(value));
}

void CollectionRun::openSectionLog(const char* name, TiXmlElement* section) {
    const char* value = section->Attribute("sectionlog");
    if (!value) return;
    e_.sectionLogFile = extraLogPath(value);
    e_.createExtraLogFile(name, e_.sectionLogDoc, &e_.sectionLogRoot, e_.sectionLogFile);
    e_.tempFiles.push_back(e_.sectionLogFile);
    e_.archivedFiles.push_back(e_.sectionLogFile);
    sectionLogOpen_ = true;
}

void CollectionRun::openTaskLog(const char* name, const char* value) {
    e_.productLogFile = extraLogPath(value);
    e_.createExtraLogFile(name, e_.productLogDoc, &e_.productLogRoot, e_.productLogFile);
    e_.tempFiles.push_back(e_.productLogFile);
    e_.archivedFiles.push_back(e_.productLogFile);
    taskLogOpen_ = true;
}

void CollectionRun::closeTaskLog() {
    closeExtraLog(e_.productLogDoc, e_.productLogRoot, e_.productLogFile);
    taskLogOpen_ = false;
}

void CollectionRun::closeSectionLog() {
    if (!sectionLogOpen_) return;
    closeExtraLog(e_.sectionLogDoc, e_.sectionLogRoot, e_.sectionLogFile);
    sectionLogOpen_ = false;
}

// Saved, archived whole, then emptied; the root went with the document's content.
void CollectionRun::closeExtraLog(TiXmlDocument& document, TiXmlElement*& root, const std::string& path) {
    document.SaveFile(fs().hostPath(path).c_str());
    e_.logsArchive.addFile(path, 0);
    document.Clear();
    root = nullptr;
}

// Main log only while no extra log is open; otherwise every open extra log and not the main log.
void CollectionRun::route(const char* sectionName, TiXmlElement* result) {
    e_.appendToLogFile(sectionName, result, !sectionLogOpen_ && !taskLogOpen_, sectionLogOpen_, taskLogOpen_);
}
