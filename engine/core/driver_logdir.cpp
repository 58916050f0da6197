// The log directory of a run made ready, held while the run lasts; the name of the logs archive.
#include <cstdio>

#include "engine/core/driver.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "platform/new_file.h"
#include "platform/platform.h"

namespace zep {
namespace {

const char* const kNoSpace =
    "You don't have enough space on disk. This process needs at least 200mb free space to run correctly \n";
const char* const kFolderHeld = "Another collection is running in the log folder ";
const char* const kWaitForIt = ". Wait until it has finished, or choose another log folder.\n";
const char kLockName[] = "zep.lock";
const char kLogsArchiveSuffix[] = "_zeplog.zip";
const char kSamplesArchiveSuffix[] = "_zepsamples.zip";
// Beyond this many archives of one second in one folder something else is wrong.
constexpr unsigned kMostArchivesPerName = 10000;

}  // namespace

bool prepareLogFolder(const char* given, LogFolder& folder, std::string& message) {
    if (!checkLogFolder(given, folder, message)) return false;
    if (!enoughSpaceFor(folder.directory)) {
        message = kNoSpace;
        return false;
    }
    message = makeLogFolder(folder);
    return message.empty();
}

std::optional<HeldPrivateFile> holdLogFolder(const std::string& folder, std::string& message) {
    const std::string path = folder + kLockName;
    const uint32_t flags = attr::kHidden | attr::kDeleteOnClose;
    File lock = fs().open(path, access::kWrite, share::kNone, Disposition::CreateNew, flags | attr::kOpenReparsePoint);
    // Another run holds its lock open without sharing it. Whatever else stands at the name (a
    // lock its run no longer holds, a link) is replaced, never opened to be deleted.
    bool held = !lock && sys().lastError() == err::kSharingViolation;
    if (!lock && !held && (sys().lastError() == err::kFileExists || sys().lastError() == err::kAlreadyExists)) {
        held = !fs().open(path, access::kRead, share::kNone, Disposition::OpenExisting, attr::kOpenReparsePoint) &&
               sys().lastError() == err::kSharingViolation;
        if (!held) lock = createNewFile(path, access::kWrite, share::kNone, flags);
    }
    if (held) {
        message = kFolderHeld + folder + kWaitForIt;
        return std::nullopt;
    }
    if (!lock) return HeldPrivateFile{};
    // The lock is the run's, not the customer's: the folder's listings leave it out.
    return HeldPrivateFile{std::move(lock), PrivateEntry(folder, kLockName)};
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
