// The simulated directory search's name matching, against the answers of the Win32 search.
#include "platform/sim/wildcard.h"

#include <gtest/gtest.h>

using zep::sim::matchesWildcard;

TEST(WildcardTest, StarAndQuestionMarkWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "anything.txt", true},
        {"*", "", true},
        {"*.log", "app.log", true},
        {"*.log", "APP.LOG", true},
        {"*.log", "app.log.old", false},
        {"*.log", ".log", true},
        {"app*.log", "app.log", true},
        {"app*.log", "app1.log", true},
        {"app*.log", "xapp1.log", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abcbc", true},
        {"a*b*c", "abcb", false},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"app?.log", "app1.log", true},
        {"app?.log", "app.log", false},
        {"app?.log", "app12.log", false},
        {"*.*", "README", true},
        {"*.*", "a.b", true},
        {"*.txt*", "notes.txt", true},
        {"EXACT.TXT", "exact.txt", true},
        {"exact.txt", "exact.tx", false},
        // Many stars and a near miss: matched without retrying every split of the name.
        {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}
