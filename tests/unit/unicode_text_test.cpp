// Names in UTF-8 inside the engine: the conversion at the platform's edge, the logs' code-page
// text with character references, and configuration files read in their declared encoding.
#include <tinyxml.h>

#include <string>

#include "engine/core/code_page_text.h"
#include "engine/core/xml_encoding.h"
#include "engine/core/xml_file.h"
#include "engine/core/xml_printer.h"
#include "platform/unicode.h"
#include "support/sim_test.h"

namespace {

using zep::CodePageText;
namespace unicode = zep::unicode;

TEST(UnicodeEdgeTest, NamesCrossTheEdgeExactlyBothWays) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"plain.txt", "plain.txt"},
        {u"caf\u00E9_\u00FCber", "caf\xC3\xA9_\xC3\xBC" "ber"},
        {u"\u041F\u0440\u0438\u0432\u0435\u0442", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {u"\u65E5\u672C\u8A9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {u"emoji_\xD83D\xDE00", "emoji_\xF0\x9F\x98\x80"},
        {u"e\u0301", "e\xCC\x81"},
        // Unpaired surrogates, which NTFS and the registry allow in names, keep their own bytes.
        {u"a\xD800" "b", "a\xED\xA0\x80" "b"},
        {u"\xDC00", "\xED\xB0\x80"},
        {u"\xD83D\xD83D\xDE00", "\xED\xA0\xBD\xF0\x9F\x98\x80"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicode::toUtf8(c.utf16), c.utf8);
        EXPECT_EQ(unicode::toUtf16(c.utf8), c.utf16) << c.utf8;
    }
}

TEST(UnicodeEdgeTest, MalformedBytesAreTakenAsLatin1) {
    struct Case {
        std::string bytes;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"caf\xE9", u"caf\u00E9"},               // a lone lead byte
        {"\xC0\xAF", u"\u00C0\u00AF"},           // overlong "/"
        {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},  // past U+10FFFF
        {"\xE6\x97", u"\u00E6\u0097"},           // cut short
        // A surrogate pair written as two three-byte sequences is not well-formed: its first half
        // is taken byte by byte, its second half stays a surrogate alone.
        {"\xED\xA0\xBD\xED\xB8\x80", u"\u00ED\u00A0\u00BD\xDE00"},
    };
    for (const Case& c : cases) EXPECT_EQ(unicode::toUtf16(c.bytes), c.utf16) << c.bytes;
}

class CodePageTextTest : public SimTest {};

TEST_F(CodePageTextTest, CharactersOutsideTheCodePageBecomeCharacterReferences) {
    // The simulated code page 1252 holds the characters U+0000 to U+00FF.
    struct Case {
        std::string utf8;
        std::string written;
    };
    const Case cases[] = {
        {"C:\\p\\plain.txt", "C:\\p\\plain.txt"},
        {"caf\xC3\xA9_\xC3\xBC" "ber", "caf\xE9_\xFC" "ber"},
        {"\xD0\x9F\xD1\x80\xD0\xB8", "&#x41F;&#x440;&#x438;"},
        {"\xE6\x97\xA5_\xCE\x95", "&#x65E5;_&#x395;"},
        {"emoji_\xF0\x9F\x98\x80.txt", "emoji_&#x1F600;.txt"},
        {"e\xCC\x81", "e&#x301;"},
        {"\xC3\xA9\xD0\xAF\xC3\xA9", "\xE9&#x42F;\xE9"},
        // A surrogate alone cannot be written in XML at all.
        {"a\xED\xA0\x80" "b", "a&#xFFFD;b"},
        // Bytes that are no UTF-8 go out as they came.
        {"caf\xE9", "caf\xE9"},
    };
    CodePageText text;
    for (const Case& c : cases) {
        std::string out = "<";
        text.append(c.utf8, out);
        EXPECT_EQ(out, "<" + c.written) << c.utf8;
    }
    std::string out;
    text.append("\xD0\xAF\xC3\xA9", out, CodePageText::Unheld::QuestionMark);
    EXPECT_EQ(out, "?\xE9");
}

TEST_F(CodePageTextTest, DoubleByteCodePagesWriteTheirOwnBytes) {
    sim.system.codePage = 932;
    sim.system.dbcsLeadBytes = {0x95};
    // The simulated code page writes U+155C as 0x95 0x5C (see the simulated conversion).
    CodePageText text;
    std::string out;
    text.append("\xE1\x95\x9C|\xC3\xA9|\xD0\xAF", out);
    EXPECT_EQ(out, "\x95\x5C|\xE9|&#x42F;");
}

