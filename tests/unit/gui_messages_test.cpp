#include "gui/messages.h"

#include <gtest/gtest.h>

using zepgui::formatMessage;

TEST(GuiMessagesTest, InsertsFollowTheFormattingRules) {
    struct Case {
        int number;
        std::initializer_list<std::string> inserts;
        std::string text;
    } cases[] = {
        {123, {"8"}, " (error code 8)"},
        {116, {"2", "The system cannot find the file specified."},
         "Automatic submission of logs and samples failed with error code 2 (The system cannot find the file "
         "specified.).\nPlease contact Corvan Support to discuss alternative ways to submit your results."},
        // An insert is copied as it is, however it looks.
        {116, {"%2", "50%%"},
         "Automatic submission of logs and samples failed with error code %2 (50%%).\nPlease contact Corvan "
         "Support to discuss alternative ways to submit your results."},
        // Missing inserts give nothing.
        {123, {}, " (error code )"},
        {127, {"unused"}, "Completed."},
        {100, {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatMessage(c.number, c.inserts), c.text) << c.number;
}
