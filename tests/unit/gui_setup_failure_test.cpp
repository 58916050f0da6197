/*
 * Checks the text shown when setup fails, built from an explanation, a fallback message, the
 * configuration path and the lines reported by a check. Each case gives the exact text expected
 * from setupFailureText.
 */
#include "gui/setup_failure.h"

#include <gtest/gtest.h>

using zepgui::MessageId;
using zepgui::setupFailureText;

TEST(GuiSetupFailureTest, TextSaysWhatWentWrongAndWhere) {
    const std::string config = "C:\\Zep\\zepconfig.xml";
    const std::string parseError = config + " - Error reading end tag.";
    struct Case {
        const char* name;
        std::string explanation;
        MessageId nothingToCollect;
        std::vector<std::string> checkLines;
        // Holds the exact text expected for this combination of explanation, message and check
        // lines.
        std::string text;
    } cases[] = {
        {"broken file: the line and column of the check", parseError, MessageId::NothingToCollect,
         {"Line 4, column 1: " + parseError}, "Line 4, column 1: " + parseError},
        {"an error without a position", config + " - Failed to open file", MessageId::NothingToCollect,
         {config + " - Failed to open file"}, config + " - Failed to open file"},
        {"a check that found something else", "The configuration file has a missing root node.", MessageId::NothingToCollect,
         {"Line 2: unknown task \"IpConfg\""}, "The configuration file has a missing root node."},
        {"no default section", "", MessageId::NothingToCollect, {},
         config + " - The configuration offers no \"sysinfo\" or \"corvan\" section to collect."},
        {"sections without tasks", "", MessageId::NoTasks, {}, config + " - The selected sections of the configuration hold no tasks."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setupFailureText(c.explanation, c.nothingToCollect, config, c.checkLines), c.text) << c.name;
}
