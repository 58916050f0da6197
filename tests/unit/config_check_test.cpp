/*
 * Tests the configuration check of Cdiagcore. Each case writes a configuration to a simulated
 * file, builds a fresh engine on it and compares the list that checkConfiguration returns. Every
 * finding names the line it concerns, except the load failure of an empty document, and a parse
 * error adds the column. The cases cover unknown sections and tasks, malformed or out-of-range
 * numbers, attributes a task needs or ignores, unended registry logs, log file names that would
 * leave the log folder, and names the logs must rewrite. Findings come back in the order of the
 * file.
 */
#include "support/sim_test.h"

using namespace zep;

namespace {

// All tests write to this one simulated path, so each call of check replaces the previous
// configuration; the parse-error cases expect the path verbatim in their messages.
const char* kPath = "C:\\cfg\\zepconfig.xml";

// Lines 1 and 2 of every case; its own lines follow from line 3.
std::string configuration(const std::string& sections, const char* rootAttributes = "") {
    return std::string("<?xml version=\"1.0\"?>\n<DiagConfig version=\"t\"") + rootAttributes + ">\n" + sections +
           "</DiagConfig>\n";
}

}  // namespace

// Fixture on the simulated platform of SimTest; its one helper runs the check on a given text.
class ConfigCheckTest : public SimTest {
protected:
    // Writes the text to kPath and runs checkConfiguration on a new Cdiagcore, so no engine state
    // carries over from one case to the next; a sound file gives an empty list.
    std::vector<std::string> check(const std::string& content) {
        sim.writeFile(kPath, content);
        return Cdiagcore(kPath).checkConfiguration();
    }
};

