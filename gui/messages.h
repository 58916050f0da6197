#pragma once
// The dialog program's message catalogue, addressed by name; the numbers are the texts' own.
#include <initializer_list>
#include <string>

namespace zepgui {

enum class MessageId : int {
    AboutMenuEntry = 101,
    LogFileCount = 103,
    ResultsSummaryTitle = 107,
    LogsArchivedColumn = 108,
    InvalidReferenceNumber = 109,
    InvalidCompanyName = 110,
    InvalidContactName = 111,
    InvalidTelephoneNumber = 112,
    ProgramTitle = 113,
    ConfigAndLogNotArchived = 115,
    SubmissionFailed = 116,  // "%1": the error code, "%2": its cause
    NotAdministrator = 117,
    NoRecipient = 118,
    MapiNotLoaded = 119,
    MapiSendMailNotLoaded = 120,
    NoMemoryForFiles = 121,
    ThreadNotCreated = 122,
    ErrorCode = 123,  // "%1": the error code
    ConfigVersion = 125,
    ProgramVersion = 126,
    Completed = 127,
    StoppedSummary = 128,
    SendInstructions = 129,
    ExplorerNotOpened = 130,
    ArchiveTooLarge = 132,  // "%1": the archive's size
    Introduction = 133,
    Stopping = 134,
    StoppedStatus = 135,
    NothingToCollect = 136,  // "%1": the configuration file
    NoTasks = 137,  // "%1": the configuration file
    ArchiveMissing = 138,  // "%1": the expected path
    SimpleMapiFailure = 139,  // "%1": the failure
    ReportNotOpened = 140,  // "%1": the report page's path
    ArchiveLost = 141,  // "%1": the archive's path
    RedactionKey = 142,  // "%1": the key file's path
};

// The stored text; empty for a number the catalogue does not hold.
std::string messageText(MessageId id);

// The text with its inserts placed by the message-formatting rules (zep::formatInserts): "%1" or
// "%1!d!" / "%1!s!" becomes the first insert (numbers are passed already in decimal), "%2" the
// second and so on, "%%" becomes "%". An insert is not formatted again.
std::string formatMessage(MessageId id, std::initializer_list<std::string> inserts);

}  // namespace zepgui
