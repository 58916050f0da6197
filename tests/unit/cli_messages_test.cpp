/*
 * Checks formatMessage, which turns a message id and an optional insert into console text: the
 * insert goes in verbatim, ids outside the catalogue give an empty string, and the help text comes
 * out with its percent signs already collapsed.
 */
#include "cli/messages.h"

#include <gtest/gtest.h>

using zepcli::formatMessage;
using zepcli::MessageId;

TEST(CliMessagesTest, InsertsAndPercentSignsFollowTheFormattingRules) {
    struct Case {
        MessageId id;
        const char* insert;
        std::string text;
    } cases[] = {
        {MessageId::UnrecognisedArgument, "-sys", "-sys is an unrecognised argument.\n\n"},
        {MessageId::UnrecognisedArgument, "50%%1", "50%%1 is an unrecognised argument.\n\n"},  // an insert is not formatted again
        {MessageId::ProgramVersion, "1.4.8", "\nZepscope version: 1.4.8"},
        {MessageId::ArchiveLocation, "C:\\Temp\\zep\\PC042_20121003_141502_zeplog.zip",
         "Archived logs are located at:\n  C:\\Temp\\zep\\PC042_20121003_141502_zeplog.zip\n"},
        {MessageId::BlankLines, nullptr, "\n\n"},
        {MessageId::NotAdministrator, nullptr,
         "ZEP is running from a non-administrator account. The tool may not be able to gather all requested "
         "information!"},
        // Numbers the catalogue does not hold.
        {static_cast<MessageId>(100), nullptr, ""},
        {static_cast<MessageId>(103), nullptr, ""},
    };
    // The id's number is streamed on failure, which tells apart the cases cast from 100 and 103.
    for (const Case& c : cases) EXPECT_EQ(formatMessage(c.id, c.insert), c.text) << static_cast<int>(c.id);

    // The help message takes no insert, so it is asked for by id alone.
    const std::string help = formatMessage(MessageId::Help);
    EXPECT_NE(help.find("-logdir=\"X\"    Put log file in X (default %TEMP%)\n"), std::string::npos) << help;
    // No doubled percent sign may remain, as %TEMP% above shows.
    EXPECT_EQ(help.find("%%"), std::string::npos);
    // The help never names the malware option, although the parser accepts -malware.
    EXPECT_EQ(help.find("malware"), std::string::npos);
}
