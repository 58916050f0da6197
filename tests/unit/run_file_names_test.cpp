// Names that the configuration turns into files of a run: each must be a plain file name in the
// log folder; a run writes and deletes nothing else. Also the archive's name: never one that is
// taken.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/driver.h"
#include "engine/core/helpers.h"
#include "engine/files/registry_path.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"

using namespace zep;

namespace {

const char* const kConfig = "C:\\cfg\\zepconfig.xml";
const char* const kLogFolder = "C:\\p\\out";
const char* const kVictim = "C:\\p\\victim.txt";
const char* const kUserFile = "C:\\p\\out\\notes.txt";

// A host path with forward slashes only: a Windows host writes some of them with backslashes.
std::string hostKey(std::string hostPath) {
    std::replace(hostPath.begin(), hostPath.end(), '\\', '/');
    return hostPath;
}

// Every file below the simulated root with its content.
std::map<std::string, std::string> filesOnDisk(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[hostKey(entry.path().string())] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The attribute of every element of the main log, in document order, that carries it.
std::vector<std::string> attributesIn(const std::string& xml, const char* name) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    std::vector<std::string> found;
    std::vector<const TiXmlElement*> pending{doc.RootElement()};
    while (!pending.empty()) {
        const TiXmlElement* e = pending.back();
        pending.pop_back();
        if (!e) continue;
        if (const char* value = e->Attribute(name)) found.push_back(value);
        std::vector<const TiXmlElement*> children;
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) children.push_back(c);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return found;
}

}  // namespace

TEST(FileNameTest, PlainNamesPassAndOthersAreExplained) {
    struct Case {
        const char* name;
        const char* problem;
    } cases[] = {
        {"reg-dump.xml", ""},
        {"%NOSUCHVAR%_mal.xml", ""},
        {"CONSOLE.xml", ""},
        {"COM10.txt", ""},
        {".hidden", ""},
        {"", "it is empty"},
        {"..\\victim.txt", "it holds a path separator"},
        {"sub/x.xml", "it holds a path separator"},
        {"\\\\server\\share\\x", "it holds a path separator"},
        {"C:victim.txt", "it names a drive or a stream (\":\")"},
        {"log.xml:hidden", "it names a drive or a stream (\":\")"},
        {".", "it names a folder"},
        {"..", "it names a folder"},
        {"NUL", "it is the device NUL"},
        {"con.txt", "it is the device CON"},
        {"Aux .log", "it is the device AUX"},
        {"com1", "it is the device COM1"},
        {"LPT9.xml.bak", "it is the device LPT9"},
        {"prn", "it is the device PRN"},
        {"COM\xC2\xB9.xml", "it is the device COM\xC2\xB9"},  // superscript one
        {"lpt\xC2\xB3", "it is the device LPT\xC2\xB3"},     // superscript three
        {"COM\xC2\xB9\xC2\xB9.xml", ""},
        {"log.xml.", "it ends in a dot or a blank"},
        {"log.xml ", "it ends in a dot or a blank"},
        {"log*.xml", "it holds a character that a file name cannot hold"},
        {"a\tb", "it holds a character that a file name cannot hold"},
    };
    for (const Case& c : cases) EXPECT_EQ(fileNameProblem(c.name), c.problem) << c.name;
}

class RunFileNamesTest : public SimTest {
protected:
    RunFileNamesTest() {
        installQzip(sim);
        sim.writeFile(kVictim, "precious");
        sim.writeFile(kUserFile, "mine");
        sim.setEnv("VICTIM", "..\\victim.txt");
        sim.setString(RegView::Own, "HKCU\\Software\\Test", "Value", "data");
    }

    // One run with the sections given, by an engine that lives until the next run (and holds the
    // log folder until then); the run itself must succeed.
    Cdiagcore& run(const std::string& sections) {
        sim.writeFile(kConfig, "<?xml version=\"1.0\"?><DiagConfig version=\"3\">" + sections + "</DiagConfig>");
        engine_.reset();
        engine_ = std::make_unique<Cdiagcore>(kConfig);
        char buffer[512];
        EXPECT_TRUE(engine_->collectInfo(kFlagSysinfo | kFlagCorvan, kLogFolder, buffer)) << buffer;
        return *engine_;
    }

private:
    std::unique_ptr<Cdiagcore> engine_;
};

