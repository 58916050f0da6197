/*
 * Tests the engine's core helpers against a simulated Windows platform supplied by SimTest. The
 * cases cover environment expansion, the temporary folder, error attributes on XML elements, the
 * message table and Windows 9x detection. sim.core.fail makes one named system call fail with a
 * chosen code from then on within the test.
 */
#include "engine/core/helpers.h"

#include <tinyxml.h>

#include "support/sim_test.h"

using namespace zep;
using zep::sim::Recorded;

// Each test gets a fresh simulated machine from SimTest.
class HelpersTest : public SimTest {};

// Variable names match regardless of case, as "%computername%" shows. An unknown reference stays
// literally, and expansion carries on after it.
TEST_F(HelpersTest, ExpandEnvironmentKeepsUnknownReferencesAndLonePercentSigns) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"%COMPUTERNAME%_x", "PC042_x"},
        {"%NOSUCHVAR%\\a", "%NOSUCHVAR%\\a"},
        {"50%", "50%"},
        {"%computername%%NOSUCH%%COMPUTERNAME%", "PC042%NOSUCH%PC042"},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto expanded = expandEnvironment(c.in);
        ASSERT_TRUE(expanded) << c.in;
        EXPECT_EQ(*expanded, c.out) << c.in;
    }
    // A null input yields an empty result rather than an empty string.
    EXPECT_FALSE(expandEnvironment(nullptr));
    sim.core.fail("ExpandEnvironmentStringsA", err::kNotEnoughMemory);
    EXPECT_FALSE(expandEnvironment("%TEMP%"));
}

TEST_F(HelpersTest, TempFolderEndsInBackslashAndFailuresCarryTheCode) {
    EXPECT_EQ(getTempFolder(), "C:\\Users\\support\\AppData\\Local\\Temp\\");

    // A temporary path too long for the buffer is reported as path-not-found rather than
    // truncated.
    sim.system.tempPath = "C:\\" + std::string(258, 'x') + "\\";  // 261 characters do not fit
    try {
        getTempFolder();
        FAIL() << "a path of 261 characters must fail";
    } catch (const TempFolderError& e) {
        EXPECT_EQ(e.code, err::kPathNotFound);
    }

    sim.core.fail("GetTempPathA", err::kAccessDenied);
    try {
        getTempFolder();
        FAIL() << "GetTempPathA failing must fail";
    } catch (const TempFolderError& e) {
        EXPECT_EQ(e.code, err::kAccessDenied);
    }
}

// The old Error value is replaced, and the path attribute stays first, so the attribute order is
// kept.
TEST_F(HelpersTest, SetErrorMessageReplacesErrorWithTheTableText) {
    TiXmlElement e("task");
    e.SetAttribute("path", "x");
    e.SetAttribute("Error", "old");
    setErrorMessage(&e, MessageId::UnrecognisedNode);
    EXPECT_STREQ(e.Attribute("Error"), "Unrecognised XML node.");
    EXPECT_EQ(e.FirstAttribute()->NameTStr(), "path");
}

// Numbers 101 to 128 all have text, and 99 has none. The double full stop in the first case comes
// from the insert's own full stop followed by the template's.
TEST(Messages, EveryNumberHasItsTextAndInsertsAreFormatted) {
    for (int number = 101; number <= 128; ++number)
        EXPECT_STRNE(messageText(static_cast<MessageId>(number)), "") << number;
    EXPECT_STREQ(messageText(static_cast<MessageId>(99)), "");

    struct Case {
        MessageId id;
        std::vector<std::string> inserts;
        const char* text;
    } cases[] = {
        {MessageId::FailedWithError, {"5", "Access is denied."}, "Failed with error 5: Access is denied.."},
        {MessageId::ErrorCode, {"1813"}, " (error code: 1813)"},
        {MessageId::ErrorCode, {}, " (error code: )"},
        {MessageId::InvalidPathAttribute, {"x"}, "Invalid path attribute. Use paths like %temp%\\folder\\*"},
        {static_cast<MessageId>(99), {"x"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatMessage(c.id, c.inserts), c.text) << static_cast<int>(c.id);
}

// ScopedPlatform makes each recorded machine the active platform for one pass of the loop.
TEST(Windows9x, RecognisedOnRecordedSystems) {
    const std::pair<Recorded, bool> cases[] = {
        {Recorded::Win95, true},         {Recorded::Win98SE, true}, {Recorded::WinME, true},
        {Recorded::NT4SP6, false},       {Recorded::Win2000, false}, {Recorded::XPSP3, false},
        {Recorded::Server2003, false},   {Recorded::Vista, false},  {Recorded::Win7SP1, false},
        {Recorded::Server2008R2, false}, {Recorded::Win10, false},
    };
    for (const auto& [system, expected] : cases) {
        sim::SimPlatform machine(system);
        ScopedPlatform scoped(machine.platform());
        EXPECT_EQ(isWindows9x(), expected) << static_cast<int>(system);
    }
}

// Failing only the extended version query leaves the basic one to answer "not 9x". When both
// queries fail, the helper assumes Windows 9x.
TEST_F(HelpersTest, Windows9xWhenTheVersionCannotBeReadAtAll) {
    sim.core.fail("GetVersionExA(ex)", err::kInvalidParameter);
    EXPECT_FALSE(isWindows9x()) << "the basic record still answers";
    sim.core.fail("GetVersionExA", err::kInvalidParameter);
    EXPECT_TRUE(isWindows9x());
}