// Every case must give exactly one finding. Section options match without regard to case, so
// SysInfo is accepted and a CORVAN section after a corvan one counts as a second one. Numbers may
// carry leading blanks but must be whole and lie from 0 to 2147483647, and jobs from 1 to 16. The
// last three cases bypass configuration to give a wrong root, a parse error with line and column,
// and an empty file, whose message names no line.
TEST_F(ConfigCheckTest, EachBrokenConfigurationGivesOneFindingWithItsLine) {
    // Pairs a whole configuration text with the single finding it must give.
    struct Case {
        std::string content;
        std::string finding;
    } cases[] = {
        {configuration("<Section option=\"sysinfo\">\n<OS/>\n<IpConfg/>\n</Section>\n"),
         "Line 5: unknown task \"IpConfg\""},
        {configuration("<Section option=\"SysInfo\"><OS/></Section>\n<Section option=\"sysinfos\"/>\n"),
         "Line 4: unknown section \"sysinfos\""},
        {configuration("<Section><OS/></Section>\n"), "Line 3: a \"Section\" without \"option\""},
        {configuration("<Section option=\"corvan\"/>\n<Section option=\"CORVAN\"/>\n"),
         "Line 4: a second \"corvan\" section, which a run ignores"},
        {configuration("<Section option=\"corvan\">\n<Product name=\"A\"><EnvVars/></Product>\n<OS/>\n</Section>\n"),
         "Line 5: \"OS\" in the corvan section is no \"Product\""},
        {configuration("<Section option=\"corvan\">\n<Product name=\"A\">\n<envvars/>\n</Product>\n</Section>\n"),
         "Line 5: unknown task \"envvars\""},
        {configuration("<Section option=\"sysinfo\"/>\n", " maxsize=\"10MB\""),
         "Line 2: \"maxsize\" is not a number: \"10MB\""},
        {configuration("<Section option=\"sysinfo\"/>\n", " jobs=\"0\""),
         "Line 2: \"jobs\" is not a whole number from 1 to 16: \"0\""},
        {configuration("<Section option=\"sysinfo\"/>\n", " jobs=\"17\""),
         "Line 2: \"jobs\" is not a whole number from 1 to 16: \"17\""},
        {configuration("<Section option=\"sysinfo\"/>\n", " jobs=\"4x\""),
         "Line 2: \"jobs\" is not a whole number from 1 to 16: \"4x\""},
        {configuration("<Section option=\"malware\">\n<CollectFiles path=\"C:\\x\\*\" maxsize=\"big\"/>\n</Section>\n"),
         "Line 4: \"maxsize\" is not a number: \"big\""},
        {configuration("<Section option=\"sysinfo\">\n<CollectFiles path=\"C:\\x\\*\" age=\"7d\"/>\n</Section>\n"),
         "Line 4: \"age\" is not a number: \"7d\""},
        // Numbers that would wrap round, and negative ones, are refused as the run refuses them.
        {configuration("<Section option=\"sysinfo\"/>\n", " maxsize=\"4096000000\""),
         "Line 2: \"maxsize\" must lie between 0 and 2147483647 megabytes, not \"4096000000\""},
        {configuration("<Section option=\"sysinfo\"/>\n", " maxsize=\" -1\""),
         "Line 2: \"maxsize\" must lie between 0 and 2147483647 megabytes, not \" -1\""},
        {configuration("<Section option=\"sysinfo\">\n<CollectFiles path=\"C:\\x\\*\" age=\"-3\"/>\n</Section>\n"),
         "Line 4: \"age\" must lie between 0 and 2147483647 days, not \"-3\""},
        // What a task cannot do without, and what it does not read.
        {configuration("<Section option=\"sysinfo\">\n<OS/>\n<CollectReg/>\n</Section>\n"),
         "Line 5: \"CollectReg\" has no \"reg\""},
        {configuration("<Section option=\"sysinfo\">\n<CollectFiles recursive=\"true\"/>\n</Section>\n"),
         "Line 4: \"CollectFiles\" has no \"path\""},
        {configuration("<Section option=\"corvan\"><Product name=\"A\">\n<ListFiles/>\n</Product></Section>\n"),
         "Line 4: \"ListFiles\" has no \"path\""},
        {configuration("<Section option=\"sysinfo\">\n<EventLog/>\n</Section>\n"),
         "Line 4: \"EventLog\" has no \"source\""},
        {configuration("<Section option=\"sysinfo\">\n<ListFiles path=\"C:\\x\\*\" age=\"7\"/>\n</Section>\n"),
         "Line 4: \"age\" is ignored by \"ListFiles\""},
        {configuration("<Section option=\"sysinfo\">\n<EventLog source=\"System\" maxsize=\"1\"/>\n</Section>\n"),
         "Line 4: \"maxsize\" is ignored by \"EventLog\""},
        {configuration("<Section option=\"sysinfo\">\n<CollectReg reg=\"HKEY_USERS\" path=\"C:\\x\"/>\n</Section>\n"),
         "Line 4: \"path\" is ignored by \"CollectReg\""},
        // Commands and products read none but their own (the driver's "log" outside products).
        {configuration("<Section option=\"sysinfo\">\n<IpConfig timeout=\"600\"/>\n</Section>\n"),
         "Line 4: \"timeout\" is ignored by \"IpConfig\""},
        {configuration("<Section option=\"corvan\"><Product name=\"A\">\n<EnvVars log=\"A.xml\"/>\n</Product></Section>\n"),
         "Line 4: \"log\" is ignored by \"EnvVars\" in a \"Product\""},
        {configuration("<Section option=\"corvan\"><Product name=\"A\">\n<ListFiles path=\"C:\\x\" endlog=\"1\"/>\n"
                       "</Product></Section>\n"),
         "Line 4: \"endlog\" is ignored by \"ListFiles\" in a \"Product\""},
        {configuration("<Section option=\"corvan\">\n<Product name=\"A\" log=\"A.xml\"><OS/></Product>\n</Section>\n"),
         "Line 4: \"log\" is ignored by \"Product\""},
        {configuration("<Section option=\"sysinfo\">\n<ListFiles path=\"C:\\x\" recursive=\"yes\"/>\n</Section>\n"),
         "Line 4: \"recursive\" is neither true nor false: \"yes\""},
        {configuration("<Section option=\"sysinfo\">\n<ListFiles path=\"*.log\"/>\n</Section>\n"),
         "Line 4: path expression \"*.log\" has no folder before its first star"},
        {configuration("<Section option=\"sysinfo\">\n<CollectReg reg=\"HKLM\\SOFTWARE\\Corvan\"/>\n</Section>\n"),
         "Line 4: registry path \"HKLM\\SOFTWARE\\Corvan\" has an unknown root"},
        {configuration("<Section option=\"sysinfo\">\n<ListFiles reg=\"HKEY_LOCAL_MACHIN\\S\\V\" path=\"*\"/>\n"
                       "</Section>\n"),
         "Line 4: registry path \"HKEY_LOCAL_MACHIN\\S\\V\" has an unknown root"},
        {configuration("<Section option=\"sysinfo\">\n"
                       "<CollectReg reg=\"HKEY_LOCAL_MACHINE\\A\" reglog=\"REG-A.xml\"/>\n"
                       "<CollectReg reg=\"HKEY_LOCAL_MACHINE\\B\"/>\n</Section>\n"),
         "Line 4: the \"reglog\" file \"REG-A.xml\" is never ended by a \"regendlog\""},
        // Names of files of the run, each of its own kind, that would leave the log folder.
        {configuration("<Section option=\"sysinfo\" sectionlog=\"..\\victim.txt\">\n<OS/>\n</Section>\n"),
         "Line 3: \"sectionlog\" is no plain file name in the log folder: \"..\\victim.txt\" "
         "(it holds a path separator)"},
        {configuration("<Section option=\"malware\">\n<OS log=\"Nul.xml\"/>\n</Section>\n"),
         "Line 4: \"log\" is no plain file name in the log folder: \"Nul.xml\" (it is the device NUL)"},
        {configuration("<Section option=\"corvan\">\n<Product name=\"A\" productlog=\"C:victim.txt\"/>\n</Section>\n"),
         "Line 4: \"productlog\" is no plain file name in the log folder: \"C:victim.txt\" "
         "(it names a drive or a stream (\":\"))"},
        {configuration("<Section option=\"sysinfo\">\n"
                       "<CollectReg reg=\"HKEY_USERS\\A\" reglog=\"%WINDIR%\\r.xml\" regendlog=\"\"/>\n</Section>\n"),
         "Line 4: \"reglog\" is no plain file name in the log folder: \"%WINDIR%\\r.xml\" "
         "(it holds a path separator)"},
        {configuration("<Section option=\"sysinfo\">\n<OS log=\"dump.xml. \"/>\n</Section>\n"),
         "Line 4: \"log\" is no plain file name in the log folder: \"dump.xml. \" (it ends in a dot or a blank)"},
        {"<?xml version=\"1.0\"?>\n<Other/>\n", "Line 2: no \"DiagConfig\" element at the top level"},
        {"<?xml version=\"1.0\"?>\n<DiagConfig>\n<Section option=\"sysinfo\">\n</DiagConfig>\n",
         "Line 4, column 1: C:\\cfg\\zepconfig.xml - Error reading end tag."},
        {"", "C:\\cfg\\zepconfig.xml - Error document empty."},
    };
    // Comparing with a one-element vector fails both on a different text and on any extra finding;
    // streaming the content names the failing case.
    for (const Case& c : cases) EXPECT_EQ(check(c.content), std::vector<std::string>{c.finding}) << c.content;
}

