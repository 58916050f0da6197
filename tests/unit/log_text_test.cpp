/*
 * Checks how text is made fit for the logs: bytes below 0x20 become percent-hex, long text is cut
 * at a limit counted in the bytes the ANSI code page writes, bytes become upper-case hex, and code
 * pages map to encoding names and back. The limit and engine tests run under SimTest, so the
 * simulated code page (1252 unless a test sets 932 or 709) decides how wide each character is and
 * which name the Cdiagcore constructor takes.
 */
#include "engine/core/encoding.h"
#include "engine/core/log_text.h"
#include "support/sim_test.h"

using namespace zep;

// Only bytes 0x01 to 0x1F are escaped: space, '~', 0x7F and a lone high byte such as 0xE9 pass
// unchanged.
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
    // The plain form stops at the first NUL, so "a\0b" keeps only "a"; the form given a length
    // escapes the NUL as %00 and goes on.
    EXPECT_EQ(escapeControlChars(nullptr), "NULL");
    EXPECT_EQ(escapeControlChars(std::string("a\0b", 3).c_str()), "a");
    EXPECT_EQ(escapeControlCharsWithNul(std::string("a\0b\x01", 4)), "a%00b%01");
}

std::string repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

class EscapeControlCharsLimit : public SimTest {};

// The limit counts the text as the logs write it, in the ANSI code page (the simulated 1252 holds
// U+0000 to U+00FF in one byte each), a character it lacks as its reference, and never cuts one.
TEST_F(EscapeControlCharsLimit, TextIsCutAtTheLimitInTheWrittenEncodingBetweenCharacters) {
    // The limit is 65536 written bytes. In 1252, "x" plus 65535 é is exactly 65536. Я is not in
    // 1252, so it counts as its 7-byte reference, and 65536 / 7 keeps 9362 of them. 65530 + 7 =
    // 65537 would pass the limit, so that reference is dropped whole. A tab counts as one byte
    // although it is written as %09.
    const std::string e = "\xC3\xA9", ya = "\xD0\xAF";  // U+00E9, and U+042F written as "&#x42F;"
    struct Case {
        const char* what;
        std::string text;
        std::string kept;
    } cases[] = {
        {"ASCII", std::string(70000, 'x'), std::string(65536, 'x')},
        {"one byte per character", "x" + repeated(e, 70000), "x" + repeated(e, 65535)},
        {"references", repeated(ya, 70000), repeated(ya, 65536 / 7)},
        {"a reference that would pass the limit", std::string(65530, 'x') + ya, std::string(65530, 'x')},
        {"a text that fits", std::string(65535, 'x') + e, std::string(65535, 'x') + e},
        {"control characters count once", repeated("\t", 70000), repeated("%09", 65536)},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeControlChars(c.text.c_str()), c.kept) << c.what;
    EXPECT_EQ(escapeControlCharsWithNul(std::string(70000, '\0')), repeated("%00", 65536));

    // A double-byte code page: the simulated 932 writes U+155C in two bytes.
    sim.system.codePage = 932;
    // With 0x95 as a lead byte, U+155C takes two bytes, so "x" plus 32767 of them makes 65535
    // bytes; one more would make 65537.
    sim.system.dbcsLeadBytes = {0x95};
    EXPECT_EQ(escapeControlChars(("x" + repeated("\xE1\x95\x9C", 40000)).c_str()), "x" + repeated("\xE1\x95\x9C", 32767));
}

TEST(ToHexString, TwoUpperCaseDigitsPerByte) {
    const uint8_t bytes[] = {0, 171, 0x0F, 0xF0};
    // Byte 171 gives "AB", so the digits are upper case; a count of 0 gives "".
    EXPECT_EQ(toHexString(bytes, 2), "00AB");
    EXPECT_EQ(toHexString(bytes, 4), "00AB0FF0");
    EXPECT_EQ(toHexString(bytes, 0), "");
}

TEST(EncodingName, FirstRowWinsAndEmptyNamesGiveNothing) {
    const std::pair<uint32_t, const char*> cases[] = {
        {1252, "windows-1252"}, {709, ""},          {50222, "iso-2022-jp"}, {50220, "iso-2022-jp"},
        {65001, "utf-8"},       {37, "IBM037"},     {51950, ""},            {12345, ""},
        {0, ""},
        // The double-byte code pages by the names of the tables their bytes follow.
        {932, "windows-31j"},   {936, "GBK"},       {949, "CP949"},         {950, "big5"},
    };
    // 50222 and 50220 both give iso-2022-jp. Pages whose name is empty (709, 51950) and unknown
    // ones (12345, 0) give "".
    for (const auto& [codePage, name] : cases) EXPECT_EQ(encodingNameForCodePage(codePage), name) << codePage;
    const std::pair<const char*, uint32_t> read[] = {
        {"WINDOWS-31J", 932}, {"shift_jis", 932}, {"gbk", 936}, {"GB2312", 936}, {"cp949", 949},
        {"ks_c_5601-1987", 949}, {"Big5", 950}, {"utf-8", 65001}, {"euc-jp", 20932}, {"x-unknown", 0},
    };
    // Names are matched without regard to case, aliases such as shift_jis, GB2312 and
    // ks_c_5601-1987 map to the double-byte pages, and an unknown name gives 0.
    for (const auto& [name, codePage] : read) EXPECT_EQ(codePageForEncodingName(name), codePage) << name;
}

class EngineEncodingTest : public SimTest {};

TEST_F(EngineEncodingTest, TheConstructorTakesTheAnsiCodePagesName) {
    EXPECT_EQ(Cdiagcore(nullptr).xmlEncoding, "windows-1252");
    sim.system.codePage = 709;
    // The name is taken when the engine is built, so a code page with an empty name leaves
    // xmlEncoding empty.
    EXPECT_EQ(Cdiagcore(nullptr).xmlEncoding, "");
}