// Every kind of name with every kind of hostile value: the results meant for an extra log reach
// the main log with the reason ("LogError"), a registry dump task fails with it ("Error"), and
// nothing outside the log folder is written, nor any file there that the run did not create.
TEST_F(RunFileNamesTest, HostileNamesFailTheirFileAndNothingElseIsTouched) {
    struct Kind {
        const char* name;
        std::string sections;  // NAME stands for the value
        const char* errorAttribute;
    } kinds[] = {
        {"sectionlog", "<Section option='sysinfo' sectionlog='NAME'><T id='1'/></Section>", "LogError"},
        {"log", "<Section option='sysinfo'><T id='1' log='NAME' endlog=''/></Section>", "LogError"},
        {"productlog", "<Section option='corvan'><Product name='P' productlog='NAME'><T/></Product></Section>",
         "LogError"},
        {"reglog",
         "<Section option='sysinfo'><CollectReg reg='HKEY_CURRENT_USER\\Software\\Test' reglog='NAME'/>"
         "<CollectReg reg='HKEY_CURRENT_USER\\Software\\Test' regendlog='yes'/></Section>",
         "Error"},
    };
    struct Value {
        const char* name;
        const char* shown;  // as the error names it
        const char* reason;
    } values[] = {
        {"..\\victim.txt", "..\\victim.txt", "it holds a path separator"},
        {"C:\\p\\victim.txt", "C:\\p\\victim.txt", "it holds a path separator"},
        {"%VICTIM%", "..\\victim.txt", "it holds a path separator"},
        {"C:victim.txt", "C:victim.txt", "it names a drive or a stream (\":\")"},
        {"log.xml:stream", "log.xml:stream", "it names a drive or a stream (\":\")"},
        {"..", "..", "it names a folder"},
        {"NUL.xml", "NUL.xml", "it is the device NUL"},
        {"com3", "com3", "it is the device COM3"},
        {"victim.txt.", "victim.txt.", "it ends in a dot or a blank"},
        {"notes.txt", "notes.txt",
         "a file of that name was in the log folder before this run, which writes only files it creates"},
        {"zeplog.xml", "zeplog.xml",
         "a file of that name was in the log folder before this run, which writes only files it creates"},
    };
    const std::string root = sim.hostPath("C:\\");
    for (const Kind& kind : kinds) {
        for (const Value& value : values) {
            SCOPED_TRACE(std::string(kind.name) + "=" + value.name);
            std::string sections = kind.sections;
            sections.replace(sections.find("NAME"), 4, value.name);
            std::map<std::string, std::string> before = filesOnDisk(root);
            Cdiagcore& engine = run(sections);
            EXPECT_TRUE(engine.archiveZepConfigAndLog());

            const std::string expected =
                std::string("The file name \"") + value.shown + "\" cannot be used: " + value.reason + ".";
            const std::vector<std::string> errors = attributesIn(sim.readFile(engine.logFile), kind.errorAttribute);
            EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end())
                << (errors.empty() ? "no errors" : errors.front());
            EXPECT_EQ(sim.readFile(kVictim), "precious");
            EXPECT_EQ(sim.readFile(kUserFile), "mine");

            // Outside the log folder nothing changed (the configuration aside); inside it the run
            // left its log and archive.
            std::map<std::string, std::string> after = filesOnDisk(root);
            const std::string inLogFolder = hostKey(sim.hostPath(std::string(kLogFolder) + "\\"));
            for (auto* files : {&before, &after})
                for (auto it = files->begin(); it != files->end();)
                    it = (it->first.rfind(inLogFolder, 0) == 0 && it->first != hostKey(sim.hostPath(kUserFile))) ||
                                 it->first == hostKey(sim.hostPath(kConfig))
                             ? files->erase(it)
                             : std::next(it);
            EXPECT_EQ(after, before);
        }
    }
}

