/*
 * Tests how Cdiagcore finds and loads its configuration file and answers queries from it. The
 * cases cover the default path, load and parse errors, the nesting limit, a missing root, default
 * flags and task counts per section mask, the choice between sections of one option, the size
 * limit, and the version and address texts. Each test writes the file on the simulated platform
 * and queries an engine on it. The engine reads the file again on each query, so rewriting it
 * changes later answers.
 */
#include "support/sim_test.h"

using namespace zep;

namespace {
const char* kPath = "C:\\cfg\\zepconfig.xml";
}

class ConfigTest : public SimTest {
protected:
    // Writes the configuration and returns an engine on it by value; the queries made later read
    // the file at kPath.
    Cdiagcore engineWith(const std::string& content) {
        sim.writeFile(kPath, content);
        return Cdiagcore(kPath);
    }
};

// With no path, the engine takes zepconfig.xml in the folder of the simulated program and keeps
// that path even though no file is there. The first query then fails to open it, returns 0 flags
// and puts the path before the message.
TEST_F(ConfigTest, DefaultPathIsBesideTheProgramEvenWhenMissing) {
    Cdiagcore engine(nullptr);
    EXPECT_EQ(engine.configFile, "C:\\Program Files (x86)\\Zepscope\\zepconfig.xml");
    std::string error;
    EXPECT_EQ(engine.getDefaultFlags(error), 0u);
    EXPECT_EQ(error, "C:\\Program Files (x86)\\Zepscope\\zepconfig.xml - Failed to open file");

    // When GetModuleFileNameA fails for a too small buffer, no default path is built and
    // configFile stays empty; a path that is given, even a relative one, is kept as it stands.
    sim.core.fail("GetModuleFileNameA", err::kInsufficientBuffer);
    EXPECT_EQ(Cdiagcore(nullptr).configFile, "");
    EXPECT_EQ(Cdiagcore("rel\\x.xml").configFile, "rel\\x.xml");
}

// Each kind of load failure must reach every query in the same form, the path, a dash and the
// library's description, and leave the version null and the size limit at 0.
TEST_F(ConfigTest, LoadErrorsNameThePathAndTheLibrarysDescription) {
    struct Case {
        const char* content;  // null: no file
        const char* description;
        // Makes ReadFile fail with access denied on a file that exists; the engine then reports
        // the same description as for a missing file.
        bool readFails = false;
    } cases[] = {
        {nullptr, "Failed to open file"},
        {"", "Error document empty."},
        {"<DiagConfig><Section></DiagConfig>", "Error reading end tag."},
        {"<DiagConfig version='1'/>", "Failed to open file", true},
    };
    for (const Case& c : cases) {
        // Failures armed for an earlier case would otherwise stay active on the simulated
        // platform.
        sim.core.clearFailures();
        if (c.readFails) sim.core.failOn("ReadFile", kPath, err::kAccessDenied);
        // The file is written only when content is given; the null case comes first, so kPath does
        // not exist yet and that case tests a missing file.
        if (c.content) sim.writeFile(kPath, c.content);
        Cdiagcore engine(kPath);
        std::string error;
        EXPECT_EQ(engine.getDefaultFlags(error), 0u);
        EXPECT_EQ(error, std::string(kPath) + " - " + c.description);
        // Clearing between queries makes each assertion see only what that one query wrote.
        error.clear();
        EXPECT_EQ(engine.getTotalTasks(15, error), 0);
        EXPECT_EQ(error, std::string(kPath) + " - " + c.description);
        error.clear();
        EXPECT_STREQ(engine.getRptEmailAddr(error), "");
        EXPECT_EQ(error, std::string(kPath) + " - " + c.description);
        EXPECT_EQ(engine.getConfigFileVersion(), nullptr);
        EXPECT_EQ(CdiagcoreTest::getMaxFileSize(engine), 0u);
    }
}

