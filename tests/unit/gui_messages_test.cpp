/*
 * Checks that the GUI's formatMessage puts inserts into catalogue texts exactly as given, with no
 * further formatting applied to the inserts themselves.
 */
#include "gui/messages.h"

#include <gtest/gtest.h>

using zepgui::formatMessage;
using zepgui::MessageId;

TEST(GuiMessagesTest, InsertsFollowTheFormattingRules) {
    // Each case pairs a message and its inserts with the exact text expected, including a number
    // outside the catalogue, which gives an empty string.
    struct Case {
        MessageId id;
        std::initializer_list<std::string> inserts;
        std::string text;
    } cases[] = {
        {MessageId::ErrorCode, {"8"}, " (error code 8)"},
        {MessageId::SubmissionFailed, {"2", "The system cannot find the file specified."},
         "Automatic submission of logs and samples failed with error code 2 (The system cannot find the file "
         "specified.).\nPlease contact Corvan Support to discuss alternative ways to submit your results."},
        // An insert is copied as it is, however it looks.
        {MessageId::SubmissionFailed, {"%2", "50%%"},
         "Automatic submission of logs and samples failed with error code %2 (50%%).\nPlease contact Corvan "
         "Support to discuss alternative ways to submit your results."},
        // Missing inserts give nothing.
        {MessageId::ErrorCode, {}, " (error code )"},
        {MessageId::Completed, {"unused"}, "Completed."},
        {static_cast<MessageId>(100), {}, ""},  // a number the catalogue does not hold
    };
    // The message's number is streamed on failure, so a failing case can be identified.
    for (const Case& c : cases) EXPECT_EQ(formatMessage(c.id, c.inserts), c.text) << static_cast<int>(c.id);
}
