/*
 * The engine's catalogue is a fixed table of id and text pairs that messageText searches in order.
 * formatMessage hands the text found to formatInserts, so an id without an entry formats as an
 * empty string whatever inserts are passed.
 */
#include "engine/core/messages.h"

#include "engine/core/message_format.h"

namespace zep {
namespace {

struct Message {
    MessageId id;
    const char* text;
};

// Lookup compares each id, so the order of entries does not matter, but if an id were listed twice
// the first entry would win. "%temp%" in InvalidPathAttribute is copied as written because "%t"
// starts no form. FailedWithError takes its two inserts in order, and ErrorCode takes insert 1 by
// number.
const Message kMessages[] = {
    {MessageId::CollectingSystemInformation, "Collecting system information ..."},
    {MessageId::CollectingCorvanLogs, "Collecting logs from Corvan products ..."},
    {MessageId::CollectingSamples, "Collecting suspicious samples..."},
    {MessageId::InvalidPathAttribute, "Invalid path attribute. Use paths like %temp%\\folder\\*"},
    {MessageId::InvalidPath, "Invalid path."},
    {MessageId::ProgramName, "Zepscope"},
    {MessageId::InvalidConfigFormat, "Invalid config file format"},
    {MessageId::PathAttributeMissing, "Path attribute is missing."},
    {MessageId::InvalidRegistryKeyOrVariable, "Invalid registry key or environment variable."},
    {MessageId::RegistryKeyAttributeMissing, "Registry key attribute missing."},
    {MessageId::UnrecognisedNode, "Unrecognised XML node."},
    {MessageId::MissingRootNode, "The configuration file has a missing root node."},
    {MessageId::ArchiveNotCreated, "Failed to create archive file."},
    {MessageId::FailedWithError, "Failed with error %d: %s."},
    {MessageId::Scanning, "Scanning "},
    {MessageId::NotOnWindows9x, "This is not supported on Windows 95, 98 or ME."},
    {MessageId::ErrorCode, " (error code: %1)"},
    {MessageId::NoComputerName, "Could not fetch computer name. "},
    {MessageId::NoUserName, "Could not fetch user name. "},
    {MessageId::NotAvailableOnPlatform, "This functionality is not currently available on this platform."},
    {MessageId::TimedOut, "Timed out while gathering this information."},
    {MessageId::SourceAttributeMissing, "Source attribute missing."},
    {MessageId::EventLogNotCopied, "Failed to get copy of event log."},
    {MessageId::NotSavedToArchive, "Failed to save file to archive."},
    {MessageId::QuarantineModuleNotLoaded,
     "Failed to load quarantine module - this operating system may not be supported"},
    {MessageId::QuarantineFunctionsNotLoaded,
     "Failed to load quarantine functions - this operating system may not be supported"},
    {MessageId::QuarantineNotCollected,
     "Failed to collect quarantine - there may not be a compatible version of Corvan Anti-Virus installed"},
    {MessageId::CollectingMalwareInformation, "Collecting malware information..."},
};

}  // namespace

const char* messageText(MessageId id) {
    for (const Message& m : kMessages)
        if (m.id == id) return m.text;
    // An id missing from the table gives an empty string rather than null, keeping the never-null
    // rule so that formatInserts always has a terminated text to walk.
    return "";
}

std::string formatMessage(MessageId id, const std::vector<std::string>& inserts) {
    return formatInserts(messageText(id), inserts);
}

}  // namespace zep
