// The log printer gives the text TinyXML's own printer gives, handed on in pieces.
#include "engine/core/xml_printer.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

using zep::XmlPrinter;

namespace {

std::string tinyXmlText(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\r\n");
    document.Accept(&printer);
    return printer.Str();
}

}  // namespace

TEST(XmlPrinterTest, PrintsWhatTinyXmlPrints) {
    TiXmlDocument document;
    document.Parse(
        "<?xml version=\"1.0\" ?>\n"
        "<!-- a comment -->\n"
        "<Log a=\"1 &amp; 2\" b='\"q\"'>\n"
        "  <Empty/>\n"
        "  <Text>a &lt; b &amp; c</Text>\n"
        "  <Mixed>one<b>two</b>three</Mixed>\n"
        "  <Deep><Er><Est x=\"y\"><![CDATA[raw <text>]]></Est></Er></Deep>\n"
        "  <!DOCTYPE unknown>\n"
        "</Log>\n");
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    // A long text makes the printer hand on more than one piece.
    document.RootElement()->LinkEndChild(new TiXmlElement("Long"))->LinkEndChild(
        new TiXmlText(std::string(3 << 20, 'x')));

    std::string printed;
    int pieces = 0;
    const bool ok = XmlPrinter([&](const std::string& piece) {
                        printed += piece;
                        ++pieces;
                        return true;
                    }).print(document);
    EXPECT_TRUE(ok);
    EXPECT_EQ(printed, tinyXmlText(document));
    EXPECT_GT(pieces, 1);
}

TEST(XmlPrinterTest, StopsAtTheFirstRefusedPiece) {
    TiXmlDocument document;
    TiXmlElement* root = new TiXmlElement("Log");
    document.LinkEndChild(root);
    for (int i = 0; i < 3; ++i)
        root->LinkEndChild(new TiXmlElement("Line"))->LinkEndChild(new TiXmlText(std::string(2 << 20, 'x')));
    int offered = 0;
    EXPECT_FALSE(XmlPrinter([&](const std::string&) {
                     ++offered;
                     return false;
                 }).print(document));
    EXPECT_EQ(offered, 1);
}

// XML carries no control character but tab, line feed and carriage return, not even as a
// reference: the others in a value (a configuration's attribute copied into the log, say) are
// written as %XX, so that the log stays readable.
TEST(XmlPrinterTest, ControlCharactersXmlCannotCarryAreWrittenAsPercentHex) {
    TiXmlDocument document;
    auto* root = new TiXmlElement("Log");
    root->SetAttribute("reg", "HKEY_CURRENT_USER\\ctl\x01key\t\x1F");
    root->LinkEndChild(new TiXmlText("a\x02" "b\r\nc"));
    document.LinkEndChild(root);
    std::string printed;
    XmlPrinter([&](const std::string& piece) {
        printed += piece;
        return true;
    }).print(document);
    EXPECT_EQ(printed, "<Log reg=\"HKEY_CURRENT_USER\\ctl%01key&#x09;%1F\">a%02b&#x0D;&#x0A;c</Log>\r\n");
}
