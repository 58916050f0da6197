/*
 * Stores the dialog program's texts in a constant table that pairs each MessageId with its text.
 * messageText searches the table for the id, and formatMessage passes the text it finds to the
 * engine's insert formatter, along with the caller's inserts. An id that is not in the table gives
 * an empty text.
 */
#include "gui/messages.h"

#include "engine/core/message_format.h"

namespace zepgui {
namespace {

// One entry of the catalogue; text points at a string literal, which lasts as long as the program.
struct Message {
    MessageId id;
    const char* text;
};

// The order of the entries is not the enum's and does not matter to the lookup; if an id appeared
// twice, its first entry would win. The invalid-field texts end in a newline because
// validationErrors joins them one after another, one per line. The "&" of the menu entry marks its
// access key. The "%1!d!" inserts receive numbers already turned into decimal strings.
constexpr Message kMessages[] = {
    {MessageId::AboutMenuEntry, "&About Zepscope..."},
    {MessageId::LogFileCount, "Number of log files"},
    {MessageId::ResultsSummaryTitle, "ZEP Results Summary"},
    {MessageId::LogsArchivedColumn, "Logs archived:"},
    {MessageId::InvalidReferenceNumber, "Invalid reference number\n"},
    {MessageId::InvalidCompanyName, "Invalid company name\n"},
    {MessageId::InvalidContactName, "Invalid contact name\n"},
    {MessageId::InvalidTelephoneNumber, "Invalid telephone number\n"},
    {MessageId::ProgramTitle, "Zepscope"},
    {MessageId::ConfigAndLogNotArchived, "Failed to archive zeplog and zepconfig files."},
    {MessageId::SubmissionFailed,
     "Automatic submission of logs and samples failed with error code %1!d! (%2!s!).\n"
     "Please contact Corvan Support to discuss alternative ways to submit your results."},
    {MessageId::NotAdministrator,
     "ZEP is running from a non-administrator account. The tool may not be able to gather all requested "
     "information!"},
    {MessageId::NoRecipient, "Configuration file does not specify the recipient's email address."},
    {MessageId::MapiNotLoaded, "Unable to load mapi.dll."},
    {MessageId::MapiSendMailNotLoaded, "Unable to load MAPISendMail."},
    {MessageId::NoMemoryForFiles, "Unable to allocate memory for file structures."},
    {MessageId::ThreadNotCreated, "Failed to create thread."},
    {MessageId::ErrorCode, " (error code %1)"},
    {MessageId::ConfigVersion, "\nZEP Configuration file version: "},
    {MessageId::ProgramVersion, "Zepscope, version "},
    {MessageId::Completed, "Completed."},
    {MessageId::StoppedSummary, "You have stopped the ZEP data-collection. \n\n"},
    {MessageId::SendInstructions,
     "If you have internet email software configured on this computer, fill in your details below and click "
     "'Send mail to Corvan' to create an email with the collected logs attached. Then click the Send button in "
     "your email software. Alternatively, you can submit the logs to Corvan manually: click the 'Locate "
     "archive' button to open a Windows Explorer window showing the location of the logs."},
    {MessageId::RedactionKey,
     "Computer, user and network names in the archive are replaced by stand-ins. The key, which translates them "
     "back, stays on this computer (it is not in the archive): %1!s!"},
    {MessageId::ExplorerNotOpened, "Error: unable to open Windows Explorer."},
    {MessageId::ArchiveTooLarge,
     "The Zepscope has produced a %1!s! archive. An archive of this size must be uploaded via our website.\n"
     "Click OK to open a browser on the support query webpage."},
    {MessageId::Introduction,
     "The Zepscope will now collect information about Corvan products currently installed or that have "
     "attempted installation. Included in this information will be general details on the operating system "
     "and environment."},
    // Shown while a run that the user left is being stopped, before the dialog closes.
    {MessageId::Stopping, "Stopping the collection ..."},
    // The status line once a stopped run has ended.
    {MessageId::StoppedStatus, "Stopped: the collection was not completed."},
    // The set-up of a run: the configuration loads but offers nothing to collect.
    {MessageId::NothingToCollect, "%1!s! - The configuration offers no \"sysinfo\" or \"corvan\" section to collect."},
    {MessageId::NoTasks, "%1!s! - The selected sections of the configuration hold no tasks."},
    // Send, when the logs archive is not where the run wrote it.
    {MessageId::ArchiveMissing, "The logs archive is missing. It was expected at:\n%1!s!\nNo mail has been started."},
    {MessageId::ArchiveLost,
     "The logs archive was deleted or renamed during the collection: what was archived before that is lost (the "
     "result log names each entry lost). The archive at\n%1!s!\nholds only what was collected after that."},
    // The cause in text 116 for a code that Simple MAPI returned.
    {MessageId::SimpleMapiFailure, "Simple MAPI: %1!s!"},
    // "Open report", when the run wrote no report page or the shell cannot open it.
    {MessageId::ReportNotOpened, "Error: unable to open the report page of this collection:\n%1!s!"},
};

}  // namespace

// A linear search over the whole table; the text is returned as a new string.
std::string messageText(MessageId id) {
    for (const Message& m : kMessages)
        if (m.id == id) return m.text;
    return {};
}

std::string formatMessage(MessageId id, std::initializer_list<std::string> inserts) {
    // The temporary string from messageText lives until the end of this full expression, so its
    // c_str stays valid for the whole formatting call.
    return zep::formatInserts(messageText(id).c_str(), inserts);
}

}  // namespace zepgui
