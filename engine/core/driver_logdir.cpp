// The log directory of a run: free space, creation level by level and the write test; the
// name of the logs archive.
#include <cstdio>

#include "engine/core/driver.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "platform/platform.h"

namespace zep {
namespace {

const char* const kNoSpace =
    "You don't have enough space on disk. This process needs at least 200mb free space to run correctly \n";
const char* const kNoLocalDirectory = "Could not create log directory.\n";
const char* const kNoPermission = "You don't have write permissions\n";
const char* const kNoNetworkDirectory = "Could not create log directory on network location.\n";
// "persmissions": the text the system has always written, kept as it is.
const char* const kNotWritable =
    "Temp folder doesn't have write persmissions. Please specify a different location using the zepcli.exe "
    "-logdir=\"path\" command \n";

const char* const kLogDirectoryUnusable = "The log directory cannot be used: ";
const char* const kFolderHeld = "Another collection is running in the log folder ";
const char* const kWaitForIt = ". Wait until it has finished, or choose another log folder.\n";
const char kLockName[] = "zep.lock";
const char kLogsArchiveSuffix[] = "_zeplog.zip";
const char kSamplesArchiveSuffix[] = "_zepsamples.zip";
// Beyond this many archives of one second in one folder something else is wrong.
constexpr unsigned kMostArchivesPerName = 10000;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool enoughSpace(const std::string& directory) {
    const std::string volume = directory.substr(0, directory.find_first_of("\\/"));
    uint64_t freeBytes = 0;
    if (!fs().diskFreeBytes(volume, freeBytes)) return true;  // no answer: the run goes on
    return freeBytes / 1048576 >= kMinimumFreeMegabytes;
}

// Every missing level of a local path, from the top: C:\out\run1\ makes C:\out, then C:\out\run1.
std::string createLocalLevels(const std::string& directory) {
    for (size_t p = 1; p < directory.size(); ++p) {
        if (!isSeparator(directory[p])) continue;
        const std::string level = directory.substr(0, p);
        if (fs().attributes(level) != attr::kInvalid) continue;
        if (fs().createDirectory(level)) continue;
        std::string message = kNoLocalDirectory;
        if (sys().lastError() == err::kAccessDenied) message += kNoPermission;
        return message;
    }
    return {};
}

// A directory that the run creates inside the log directory and removes again. A directory of
// that name that was there before is left alone.
bool takesSubdirectory(const std::string& directory) {
    const std::string probe = directory + "test";
    if (fs().createDirectory(probe)) {
        fs().removeDirectory(probe);
        return true;
    }
    return sys().lastError() == err::kAlreadyExists;
}

}  // namespace

std::string prepareLogDirectory(const std::string& logFile, const std::string& directory) {
    if (!enoughSpace(directory)) return kNoSpace;
    const bool network = logFile.size() >= 2 && logFile[0] == '\\' && logFile[1] == '\\';
    if (network) {
        if (!fs().createDirectory(logFile) && sys().lastError() != err::kAlreadyExists) return kNoNetworkDirectory;
    } else {
        std::string message = createLocalLevels(directory);
        if (!message.empty()) return message;
    }
    if (!takesSubdirectory(directory)) return kNotWritable;
    return {};
}

std::string fileInLogDirectoryPath(const std::string& directory) {
    for (size_t p = 1; p < directory.size(); ++p) {
        if (!isSeparator(directory[p])) continue;
        const std::string level = directory.substr(0, p);
        const uint32_t attributes = fs().attributes(level);
        if (attributes != attr::kInvalid && !(attributes & attr::kDirectory)) return level;
    }
    return {};
}

bool chooseLogDirectory(const char* given, std::optional<std::string>& chosen, std::string& message) {
    chosen.reset();
    if (!given || !*given) return true;
    const std::optional<std::string> expanded = expandEnvironment(given);
    if (!expanded) {
        message = std::string(kLogDirectoryUnusable) + "it is longer than the " + std::to_string(kLongestExpansion) +
                  " characters the system expands.\n";
        return false;
    }
    if (expanded->empty()) return true;
    // The main log is the longest name the run places there before the archive's.
    const std::string tooLong = pathTooLong(*expanded + "\\zeplog.xml");
    if (!tooLong.empty()) {
        message = kLogDirectoryUnusable + tooLong + "\n";
        return false;
    }
    chosen = *expanded;
    return true;
}

std::optional<File> holdLogFolder(const std::string& folder, std::string& message) {
    File lock = fs().open(folder + kLockName, access::kWrite, share::kNone, Disposition::OpenAlways,
                          attr::kHidden | attr::kDeleteOnClose);
    if (!lock && sys().lastError() == err::kSharingViolation) {
        message = kFolderHeld + folder + kWaitForIt;
        return std::nullopt;
    }
    return lock;
}

std::string logsArchiveNamePattern(const UtcTime& now) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    return std::string("%COMPUTERNAME%_") + stamp + kLogsArchiveSuffix;
}

std::string freeArchiveName(const std::string& folder, const std::string& name) {
    const size_t suffix = sizeof kLogsArchiveSuffix - 1;
    const bool usual = name.size() > suffix && name.compare(name.size() - suffix, suffix, kLogsArchiveSuffix) == 0;
    const std::string stem = usual ? name.substr(0, name.size() - suffix) : name;
    for (unsigned counter = 1; counter <= kMostArchivesPerName; ++counter) {
        const std::string numbered = counter == 1 ? stem : stem + "_" + std::to_string(counter);
        const std::string candidate = usual ? numbered + kLogsArchiveSuffix : numbered;
        // The samples archive takes the same stem.
        if (fs().attributes(folder + candidate) == attr::kInvalid &&
            fs().attributes(folder + numbered + kSamplesArchiveSuffix) == attr::kInvalid)
            return candidate;
    }
    return {};
}

std::string failedWithError(uint32_t code) {
    return formatMessage(MessageId::FailedWithError,
                         {std::to_string(static_cast<int32_t>(code)), sys().errorMessage(code)});
}

}  // namespace zep
