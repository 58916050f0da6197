#pragma once
// The engine's message catalogue: the texts 101 to 128, addressed by name.
#include <string>
#include <vector>

namespace zep {

enum class MessageId : int {
    CollectingSystemInformation = 101,
    CollectingCorvanLogs = 102,
    CollectingSamples = 103,
    InvalidPathAttribute = 104,
    InvalidPath = 105,
    ProgramName = 106,
    InvalidConfigFormat = 107,
    PathAttributeMissing = 108,
    InvalidRegistryKeyOrVariable = 109,
    RegistryKeyAttributeMissing = 110,
    UnrecognisedNode = 111,
    MissingRootNode = 112,
    ArchiveNotCreated = 113,
    FailedWithError = 114,  // "%d": the error code, "%s": the system's text for it
    Scanning = 115,
    NotOnWindows9x = 116,
    ErrorCode = 117,  // "%1": the error code
    NoComputerName = 118,
    NoUserName = 119,
    NotAvailableOnPlatform = 120,
    TimedOut = 121,
    SourceAttributeMissing = 122,
    EventLogNotCopied = 123,
    NotSavedToArchive = 124,
    QuarantineModuleNotLoaded = 125,
    QuarantineFunctionsNotLoaded = 126,
    QuarantineNotCollected = 127,
    CollectingMalwareInformation = 128,
};

// The text as stored; never null.
const char* messageText(MessageId id);

// The text with its inserts placed (formatInserts).
std::string formatMessage(MessageId id, const std::vector<std::string>& inserts);

}  // namespace zep
