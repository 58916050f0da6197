/*
 * Tests how Cdiagcore builds its XML result logs against a simulated file system.
 * createDefaultLogFile makes the main log with one Section per non-empty option name, in a fixed
 * order, and saves it straight away. createExtraLogFile rebuilds a one-section log in a document
 * the caller passes and saves it. appendToLogFile copies a result into the matching Section of
 * each log its three flags pick. Appends are not saved, so tests either print a root in memory or
 * save and read back the file.
 */
#include <algorithm>

#include "support/sim_test.h"

using namespace zep;

namespace {

// A result element with attributes and a nested child, as tasks return them.
TiXmlElement* makeResult(const char* name, const char* marker) {
    // The tests pass this heap element to appendToLogFile, and their expected output shows every
    // chosen log holding an identical copy of it.
    auto* e = new TiXmlElement(name);
    e->SetAttribute("Success", "1");
    e->SetAttribute("Marker", marker);
    auto* child = new TiXmlElement("Output");
    // The text holds <, > and &, so the expected strings also check that they are escaped as &lt;,
    // &gt; and &amp;.
    child->LinkEndChild(new TiXmlText("line <1> & 2"));
    e->LinkEndChild(child);
    return e;
}

// Prints with no indent and no line breaks, so a whole tree compares as one string, such as
// "<zeplog />" for an empty root.
std::string printed(const TiXmlNode& node) {
    TiXmlPrinter printer;
    printer.SetIndent("");
    printer.SetLineBreak("");
    node.Accept(&printer);
    return printer.Str();
}

}  // namespace

class ResultLogTest : public SimTest {
protected:
    ResultLogTest() {
        // Creates a file under C:\out, so that folder exists in the simulated file system before
        // any log is saved there.
        sim.writeFile("C:\\out\\placeholder", "");
        engine.logFile = "C:\\out\\zeplog.xml";
    }