// Bytes the system gives the C1 controls and the Private Use Area are read otherwise, or refused,
// by other systems' tables of the same code page: such characters are written as references.
TEST_F(CodePageTextTest, ControlsAndPrivateUseCharactersAreAlwaysReferences) {
    sim.system.codePage = 932;
    sim.system.dbcsLeadBytes = {0x95};
    CodePageText text;
    std::string out;
    text.append("\xC2\x80|\xC2\x9F|\xEE\x80\x80|\xEF\xA3\xB0|\xEF\xA3\xBF|\xC2\xA0|\xEF\xA4\x80", out);
    EXPECT_EQ(out, "&#x80;|&#x9F;|&#xE000;|&#xF8F0;|&#xF8FF;|\xA0|&#xF900;");
    EXPECT_EQ(text.writtenSize(0x80), 6u);
    EXPECT_EQ(text.writtenSize(0xE9), 1u);
    EXPECT_EQ(text.writtenSize(0x155C), 2u);
    EXPECT_EQ(text.writtenSize(0x42F), 7u);

    // UTF-8 holds them all as they are.
    sim.system.codePage = 65001;
    CodePageText utf8;
    out.clear();
    utf8.append("\xC2\x80|\xEE\x80\x80", out);
    EXPECT_EQ(out, "\xC2\x80|\xEE\x80\x80");
}

// XML allows no character reference in a name: a character the code page cannot hold, or that
// XML does not allow there, is written as "_xHHHH_".
TEST_F(CodePageTextTest, NamesTheCodePageOrXmlCannotHoldAreWrittenInEscapedForm) {
    struct Case {
        std::string name;
        std::string logName;  // UTF-8
        std::string written;  // as printed in the code page
    };
    const Case cases[] = {
        {"CollectFiles", "CollectFiles", "CollectFiles"},
        {"Gr\xC3\xB6\xC3\x9F" "e", "Gr\xC3\xB6\xC3\x9F" "e", "Gr\xF6\xDF" "e"},
        {"\xD0\x94\xD0\xB0", "_x0414__x0430_", "_x0414__x0430_"},
        {"a\xC3\x97" "b", "a_x00D7_b", "a_x00D7_b"},
        {"x\xF0\x9F\x98\x80", "x_x0001F600_", "x_x0001F600_"},
        {"\xC2\xB7" "a", "_x00B7_a", "_x00B7_a"},
        {"a\xC2\xB7", "a\xC2\xB7", "a\xB7"},
        {"ns:a-b.c_1", "ns:a-b.c_1", "ns:a-b.c_1"},
    };
    CodePageText text;
    for (const Case& c : cases) {
        EXPECT_EQ(text.logName(c.name), c.logName) << c.name;
        std::string out;
        text.appendName(c.name, out);
        EXPECT_EQ(out, c.written) << c.name;
    }
}

TEST_F(CodePageTextTest, ALogWhoseNamesFitIsPrintedAsBefore) {
    // The document as the engine held it before (code-page bytes), and as it holds it now (UTF-8).
    const auto document = [](const std::string& name) {
        TiXmlDocument d;
        d.LinkEndChild(new TiXmlDeclaration("1.0", "windows-1252", ""));
        auto* root = new TiXmlElement("zeplog");
        d.LinkEndChild(root);
        auto* file = new TiXmlElement("file");
        file->SetAttribute("name", name);
        file->LinkEndChild(new TiXmlText("in " + name + " & <more>"));
        root->LinkEndChild(file);
        return d;
    };
    const auto print = [](const TiXmlDocument& d) {
        std::string out;
        zep::XmlPrinter([&](const std::string& piece) {
            out += piece;
            return true;
        }).print(d);
        return out;
    };
    TiXmlPrinter before;
    before.SetIndent("    ");
    before.SetLineBreak("\r\n");
    document("C:\\caf\xE9\\\xFC" "ber\\\xA9.txt").Accept(&before);
    EXPECT_EQ(print(document("C:\\caf\xC3\xA9\\\xC3\xBC" "ber\\\xC2\xA9.txt")), before.Str());

    const std::string printed = print(document("C:\\\xD0\x9F\\\xF0\x9F\x98\x80.txt"));
    EXPECT_NE(printed.find("name=\"C:\\&#x41F;\\&#x1F600;.txt\""), std::string::npos) << printed;
    EXPECT_NE(printed.find(">in C:\\&#x41F;\\&#x1F600;.txt &amp; &lt;more&gt;<"), std::string::npos) << printed;
    // A value holding a double quote is quoted with apostrophes, as the library quotes it.
    TiXmlDocument quoted = document("say \"hi\"");
    quoted.RootElement()->FirstChildElement()->SetAttribute("\xD0\x98\xD0\xBC\xD1\x8F", "x");
    const std::string withQuote = print(quoted);
    EXPECT_NE(withQuote.find("<file name='say &quot;hi&quot;' _x0418__x043C__x044F_=\"x\">"), std::string::npos)
        << withQuote;
}