// Each configuration must give no finding at all.
TEST_F(ConfigCheckTest, SoundConfigurationsHaveNoFindings) {
    // Beyond what the first text's own comment says, its root takes maxsize with a leading blank
    // and a plus sign, and jobs at its upper bound of 16. The second text accepts booleans in any
    // case, such as TRUE, True and false, a leading blank in age, and a ListFiles path of only a
    // pattern, because its reg value supplies the folder that "*.log" alone lacks. The third
    // accepts log and endlog on commands outside products, and productlog on a Product.
    const std::string cases[] = {
        // A "reglog" file may span the sections of a run and end in a product of the corvan section;
        // a "scan" section holds anything.
        configuration("<Section option=\"sysinfo\">\n<CollectReg reg=\"HKEY_CURRENT_USER\\A\" reglog=\"R.xml\"/>\n"
                      "<!-- a comment -->\n</Section>\n"
                      "<Section option=\"corvan\"><Product name=\"P\">\n"
                      "<CollectReg reg=\"HKEY_USERS\" endreglog=\"yes\"/></Product></Section>\n"
                      "<Section option=\"scan\"><Anything at=\"all\"/></Section>\n",
                      " maxsize=\" +1\" jobs=\"16\""),
        configuration("<Section option=\"malware\">\n"
                      "<CollectFiles path=\"%WINDIR%\\Logs\\*.log\" maxsize=\"4096\" age=\" 3\" recursive=\"TRUE\" "
                      "notruncate=\"false\" checksums=\"True\"/>\n"
                      "<ListFiles reg=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\Path\" path=\"*.txt\"/>\n"
                      "<CollectReg reg=\"HKEY_CLASSES_ROOT\\.zip\" reglog=\"Z.xml\" regendlog=\"1\"/>\n</Section>\n"),
        configuration("<Section option=\"sysinfo\">\n<IpConfig log=\"I.xml\"/>\n<tasklist endlog=\"yes\"/>\n</Section>\n"
                      "<Section option=\"corvan\"><Product name=\"P\" productlog=\"P.xml\"><OS/></Product></Section>\n"),
    };
    // An empty expected vector makes any finding fail the test, and the failing content is printed
    // with it.
    for (const std::string& c : cases) EXPECT_EQ(check(c), std::vector<std::string>{}) << c;
}