// A run deletes at its end only the files it created, and writes over none that was there: a
// registry dump whose name a file in the log folder has (left by a stopped run, or someone's)
// takes the next counted name.
TEST_F(RunFileNamesTest, TheRunDeletesOnlyFilesItCreated) {
    const std::string leftOver = std::string(kLogFolder) + "\\REG-HKCU-Software-Test.xml";
    sim.writeFile(leftOver, "left by an earlier run");
    Cdiagcore& engine =
        run("<Section option='sysinfo' sectionlog='own.xml'><CollectReg reg='HKEY_CURRENT_USER\\Software\\Test'/>"
            "<CollectReg reg='HKEY_CURRENT_USER\\Software\\Test' reglog='shared.xml' regendlog=''/></Section>");
    EXPECT_EQ(sim.readFile(leftOver), "left by an earlier run");
    EXPECT_FALSE(sim.exists(std::string(kLogFolder) + "\\own.xml"));
    EXPECT_FALSE(sim.exists(std::string(kLogFolder) + "\\shared.xml"));
    EXPECT_FALSE(sim.exists(std::string(kLogFolder) + "\\REG-HKCU-Software-Test(2).xml"));
    const std::vector<std::string> archived = engine.archivedFiles;
    EXPECT_NE(std::find(archived.begin(), archived.end(), std::string(kLogFolder) + "\\REG-HKCU-Software-Test(2).xml"),
              archived.end());
    EXPECT_EQ(std::find(archived.begin(), archived.end(), leftOver), archived.end());
}

// The name of a key's dump is made a file name after its references are expanded: no value of a
// variable leads it out of the log folder, and the file made is the run's own, new.
TEST_F(RunFileNamesTest, ARegistryDumpNameStaysInTheLogFolderWhateverItsVariablesHold) {
    struct Case {
        const char* value;
        const char* file;  // in the log folder
    } cases[] = {
        {"..\\..\\..\\victim", "REG-HKCU-Software-..-..-..-victim.xml"},
        {"C:\\p\\victim.txt", "REG-HKCU-Software-C_-p-victim.txt.xml"},
        {"%VICTIM%", "REG-HKCU-Software-%VICTIM%.xml"},  // expanded once, not again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        sim.setEnv("X", c.value);
        std::map<std::string, std::string> before = filesOnDisk(sim.hostPath("C:\\"));
        Cdiagcore& engine = run("<Section option='sysinfo'><CollectReg reg='HKEY_CURRENT_USER\\Software\\%X%'/></Section>");
        const std::vector<std::string> outputs = attributesIn(sim.readFile(engine.logFile), "OutputFileFailed");
        EXPECT_TRUE(outputs.empty()) << outputs.front();
        const std::vector<std::string> errors = attributesIn(sim.readFile(engine.logFile), "Error");
        EXPECT_EQ(errors, std::vector<std::string>{"Key or value not found"});
        EXPECT_EQ(sim.readFile(kVictim), "precious");
        const std::vector<std::string> archived = engine.archivedFiles;
        EXPECT_NE(std::find(archived.begin(), archived.end(), std::string(kLogFolder) + "\\" + c.file), archived.end());
        // Nothing outside the log folder was made or changed.
        std::map<std::string, std::string> after = filesOnDisk(sim.hostPath("C:\\"));
        const std::string inLogFolder = hostKey(sim.hostPath(std::string(kLogFolder) + "\\"));
        // The log folder holds the run's own files, some of them (the report page, the manifest)
        // replaced by every run.
        for (auto* files : {&before, &after})
            for (auto it = files->begin(); it != files->end();)
                it = it->first.rfind(inLogFolder, 0) == 0 || it->first == hostKey(sim.hostPath(kConfig))
                         ? files->erase(it)
                         : std::next(it);
        EXPECT_EQ(after, before);
    }
}

