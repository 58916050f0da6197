// The formatter every message catalogue shares, on texts of its own where the catalogues' texts
// leave a rule untried.
#include "engine/core/message_format.h"

#include <gtest/gtest.h>

using zep::formatInserts;

TEST(MessageFormatTest, InsertsByNumberInOrderAndPercentSigns) {
    const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    struct Case {
        const char* text;
        std::vector<std::string> inserts;
        std::string out;
    } cases[] = {
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"%10 and %1", ten, "j and a"},
        {"%1!d! items (%2!s!)", {"3", "sizes"}, "3 items (sizes)"},
        {"%1!unclosed", {"x"}, "x!unclosed"},
        {"%d of %s, then %1", {"1", "2"}, "1 of 2, then 1"},
        {"%temp%\\%0 100%% %", {}, "%temp%\\%0 100% %"},
        {"%3 is missing", {"only one"}, " is missing"},
        {"%1", {"%2 %% %d"}, "%2 %% %d"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatInserts(c.text, c.inserts), c.out) << c.text;
}
