#include "gui/setup_failure.h"

#include <gtest/gtest.h>

using zepgui::setupFailureText;

TEST(GuiSetupFailureTest, TextSaysWhatWentWrongAndWhere) {
    const std::string config = "C:\\Zep\\zepconfig.xml";
    const std::string parseError = config + " - Error reading end tag.";
    struct Case {
        const char* name;
        std::string explanation;
        int nothingToCollect;
        std::vector<std::string> checkLines;
        std::string text;
    } cases[] = {
        {"broken file: the line and column of the check", parseError, 136,
         {"Line 4, column 1: " + parseError}, "Line 4, column 1: " + parseError},
        {"an error without a position", config + " - Failed to open file", 136,
         {config + " - Failed to open file"}, config + " - Failed to open file"},
        {"a check that found something else", "The configuration file has a missing root node.", 136,
         {"Line 2: unknown task \"IpConfg\""}, "The configuration file has a missing root node."},
        {"no default section", "", 136, {},
         config + " - The configuration offers no \"sysinfo\" or \"corvan\" section to collect."},
        {"sections without tasks", "", 137, {}, config + " - The selected sections of the configuration hold no tasks."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setupFailureText(c.explanation, c.nothingToCollect, config, c.checkLines), c.text) << c.name;
}
