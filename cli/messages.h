#pragma once
// The console program's message catalogue, addressed by name; the numbers are the texts' own.
#include <string>

namespace zepcli {

enum class MessageId : int {
    UnrecognisedArgument = 101,  // "%1": the argument
    Help = 102,
    InformationToBeCollected = 104,
    SystemInformation = 105,
    CorvanProducts = 106,
    NotAdministrator = 109,
    ArchiveLocation = 110,  // "%1": the archive's path
    Finished = 112,
    ConfigAndLogNotArchived = 113,
    ConfigVersion = 116,   // "%1": the configuration's version
    ProgramVersion = 117,  // "%1": the program's version
    BlankLines = 118,
    MalwareInformation = 119,
    Stopped = 120,
    NoArchive = 121,  // "%1": the path where the archive was to be
    ArchiveLost = 122,  // "%1": the archive's path
    RedactionKey = 123,  // "%1": the key file's path
    RedactedRun = 124,
    NotRedactedRun = 125,
    RedactionLeavesOut = 126,
    RedactionKeepsBinary = 127,
};

// The stored text with one insert placed by the message-formatting rules (zep::formatInserts):
// "%1" becomes insert, "%%" becomes "%". Empty for a number the catalogue does not hold.
std::string formatMessage(MessageId id, const char* insert = nullptr);

}  // namespace zepcli
