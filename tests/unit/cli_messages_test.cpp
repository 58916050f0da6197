#include "cli/messages.h"

#include <gtest/gtest.h>

using zepcli::formatMessage;

TEST(CliMessagesTest, InsertsAndPercentSignsFollowTheFormattingRules) {
    struct Case {
        int number;
        const char* insert;
        std::string text;
    } cases[] = {
        {101, "-sys", "-sys is an unrecognised argument.\n\n"},
        {101, "50%%1", "50%%1 is an unrecognised argument.\n\n"},  // an insert is not formatted again
        {117, "1.4.8", "\nZepscope version: 1.4.8"},
        {110, "C:\\Temp\\zep\\PC042_20121003_141502_zeplog.zip",
         "Archived logs are located at:\n  C:\\Temp\\zep\\PC042_20121003_141502_zeplog.zip\n"},
        {118, nullptr, "\n\n"},
        {109, nullptr,
         "ZEP is running from a non-administrator account. The tool may not be able to gather all requested "
         "information!"},
        {100, nullptr, ""},
        {103, nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatMessage(c.number, c.insert), c.text) << c.number;

    const std::string help = formatMessage(102);
    EXPECT_NE(help.find("-logdir=\"X\"    Put log file in X (default %TEMP%)\n"), std::string::npos) << help;
    EXPECT_EQ(help.find("%%"), std::string::npos);
    EXPECT_EQ(help.find("malware"), std::string::npos);
}