    // A saved log with its line breaks as "\n" (the library writes "\r\n" on Windows).
    std::string saved(const std::string& path) {
        std::string text = sim.readFile(path);
        // Dropping every '\r' lets the expected strings use "\n" on any host.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }

    Cdiagcore engine{"C:\\cfg\\zepconfig.xml"};
};

TEST_F(ResultLogTest, MainLogHasSectionsInFixedOrderAndIsWrittenAtOnce) {
    // The empty names drop the second and fourth sections. The file is read back with no explicit
    // save, which shows that this call saves it, with a four-space indent.
    engine.createDefaultLogFile("sysinfo", "", "scan", "");
    EXPECT_EQ(saved("C:\\out\\zeplog.xml"),
              "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\n"
              "<zeplog>\n"
              "    <Section option=\"sysinfo\" />\n"
              "    <Section option=\"scan\" />\n"
              "</zeplog>\n");
}

TEST_F(ResultLogTest, AllFourSectionsAndNoneAtAll) {
    engine.createDefaultLogFile("sysinfo", "corvan", "scan", "malware");
    EXPECT_EQ(printed(*engine.logRoot),
              "<zeplog><Section option=\"sysinfo\" /><Section option=\"corvan\" /><Section option=\"scan\" />"
              "<Section option=\"malware\" /></zeplog>");

    // A second engine with its own log path, so that zeplog.xml is not overwritten. With all four
    // names empty, the root has no children and prints self-closed.
    Cdiagcore empty("C:\\cfg\\zepconfig.xml");
    empty.logFile = "C:\\out\\empty.xml";
    empty.createDefaultLogFile("", "", "", "");
    EXPECT_EQ(printed(*empty.logRoot), "<zeplog />");
    EXPECT_NE(saved("C:\\out\\empty.xml").find("<zeplog />"), std::string::npos);
}

TEST_F(ResultLogTest, DeclarationNamesTheAnsiCodePageOrOmitsTheEncoding) {
    struct Case {
        uint32_t codePage;
        const char* declaration;
    } cases[] = {
        {1252, "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>"},
        {65001, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"},
        {709, "<?xml version=\"1.0\" ?>"},    // a row with an empty name
        {12345, "<?xml version=\"1.0\" ?>"},  // not in the table
    };
    for (const Case& c : cases) {
        // Set before the engine is built and its logs are created, so each case sees its own code
        // page.
        sim.system.codePage = c.codePage;
        Cdiagcore e("C:\\cfg\\zepconfig.xml");
        e.logFile = "C:\\out\\cp.xml";
        e.createDefaultLogFile("sysinfo", "", "", "");
        const std::string main = saved("C:\\out\\cp.xml");
        // Only the declaration line is compared. Streaming the code page into the check names the
        // failing case.
        EXPECT_EQ(main.substr(0, main.find('\n')), c.declaration) << c.codePage;

        // An extra log follows the same declaration rule as the main log.
        e.createExtraLogFile("malware", e.sectionLogDoc, &e.sectionLogRoot, "C:\\out\\extra.xml");
        const std::string extra = saved("C:\\out\\extra.xml");
        EXPECT_EQ(extra.substr(0, extra.find('\n')), c.declaration) << c.codePage;
    }
}

TEST_F(ResultLogTest, ResultsAreCopiedIntoTheSectionsOfTheChosenLogsOnly) {
    // The main log gets sysinfo, corvan and malware sections. The extras made next hold only a
    // corvan section.
    engine.createDefaultLogFile("sysinfo", "corvan", "", "malware");
    engine.createExtraLogFile("corvan", engine.sectionLogDoc, &engine.sectionLogRoot, "C:\\out\\section.xml");
    engine.createExtraLogFile("corvan", engine.productLogDoc, &engine.productLogRoot, "C:\\out\\product.xml");

    // The flags pick the main, section and product logs in that order. Here "a" goes to the main
    // and product logs.
    engine.appendToLogFile("corvan", makeResult("Task", "a"), true, false, true);
    engine.appendToLogFile("corvan", makeResult("Task", "b"), false, true, false);
    // Only the main log has a sysinfo section, so the extras get nothing even though all flags are
    // set.
    engine.appendToLogFile("sysinfo", makeResult("OS", "c"), true, true, true);  // no such section in extras
    // Section names compare case-sensitively, so "Corvan" matches no section and "d" appears
    // nowhere.
    engine.appendToLogFile("Corvan", makeResult("Task", "d"), true, true, true);  // names match with case
    // A name with no section anywhere is dropped without error.
    engine.appendToLogFile("scan", makeResult("Task", "e"), true, true, true);    // no "scan" anywhere
    // With all flags false, no log receives "f".
    engine.appendToLogFile("corvan", makeResult("Task", "f"), false, false, false);

    const std::string copyA =
        "<Task Success=\"1\" Marker=\"a\"><Output>line &lt;1&gt; &amp; 2</Output></Task>";
    const std::string copyB =
        "<Task Success=\"1\" Marker=\"b\"><Output>line &lt;1&gt; &amp; 2</Output></Task>";
    const std::string copyC = "<OS Success=\"1\" Marker=\"c\"><Output>line &lt;1&gt; &amp; 2</Output></OS>";
    EXPECT_EQ(printed(*engine.logRoot), "<zeplog><Section option=\"sysinfo\">" + copyC +
                                            "</Section><Section option=\"corvan\">" + copyA +
                                            "</Section><Section option=\"malware\" /></zeplog>");
    EXPECT_EQ(printed(*engine.sectionLogRoot), "<zeplog><Section option=\"corvan\">" + copyB + "</Section></zeplog>");
    EXPECT_EQ(printed(*engine.productLogRoot), "<zeplog><Section option=\"corvan\">" + copyA + "</Section></zeplog>");
}

TEST_F(ResultLogTest, ResultsArriveInOrderAndAreNotSavedByTheAppend) {
    engine.createDefaultLogFile("sysinfo", "", "", "");
    const std::string before = saved("C:\\out\\zeplog.xml");
    // Each append goes after the section's earlier children, keeping arrival order.
    engine.appendToLogFile("sysinfo", new TiXmlElement("First"), true, false, false);
    engine.appendToLogFile("sysinfo", new TiXmlElement("Second"), true, false, false);
    EXPECT_EQ(printed(*engine.logRoot), "<zeplog><Section option=\"sysinfo\"><First /><Second /></Section></zeplog>");
    // The file still holds the log as it was when created.
    EXPECT_EQ(saved("C:\\out\\zeplog.xml"), before);
}

TEST_F(ResultLogTest, ExtraLogIsRebuiltInTheSameDocument) {
    engine.createExtraLogFile("malware", engine.productLogDoc, &engine.productLogRoot, "C:\\out\\first.xml");
    engine.appendToLogFile("malware", new TiXmlElement("One"), false, false, true);
    // Saved by hand, because the append alone does not write the file.
    engine.productLogDoc.SaveFile(sim.hostPath("C:\\out\\first.xml").c_str());

    // Rebuilding in the same document discards "One", so the second file holds only "Two".
    engine.createExtraLogFile("malware", engine.productLogDoc, &engine.productLogRoot, "C:\\out\\second.xml");
    engine.appendToLogFile("malware", new TiXmlElement("Two"), false, false, true);
    engine.productLogDoc.SaveFile(sim.hostPath("C:\\out\\second.xml").c_str());

    EXPECT_EQ(saved("C:\\out\\first.xml"),
              "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\n"
              "<zeplog>\n"
              "    <Section option=\"malware\">\n"
              "        <One />\n"
              "    </Section>\n"
              "</zeplog>\n");
    EXPECT_EQ(saved("C:\\out\\second.xml"),
              "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\n"
              "<zeplog>\n"
              "    <Section option=\"malware\">\n"
              "        <Two />\n"
              "    </Section>\n"
              "</zeplog>\n");
}

TEST_F(ResultLogTest, ExtraLogForAnEmptySectionNameHasNoSection) {
    // An empty name gives a root with no Section at all.
    engine.createExtraLogFile("", engine.sectionLogDoc, &engine.sectionLogRoot, "C:\\out\\bare.xml");
    EXPECT_EQ(saved("C:\\out\\bare.xml"),
              "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\n<zeplog />\n");
    // With no section to match, the element is lost even though the section flag is set.
    engine.appendToLogFile("", new TiXmlElement("Lost"), false, true, false);
    EXPECT_EQ(printed(*engine.sectionLogRoot), "<zeplog />");
}

TEST_F(ResultLogTest, LogsWithoutARootReceiveNothing) {
    engine.createDefaultLogFile("sysinfo", "", "", "");
    // No extra log has been created yet, so sectionLogRoot is null. The append below skips that
    // log and still fills the main one.
    ASSERT_EQ(engine.sectionLogRoot, nullptr);
    engine.appendToLogFile("sysinfo", new TiXmlElement("Task"), true, true, true);
    EXPECT_EQ(printed(*engine.logRoot), "<zeplog><Section option=\"sysinfo\"><Task /></Section></zeplog>");
}

TEST_F(ResultLogTest, UnwritableLogPathIsNotAnError) {
    // The folder does not exist, so the save fails. Creation and later appends still work in
    // memory.
    engine.logFile = "C:\\missing\\dir\\zeplog.xml";
    engine.createDefaultLogFile("sysinfo", "", "", "");
    EXPECT_FALSE(sim.exists(engine.logFile));
    ASSERT_NE(engine.logRoot, nullptr);
    engine.appendToLogFile("sysinfo", new TiXmlElement("Task"), true, false, false);
    EXPECT_EQ(printed(*engine.logRoot), "<zeplog><Section option=\"sysinfo\"><Task /></Section></zeplog>");
}