// The parser walks nested elements by recursion: a deep enough configuration would overflow the
// stack before anything is printed, so it is refused by its depth first.
TEST_F(ConfigTest, NestingBeyondTheLimitIsRefusedBeforeParsing) {
    // Builds depth levels of e elements around inside. Each opening tag holds a '>' in a quoted
    // attribute value, so a depth count must read quotes rather than count angle brackets.
    const auto nested = [](size_t depth, const std::string& inside) {
        std::string open, close;
        for (size_t i = 0; i < depth; ++i) {
            open += "<e a='>'>";
            close = "</e>" + close;
        }
        return "<DiagConfig version='7'>" + open + inside + close + "</DiagConfig>";
    };
    const std::string refused = std::string(kPath) + " - Elements are nested deeper than 100 levels.";
    // The root counts as a level: nested(100) gives 101 open levels and is refused, while
    // nested(99) gives exactly 100 and loads. At that limit, the comment, CDATA, processing
    // instruction and attribute text hold brackets that open nothing. The self-closed empty and x
    // elements at the 101st level are accepted too, so only elements that stay open are counted.
    struct Case {
        const char* what;
        std::string content;
        std::string error;
    } cases[] = {
        {"ten thousand levels", nested(9999, ""), refused},
        {"one level too many", nested(100, ""), refused},
        {"at the limit, with markup that opens no element",
         nested(99, "<!-- <a><b> --><![CDATA[<c><d>]]><?pi <e>?><empty/><x y=\"<z>\"/>"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cdiagcore engine = engineWith(c.content);
        std::string error;
        // The flags returned are not checked here, only whether loading reported an error.
        engine.getDefaultFlags(error);
        EXPECT_EQ(error, c.error);
        // The version can be read exactly when the file loaded, so a refused file gives a null
        // version.
        EXPECT_EQ(engine.getConfigFileVersion() != nullptr, c.error.empty());
    }
}

// A document with no DiagConfig element at its top level, even one with a DiagConfigX sibling,
// loads but has no root. The queries report this without the path, unlike load errors.
TEST_F(ConfigTest, MissingRootGivesText112) {
    Cdiagcore engine = engineWith("<?xml version=\"1.0\"?><Other version=\"1\"/><DiagConfigX/>");
    std::string error;
    EXPECT_EQ(engine.getDefaultFlags(error), 0u);
    EXPECT_EQ(error, "The configuration file has a missing root node.");
    error.clear();
    EXPECT_EQ(engine.getTotalTasks(1, error), 0);
    EXPECT_EQ(error, "The configuration file has a missing root node.");
    // The preset text shows that getRptEmailAddr leaves the error untouched for a missing root
    // while returning empty text.
    error = "unchanged";
    EXPECT_STREQ(engine.getRptEmailAddr(error), "");
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(engine.getConfigFileVersion(), nullptr);
}

// A sysinfo section sets flag 1 and a corvan section flag 2, so both give 3; other options set
// nothing. getTotalTasks counts the tasks of the sections its mask selects: 15 takes all of them,
// 1 sysinfo alone and 0 none.
TEST_F(ConfigTest, DefaultFlagsAndTaskCounts) {
    // In the fourth case, only the two OS tasks in the Product of the first corvan section count,
    // not the Bad element beside it nor the later CORVAN section. The fifth case has a Section
    // without option, an option with a trailing blank and a Task element, and none of them counts.
    // In the sixth, an empty corvan section still sets its flag, and the text before OS is not
    // counted.
    struct Case {
        const char* sections;
        uint32_t defaultFlags;
        int32_t countAll;
        int32_t countSysinfo;
    } cases[] = {
        {"<Section option='SysInfo'><OS/><!-- c --><Proc/></Section>", 1, 2, 2},
        {"<Section option='sysinfo'><OS/></Section><Section option='malware'><a/><b/></Section>", 1, 3, 1},
        {"<Section option='scan'><a/><b/><!-- c --></Section><Section option='malware'><a/></Section>", 0, 4, 0},
        {"<Section option='corvan'><Product name='a'><OS/><OS/></Product><Bad/></Section>"
         "<Section option='CORVAN'><Product/><Product/><Product/></Section>",
         2, 2, 0},
        {"<Section><OS/></Section><Section option='sysinfo '><OS/></Section><Task option='sysinfo'/>", 0, 0, 0},
        {"<Section option='corvan'/><Section option='sysinfo'>text<OS/></Section>", 3, 1, 1},
    };
    for (const Case& c : cases) {
        // Each case is wrapped in a bare DiagConfig root without version or other attributes.
        Cdiagcore engine = engineWith(std::string("<DiagConfig>") + c.sections + "</DiagConfig>");
        std::string error;
        EXPECT_EQ(engine.getDefaultFlags(error), c.defaultFlags) << c.sections;
        EXPECT_EQ(error, "") << c.sections;
        EXPECT_EQ(engine.getTotalTasks(15, error), c.countAll) << c.sections;
        EXPECT_EQ(engine.getTotalTasks(1, error), c.countSysinfo) << c.sections;
        EXPECT_EQ(engine.getTotalTasks(0, error), 0) << c.sections;
    }
}

// Of two sections whose options differ only in case, the first in the file is the one returned.
TEST_F(ConfigTest, FirstSectionOfANameWins) {
    Cdiagcore engine = engineWith(
        "<DiagConfig><Section option='Malware'><first/></Section><Section option='malware'><second/></Section>"
        "</DiagConfig>");
    std::string error;
    // getDocPtr hands over the parsed document; the elements taken from it below belong to that
    // document and stay valid only while doc lives.
    const std::unique_ptr<TiXmlDocument> doc = CdiagcoreTest::getDocPtr(engine, error);
    ASSERT_NE(doc, nullptr);
    TiXmlElement* section = CdiagcoreTest::getMalwareRoot(engine, CdiagcoreTest::getRootElement(engine, doc.get()));
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section->FirstChildElement()->Value(), "first");
    // Both lookups give null for a null argument.
    EXPECT_EQ(CdiagcoreTest::getSysinfoRoot(engine, nullptr), nullptr);
    EXPECT_EQ(CdiagcoreTest::getRootElement(engine, nullptr), nullptr);
}

// Megabytes in wide arithmetic: no value wraps round to a smaller limit or to none. Values out of
// range are refused by the run (and -check) and give no limit here.
TEST_F(ConfigTest, MaxsizeIsMegabytesInWideArithmetic) {
    // Megabytes become bytes in 64 bits. 4096 gives 4096 * 1048576 = 4294967296, which would wrap
    // to 0 in 32 bits, and 4097 gives 4097 << 20 where 32 bits would leave 1048576. A leading
    // blank, a plus sign and trailing letters are read as in ' +7mb', which gives 7 * 1048576. A
    // negative value, a non-number, no attribute, and 2147483648, one past the largest accepted,
    // all give 0.
    struct Case {
        const char* attribute;
        uint64_t bytes;
    } cases[] = {
        {"maxsize='10'", 10u * 1048576u},  {"maxsize='4096'", 4ull << 30},     {"maxsize='-1'", 0},
        {"maxsize=' +7mb'", 7u * 1048576u}, {"maxsize='abc'", 0},              {"", 0},
        {"maxsize='4097'", 4097ull << 20}, {"maxsize='2147483648'", 0},
    };
    for (const Case& c : cases) {
        // The attribute goes straight onto the root element; the empty case leaves the root bare.
        Cdiagcore engine = engineWith(std::string("<DiagConfig ") + c.attribute + "/>");
        EXPECT_EQ(CdiagcoreTest::getMaxFileSize(engine), c.bytes) << c.attribute;
    }
}

// Pointers returned earlier must keep their text after the file is rewritten and read again. A
// missing version gives null, and a missing address gives empty text.
TEST_F(ConfigTest, VersionAndAddressAreReadAfreshAndStayValid) {
    Cdiagcore engine = engineWith("<DiagConfig version='2.1' email='support@corvan.example'/>");
    const char* version = engine.getConfigFileVersion();
    std::string error;
    const char* email = engine.getRptEmailAddr(error);
    sim.writeFile(kPath, "<DiagConfig/>");
    EXPECT_EQ(engine.getConfigFileVersion(), nullptr) << "no version: null, not the empty text";
    EXPECT_STREQ(engine.getRptEmailAddr(error), "");
    EXPECT_STREQ(version, "2.1");
    EXPECT_STREQ(email, "support@corvan.example");
}

// isWow64 is false after construction and is set anew from the simulated system each time the file
// is loaded, here through getConfigFileVersion.
TEST_F(ConfigTest, LoadingRefreshesWow64) {
    Cdiagcore engine = engineWith("<DiagConfig/>");
    EXPECT_FALSE(engine.isWow64);
    engine.getConfigFileVersion();
    EXPECT_TRUE(engine.isWow64);
    sim.system.is64BitWindows = false;
    engine.getConfigFileVersion();
    EXPECT_FALSE(engine.isWow64);
}
