/*
 * Maps each MessageId to its catalogue text and formats it. formatMessage scans kMessages for the
 * id, wraps the optional insert in a one-element list and hands text and list to
 * zep::formatInserts. The table is the only store of texts, so an id it lacks yields an empty
 * string rather than an error.
 */
#include "cli/messages.h"

#include <vector>

#include "engine/core/message_format.h"

namespace zepcli {
namespace {

// One catalogue entry: the id and its text, where "%1" marks the one insert and "%%" a literal
// percent, as in the help text's "%%TEMP%%".
struct Message {
    MessageId id;
    const char* text;
};

// The lookup does not depend on the order of entries, so a new text needs only a line here and its
// id in messages.h; an id listed twice is found only at its first entry.
constexpr Message kMessages[] = {
    {MessageId::UnrecognisedArgument, "%1 is an unrecognised argument.\n\n"},
    {MessageId::Help,
     "-help          Print this help message\n"
     "-sysinfo       Collect system information\n"
     "-corvan        Collect logs from Corvan products\n"
     "-config=\"X\"    Use configuration file X (zepconfig.xml)\n"
     "-logdir=\"X\"    Put log file in X (default %%TEMP%%)\n"},
    {MessageId::InformationToBeCollected, "Information to be collected:\n"},
    {MessageId::SystemInformation, "- System information\n"},
    {MessageId::CorvanProducts, "- Corvan products installed\n"},
    {MessageId::NotAdministrator,
     "ZEP is running from a non-administrator account. The tool may not be able to gather all requested "
     "information!"},
    {MessageId::ArchiveLocation, "Archived logs are located at:\n  %1\n"},
    {MessageId::Finished, "\n\nZEP has finished collecting the requested information.\n"},
    {MessageId::ConfigAndLogNotArchived, "Failed to archive zeplog and zepconfig files.\n"},
    {MessageId::ConfigVersion, "\nZEP configuration file version: %1"},
    {MessageId::ProgramVersion, "\nZepscope version: %1"},
    {MessageId::BlankLines, "\n\n"},
    {MessageId::MalwareInformation, "- Malware information\n"},
    {MessageId::Stopped, "\n\nZEP was stopped; the information collected until then is archived.\n"},
    {MessageId::NoArchive, "\n\nZEP could not write the logs archive: no archive exists at\n  %1\n"},
    {MessageId::ArchiveLost,
     "\n\nThe logs archive was deleted or renamed while ZEP was running: what was archived before that is "
     "lost (the result log names each entry lost). The archive at\n  %1\nholds only what was collected "
     "after that.\n"},
    {MessageId::RedactionKey,
     "Computer, user and network names in the archive are replaced by stand-ins. The key (keep it; it is not "
     "in the archive):\n  %1\n"},
    {MessageId::RedactedRun, "Redaction: the run would replace computer, user and network names in the archive.\n"},
    {MessageId::NotRedactedRun, "Redaction: none (-redact replaces computer, user and network names in the archive).\n"},
    {MessageId::RedactionLeavesOut,
     "Left out as not redactable: event-log backups, memory dumps, program files, samples and any other file "
     "that is no text (-redact=keep-binary keeps them, not redacted).\n"},
    {MessageId::RedactionKeepsBinary,
     "Kept but not redacted: event-log backups, memory dumps, program files, samples and any other file that is "
     "no text.\n"},
};

}  // namespace

std::string formatMessage(MessageId id, const char* insert) {
    for (const Message& m : kMessages) {
        if (m.id != id) continue;
        std::vector<std::string> inserts;
        // A null insert leaves the list empty: texts without "%1" need nothing, and "%%" in the
        // help text is still reduced to "%".
        if (insert) inserts.emplace_back(insert);
        return zep::formatInserts(m.text, inserts);
    }
    // Reached only for an id that kMessages does not hold; the caller gets an empty string.
    return {};
}

}  // namespace zepcli