// The logs copy task elements with their attributes; a name the log's code page (the simulated
// 1252) or XML cannot hold as it is comes out in another form there, and the check says so.
TEST_F(ConfigCheckTest, NamesTheLogsCannotWriteAsTheyAreAreReported) {
    // The names are written as non-ASCII byte escapes. The literal is split right after the escape
    // that precedes "e", because a hexadecimal escape would otherwise take that letter as one more
    // digit. Within a line, the ignored-attribute findings come first and the rewritten-name
    // finding after them. The second attribute name gets no rewritten-name finding, so it reaches
    // the logs unchanged.
    const std::string content = configuration(
        "<Section option=\"sysinfo\">\n<OS \xD0\xB8\xD0\xBC\xD1\x8F=\"1\" gr\xC3\xB6\xC3\x9F" "e=\"2\"/>\n"
        "<\xD0\x94\xD0\xB0/>\n</Section>\n");
    // OS reads no attribute: both are reported as ignored too.
    EXPECT_EQ(check(content), (std::vector<std::string>{
                                  "Line 4: \"\xD0\xB8\xD0\xBC\xD1\x8F\" is ignored by \"OS\"",
                                  "Line 4: \"gr\xC3\xB6\xC3\x9F" "e\" is ignored by \"OS\"",
                                  "Line 4: the attribute name \"\xD0\xB8\xD0\xBC\xD1\x8F\" is written as "
                                  "\"_x0438__x043C__x044F_\" in the logs, whose code page or XML does not allow it",
                                  "Line 5: unknown task \"\xD0\x94\xD0\xB0\"",
                                  "Line 5: the element name \"\xD0\x94\xD0\xB0\" is written as "
                                  "\"_x0414__x0430_\" in the logs, whose code page or XML does not allow it",
                              }));
}

// Findings from different kinds of check must come out sorted by the line they name, not grouped
// by kind.
TEST_F(ConfigCheckTest, FindingsFollowTheOrderOfTheFile) {
    const std::string content = configuration(
        "<Section option=\"sysinfo\">\n<CollectReg reg=\"HKEY_USERS\\A\" reglog=\"R.xml\"/>\n<Nope/>\n</Section>\n"
        "<Section option=\"other\"/>\n",
        " maxsize=\"x\"");
    EXPECT_EQ(check(content), (std::vector<std::string>{
                                  "Line 2: \"maxsize\" is not a number: \"x\"",
                                  "Line 4: the \"reglog\" file \"R.xml\" is never ended by a \"regendlog\"",
                                  "Line 5: unknown task \"Nope\"",
                                  "Line 7: unknown section \"other\"",
                              }));
}
