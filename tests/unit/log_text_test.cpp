#include "engine/core/encoding.h"
#include "engine/core/log_text.h"
#include "support/sim_test.h"

using namespace zep;

TEST(EscapeControlChars, ControlBytesBecomePercentHex) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\tb", "a%09b"},
        {"line\r\n", "line%0D%0A"},
        {"\x01\x1F ~\x7F", "%01%1F ~\x7F"},
        {"\xE9t\xE9", "\xE9t\xE9"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeControlChars(c.in.c_str()), c.out) << c.in;
    EXPECT_EQ(escapeControlChars(nullptr), "NULL");
    const std::string big(70000, 'x');
    EXPECT_EQ(escapeControlChars(big.c_str()), std::string(65536, 'x'));
}

TEST(ToHexString, TwoUpperCaseDigitsPerByte) {
    const uint8_t bytes[] = {0, 171, 0x0F, 0xF0};
    EXPECT_EQ(toHexString(bytes, 2), "00AB");
    EXPECT_EQ(toHexString(bytes, 4), "00AB0FF0");
    EXPECT_EQ(toHexString(bytes, 0), "");
}

TEST(EncodingName, FirstRowWinsAndEmptyNamesGiveNothing) {
    const std::pair<uint32_t, const char*> cases[] = {
        {1252, "windows-1252"}, {709, ""},          {50222, "iso-2022-jp"}, {50220, "iso-2022-jp"},
        {65001, "utf-8"},       {37, "IBM037"},     {51950, ""},            {12345, ""},
        {0, ""},                {932, "shift_jis"},
    };
    for (const auto& [codePage, name] : cases) EXPECT_EQ(encodingNameForCodePage(codePage), name) << codePage;
}

class EngineEncodingTest : public SimTest {};

TEST_F(EngineEncodingTest, TheConstructorTakesTheAnsiCodePagesName) {
    EXPECT_EQ(Cdiagcore(nullptr).xmlEncoding, "windows-1252");
    sim.system.codePage = 709;
    EXPECT_EQ(Cdiagcore(nullptr).xmlEncoding, "");
}