// A key whose dump name would pass what a file name may hold gets a shortened name of its own;
// the dump names the whole key.
TEST_F(RunFileNamesTest, ADumpOfAKeyWithALongNameHasAShortenedNameOfItsOwn) {
    const std::string leaf(255, 'k');
    const std::string key = "HKCU\\Software\\Long\\" + leaf;
    sim.setString(RegView::Own, key, "Value", "data");
    sim.setString(RegView::Own, key.substr(0, key.size() - 1) + "j", "Value", "other");
    Cdiagcore& engine = run("<Section option='sysinfo'><CollectReg reg='HKEY_CURRENT_USER\\Software\\Long\\" + leaf +
                            "'/><CollectReg reg='HKEY_CURRENT_USER\\Software\\Long\\" + leaf.substr(1) + "j'/></Section>");
    const std::string log = sim.readFile(engine.logFile);
    EXPECT_EQ(attributesIn(log, "Success"), (std::vector<std::string>{"Registry data archived", "Registry data archived"}));
    const std::vector<std::string> outputs = attributesIn(log, "OutputFile");
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_NE(outputs[0], outputs[1]);
    for (const std::string& output : outputs) {
        const std::string name = output.substr(output.rfind('\\') + 1);
        EXPECT_EQ(name.size(), kLongestDumpFileName) << name;
        EXPECT_EQ(name.rfind("REG-HKCU-Software-Long-kkk", 0), 0u) << name;
    }
    EXPECT_TRUE(engine.archiveZepConfigAndLog());
}

// Runs in one second into one folder each get an archive of their own, and the samples archive
// that goes with it is free as well.
TEST_F(RunFileNamesTest, RunsInTheSameSecondTakeNumberedArchiveNames) {
    const std::string folder = std::string(kLogFolder) + "\\";
    sim.writeFile(folder + "PC042_20121003_141502_3_zepsamples.zip", "someone's");
    std::vector<std::string> archives;
    for (int i = 0; i < 4; ++i) {
        Cdiagcore& engine = run("<Section option='sysinfo'><T id='1'/></Section>");
        ASSERT_TRUE(engine.archiveZepConfigAndLog());
        archives.push_back(engine.getLogsArchiveLocation());
    }
    EXPECT_EQ(archives, (std::vector<std::string>{folder + "PC042_20121003_141502_zeplog.zip",
                                                  folder + "PC042_20121003_141502_2_zeplog.zip",
                                                  folder + "PC042_20121003_141502_4_zeplog.zip",
                                                  folder + "PC042_20121003_141502_5_zeplog.zip"}));
    for (const std::string& archive : archives) EXPECT_TRUE(sim.exists(archive)) << archive;
    EXPECT_EQ(sim.readFile(folder + "PC042_20121003_141502_3_zepsamples.zip"), "someone's");

    EXPECT_EQ(freeArchiveName("C:\\nowhere\\", "PC042_20121003_141502_zeplog.zip"), "PC042_20121003_141502_zeplog.zip");
}

// The computer's name comes from the environment: one that would lead the archive out of the log
// folder fails the run before anything is written there.
TEST_F(RunFileNamesTest, AComputerNameThatIsNoFileNameFailsTheRun) {
    sim.setEnv("COMPUTERNAME", "..\\..\\elsewhere");
    sim.writeFile(kConfig, "<?xml version=\"1.0\"?><DiagConfig><Section option='sysinfo'/></DiagConfig>");
    Cdiagcore engine(kConfig);
    char buffer[512];
    EXPECT_FALSE(engine.collectInfo(kFlagSysinfo, kLogFolder, buffer));
    EXPECT_STREQ(buffer,
                 "Failed to create archive file.\nThe archive's name \"..\\..\\elsewhere_20121003_141502_zeplog.zip\" "
                 "cannot be used: it holds a path separator.\n");
    EXPECT_FALSE(sim.exists(std::string(kLogFolder) + "\\zeplog.xml"));
}
