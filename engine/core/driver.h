#pragma once
// The collection run behind Cdiagcore::collectInfo, in its steps.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/messages.h"
#include "engine/zep.h"
#include "platform/system.h"

namespace zep {

// A run starts only with this much free space where it writes.
constexpr uint64_t kMinimumFreeMegabytes = 200;

// Sets PROGRAMFILES, PROGRAMW6432 and COMMON_APPDATA from the registry, so that configuration
// paths can use them.
void applyRegistryEnvironment();

// Checks the free space, creates the log directory level by level and tests that it takes a
// new subdirectory. logFile: the caller's directory with a backslash, or the temporary folder;
// directory: where the run works. Returns the message for the caller, empty when ready.
std::string prepareLogDirectory(const std::string& logFile, const std::string& directory);

// "%COMPUTERNAME%_YYYYMMDD_HHMMSS_zeplog.zip" for that time, references not yet expanded.
std::string logsArchiveNamePattern(const UtcTime& now);

// Message 114 with the error code and the platform's text for it.
std::string failedWithError(uint32_t code);

}  // namespace zep

// One collection run: preparation, the sections with the routing of their results into the
// main and extra logs, and the normal end or the stop sequence.
class CollectionRun {
public:
    CollectionRun(Cdiagcore& engine, const char* logDirectory) : e_(engine), logDirectory_(logDirectory) {}

    // True when every selected section ran or the run stopped on request; message holds the
    // reason of a failure and is empty once the configuration has loaded.
    bool run(uint32_t flags, std::string& message);

private:
    bool prepare(uint32_t flags, std::string& message);
    // False when the run stopped.
    bool runTaskSection(const char* name, zep::MessageId statusText, TiXmlElement* section);
    bool runCorvanSection(TiXmlElement* section);
    void runProduct(TiXmlElement* product);
    TiXmlElement* runTask(TiXmlElement* task);

    void showStatus(zep::MessageId statusText);
    void announceTask(const TiXmlElement* task);
    void countEntry();
    bool stopRequested();
    void stop();
    void finish();

    std::string extraLogPath(const char* value) const;
    void openSectionLog(const char* name, TiXmlElement* section);
    void openTaskLog(const char* name, const char* value);
    void closeTaskLog();
    void closeSectionLog();
    void closeExtraLog(TiXmlDocument& document, TiXmlElement*& root, const std::string& path, bool keepOnFailure);
    // False when the file cannot be written; its results are then kept in the main log when
    // keepOnFailure is set.
    bool saveExtraLog(const TiXmlDocument& document, TiXmlElement* root, const std::string& path, bool keepOnFailure);
    void keepInMainLog(TiXmlElement* extraLogRoot, const std::string& reason);
    void route(const char* sectionName, TiXmlElement* result);

    Cdiagcore& e_;
    const char* logDirectory_;
    std::string directory_;
    std::unique_ptr<TiXmlDocument> config_;
    bool sectionLogOpen_ = false;
    bool taskLogOpen_ = false;
};