// Element and attribute names from a configuration in any script: the log stays well-formed,
// its names in the escaped form, its texts as references.
TEST_F(CodePageTextTest, ElementAndAttributeNamesOutsideTheCodePageArePrintedInEscapedForm) {
    TiXmlDocument d;
    d.LinkEndChild(new TiXmlDeclaration("1.0", "windows-1252", ""));
    auto* root = new TiXmlElement("zeplog");
    d.LinkEndChild(root);
    auto* task = new TiXmlElement("\xD0\x94\xD0\xB0\xD0\xBD");
    task->SetAttribute("\xC3\xBC" "ber", "\xD0\x94");
    task->SetAttribute("\xE6\x97\xA5", "1");
    task->LinkEndChild(new TiXmlText("t"));
    root->LinkEndChild(task);
    root->LinkEndChild(new TiXmlElement("Gr\xC3\xB6\xC3\x9F" "e"));
    EXPECT_EQ(zep::printXml(d),
              "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n"
              "<zeplog>\r\n"
              "    <_x0414__x0430__x043D_ \xFC" "ber=\"&#x414;\" _x65E5_=\"1\">t</_x0414__x0430__x043D_>\r\n"
              "    <Gr\xF6\xDF" "e />\r\n"
              "</zeplog>\r\n");
}

class XmlEncodingTest : public SimTest {};

std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

TEST_F(XmlEncodingTest, ConfigurationsAreReadInTheirDeclaredEncoding) {
    const std::string expected = "<?xml version=\"1.0\" ?><p path=\"C:\\caf\xC3\xA9\\\xD0\x9F\" />";
    struct Case {
        const char* what;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"UTF-8", "<?xml version=\"1.0\" ?><p path=\"C:\\caf\xC3\xA9\\\xD0\x9F\" />", expected},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + expected, expected},
        {"UTF-16", utf16(u"<?xml version=\"1.0\" ?><p path=\"C:\\caf\u00E9\\\u041F\" />", false), expected},
        {"UTF-16 big-endian", utf16(u"<?xml version=\"1.0\" ?><p path=\"C:\\caf\u00E9\\\u041F\" />", true), expected},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><p path=\"C:\\caf\xE9\" />",
         "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><p path=\"C:\\caf\xC3\xA9\" />"},
        {"iso-8859-1", "<?xml version='1.0' encoding = 'iso-8859-1'?><p path=\"\xFF\" />",
         "<?xml version='1.0' encoding = 'iso-8859-1'?><p path=\"\xC3\xBF\" />"},
        {"no declaration, code-page bytes", "<p path=\"C:\\caf\xE9\" />", "<p path=\"C:\\caf\xC3\xA9\" />"},
    };
    for (const Case& c : cases) {
        std::string utf8, error;
        EXPECT_TRUE(zep::decodeXmlText(c.bytes, utf8, error)) << c.what << ": " << error;
        EXPECT_EQ(utf8, c.utf8) << c.what;
    }
}

// Configurations saved with the names the logs of double-byte code pages used to declare.
TEST_F(XmlEncodingTest, FormerNamesOfDoubleByteCodePagesAreStillRead) {
    sim.system.codePage = 932;
    sim.system.dbcsLeadBytes = {0x95};
    for (const char* name : {"shift_jis", "windows-31j", "Windows-31J"}) {
        std::string utf8, error;
        EXPECT_TRUE(zep::decodeXmlText(std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?><p n=\"\x95\x5C\"/>",
                                       utf8, error))
            << name << ": " << error;
        EXPECT_NE(utf8.find("<p n=\"\xE1\x95\x9C\"/>"), std::string::npos) << name;
    }
}

TEST_F(XmlEncodingTest, AnEncodingThatCannotBeReadIsAClearError) {
    struct Case {
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"x-klingon\"?><p/>",
         "The file declares the encoding \"x-klingon\", which this program cannot read."},
        {"<?xml version=\"1.0\" encoding=\"shift_jis\"?><p/>",
         "The file declares the encoding \"shift_jis\", which this program cannot read."},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p\n path=\"caf\xE9\"/>",
         "The file declares the encoding \"UTF-8\" but is not valid UTF-8 (line 3)."},
        {"<?xml version=\"1.0\" encoding=\"utf-16\"?><p/>",
         "The file declares the encoding \"utf-16\" but is not UTF-16 text: save it as UTF-16 with a byte-order "
         "mark, or declare its encoding."},
        {"\xEF\xBB\xBF<p path=\"\xE9\"/>", "The file is not valid UTF-8 (line 1)."},
    };
    for (const Case& c : cases) {
        std::string utf8, error;
        EXPECT_FALSE(zep::decodeXmlText(c.bytes, utf8, error)) << c.bytes;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
