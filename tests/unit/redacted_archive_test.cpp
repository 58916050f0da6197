// A redacted archive: entry names and the text of every entry with the run's names and
// addresses replaced, in each encoding and across the blocks a large file is read in; files that
// are no text left out (or kept, as asked) and listed; the observer of an addition still sees
// the file's own bytes. And a whole redacted run: its archive's name, its documents, its key.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/log_text.h"
#include "engine/core/redaction_names.h"
#include "engine/files/sha1.h"
#include "engine/redact/redactor.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"

using namespace zep;

namespace {

// The simulated user's temp folder; the run writes zeplog.xml here, and the key goes into its zep
// subfolder.
const std::string kTemp = "C:\\Users\\support\\AppData\\Local\\Temp\\";
const std::string kZip = kTemp + "zep\\PC042_test_zeplog.zip";

// Upper-cases ASCII through unsigned char, because std::toupper of a negative char is undefined.
// Comparing upper-cased text catches an original in any casing, as the matcher ignores case.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Hex SHA-1 of the given bytes, used to check that the SHA1 attributes in the log match the files'
// unredacted content.
std::string sha1Of(const std::string& data) {
    Sha1Context context;
    context.update(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    uint8_t digest[20];
    context.finalise(digest);
    return toHexString(digest, sizeof digest);
}

// ASCII widened to UTF-16LE behind an FF FE mark; only right for ASCII input.
std::string utf16(const std::string& ascii) {
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) out += c, out += '\0';
    return out;
}

// Each test starts with qzip installed in the simulation and the archive's zep folder made on the
// host side. The redactor knows one host and one user and gets no code-page converter.
class RedactedArchiveTest : public SimTest {
protected:
    RedactedArchiveTest() {
        installQzip(sim);
        std::filesystem::create_directories(sim.hostPath(kTemp + "zep"));
        redact::Names names;
        names.hosts = {"PC042"};
        names.users = {"jsmith"};
        redactor = std::make_shared<redact::Redactor>(names, nullptr);
    }
    std::shared_ptr<redact::Redactor> redactor;
};

TEST_F(RedactedArchiveTest, NamesAndTextAreRedactedAndFilesThatAreNoTextLeftOut) {
    // A large log whose names stand on both sides of the blocks it is read in.
    std::string large;
    while (large.size() < (9u << 20)) large += "line " + std::to_string(large.size()) + ": PC042 asked 10.1.2.3\r\n";
    // Built with an explicit length of 16 because of the embedded NUL; the NUL is what makes the
    // file count as no text.
    const std::string binary("MZ\x90\0PC042 jsmith", 16);
    sim.writeFile("C:\\Users\\jsmith\\notes.txt", "PC042 at 10.1.2.3 for JSmith");
    sim.writeFile("C:\\Data\\wide.log", utf16("host PC042\r\n"));
    sim.writeFile("C:\\Data\\plain.txt", "nothing to replace");
    sim.writeFile("C:\\Data\\large.log", large);
    sim.writeFile("C:\\Data\\crash.dmp", binary);

    ZipArchive zip;
    ASSERT_TRUE(zip.open(kZip));
    // false means a file that is no text is left out; the kept archive below passes true.
    zip.redactWith(redactor, false);
    std::string seen;
    // The observer gets the bytes read from the file, while the archived entry gets the redacted
    // text. The user folder in the path also turns into user-1 in the entry name.
    const ArchiveAddition notes =
        zip.add("C:\\Users\\jsmith\\notes.txt", 0, false, [&](const char* b, size_t n) { seen.append(b, n); });
    EXPECT_TRUE(notes.added);
    EXPECT_TRUE(notes.shown);
    EXPECT_EQ(seen, "PC042 at 10.1.2.3 for JSmith") << "the observer sees the file's own bytes";
    for (const char* path : {"C:\\Data\\wide.log", "C:\\Data\\plain.txt", "C:\\Data\\large.log"})
        EXPECT_TRUE(zip.addFile(path, 0)) << path;
    // A left-out file is not added but is still reported. failedToArchive appends the reason in
    // parentheses to the given prefix.
    const ArchiveAddition dump = zip.add("C:\\Data\\crash.dmp", 0, false);
    EXPECT_FALSE(dump.added);
    EXPECT_TRUE(dump.leftOut);
    EXPECT_EQ(failedToArchive("Failed to archive", dump), "Failed to archive (left out: not redactable)");
    // The archive is read only after settle; every test here calls settle before reading the zip.
    zip.settle();

    const ZipRead read = readZip(sim.hostPath(kZip));
    ASSERT_TRUE(read.ok()) << read.problems[0];
    std::vector<std::string> names;
    for (const auto& e : read.entries) names.push_back(e.name);
    // Entries keep the order of the additions, and the dump has no entry.
    EXPECT_EQ(names, (std::vector<std::string>{"Users/user-1/notes.txt", "Data/wide.log", "Data/plain.txt", "Data/large.log"}));
    EXPECT_EQ(read.entries[0].data, "host-1 at 192.0.2.3 for user-1");
    EXPECT_EQ(read.entries[1].data, utf16("host host-1\r\n"));
    EXPECT_EQ(read.entries[2].data, "nothing to replace");
    // The large log is checked only for absence of the originals, in any case, across all its
    // blocks.
    EXPECT_EQ(upper(read.entries[3].data).find("PC042"), std::string::npos);
    EXPECT_EQ(read.entries[3].data.find("10.1.2.3"), std::string::npos);
    // The left-out file is listed with its entry name and the size of its own bytes, so the
    // manifest can report it.
    ASSERT_EQ(zip.unredactedFiles().size(), 1u);
    EXPECT_EQ(zip.unredactedFiles()[0].entry, "Data/crash.dmp");
    EXPECT_EQ(zip.unredactedFiles()[0].size, binary.size());
    EXPECT_TRUE(zip.unredactedFiles()[0].leftOut);
    // Redacted copies named zepredact-... are made in the archive's folder, and none may remain
    // once the archive has settled.
    for (const auto& file : std::filesystem::directory_iterator(sim.hostPath(kTemp + "zep")))
        EXPECT_EQ(file.path().filename().string().find("zepredact-"), std::string::npos) << "a copy was left behind";

    // Asked to keep them, such files go in as they are.
    ZipArchive kept;
    const std::string keptZip = kTemp + "zep\\kept.zip";
    ASSERT_TRUE(kept.open(keptZip));
    kept.redactWith(redactor, true);
    EXPECT_TRUE(kept.addFile("C:\\Data\\crash.dmp", 0));
    kept.settle();
    const ZipRead keptRead = readZip(sim.hostPath(keptZip));
    ASSERT_EQ(keptRead.entries.size(), 1u);
    EXPECT_EQ(keptRead.entries[0].data, binary);
    ASSERT_EQ(kept.unredactedFiles().size(), 1u);
    // A kept file is still listed as unredacted, with leftOut false.
    EXPECT_FALSE(kept.unredactedFiles()[0].leftOut);
}

// A copy is never made over a file that stands at its name.
TEST_F(RedactedArchiveTest, TheCopyTakesAFreeName) {
    // A stranger's file already holds the first copy name; after settle it must be unchanged, and
    // the entry must still carry the redacted text.
    sim.writeFile(kTemp + "zep\\zepredact-1.tmp", "someone else's");
    sim.writeFile("C:\\Data\\a.txt", "PC042");
    ZipArchive zip;
    ASSERT_TRUE(zip.open(kZip));
    zip.redactWith(redactor, false);
    EXPECT_TRUE(zip.addFile("C:\\Data\\a.txt", 0));
    zip.settle();
    EXPECT_EQ(sim.readFile(kTemp + "zep\\zepredact-1.tmp"), "someone else's");
    EXPECT_EQ(readZip(sim.hostPath(kZip)).entries.at(0).data, "host-1");
}

// The engine reads its configuration from C:\cfg\zepconfig.xml; each test writes that file before
// the run.
class RedactedRunTest : public SimTest {
protected:
    RedactedRunTest() { installQzip(sim); }
    Cdiagcore engine{"C:\\cfg\\zepconfig.xml"};
};

// The simulated account is called support, so its profile path becomes user-1. The file names
// carry the host name, so entry names must change as well. The 7-byte dump holds NULs and is
// reported as not redactable.
TEST_F(RedactedRunTest, TheArchiveHoldsNoNameOfTheComputerAndTheKeyStaysBeside) {
    const std::string data = "C:\\Users\\support\\AppData\\Local\\data\\";
    sim.writeFile(data + "PC042-notes.txt", "support logged on to PC042 from 10.20.30.40");
    sim.writeFile(data + "PC042-crash.dmp", std::string("\0\1PC042", 7));
    sim.writeFile(data + "plain.txt", "nothing to replace");
    sim.writeFile("C:\\cfg\\zepconfig.xml",
                  "<?xml version=\"1.0\"?><DiagConfig version=\"7.1\"><Section option='sysinfo'>"
                  "<CollectFiles path='" + data + "*.*' checksums='true'/></Section></DiagConfig>");
    engine.redact = true;
    char message[512];
    ASSERT_TRUE(engine.collectInfo(kFlagSysinfo, nullptr, message)) << message;
    ASSERT_TRUE(engine.archiveZepConfigAndLog());

    const std::string archiveName = engine.logsArchiveFile.substr(engine.logsArchiveFile.rfind('\\') + 1);
    EXPECT_EQ(archiveName.rfind("host-1_", 0), 0u) << archiveName;
    const ZipRead zip = readZip(sim.hostPath(engine.logsArchiveFile));
    ASSERT_TRUE(zip.ok()) << zip.problems[0];
    // At least the three collected files plus the run's own documents, zepmanifest.json among
    // them. No entry name or content may hold an original in any case.
    ASSERT_GE(zip.entries.size(), 5u);
    for (const ZipEntryRead& e : zip.entries) {
        for (const char* original : {"PC042", "SUPPORT", "10.20.30.40"}) {
            EXPECT_EQ(upper(e.name).find(original), std::string::npos) << e.name;
            EXPECT_EQ(upper(e.data).find(original), std::string::npos) << e.name << " holds " << original;
        }
    }
    const ZipEntryRead* notes = zip.find("Users/user-1/AppData/Local/data/host-1-notes.txt");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->data, "user-1 logged on to host-1 from 192.0.2.40");

    const nlohmann::json manifest = nlohmann::json::parse(zip.find("zepmanifest.json")->data);
    EXPECT_EQ(manifest["archive"]["redacted"], true);
    ASSERT_EQ(manifest["archive"]["notRedactable"].size(), 1u);
    EXPECT_EQ(manifest["archive"]["notRedactable"][0]["name"], "Users/user-1/AppData/Local/data/host-1-crash.dmp");
    EXPECT_EQ(manifest["archive"]["notRedactable"][0]["size"], 7);
    EXPECT_EQ(manifest["archive"]["notRedactable"][0]["status"], "left out: not redactable");

    // The digests in the log are those of the files themselves.
    const std::string log = sim.readFile(kTemp + "zeplog.xml");
    for (const std::string content : {"support logged on to PC042 from 10.20.30.40", "nothing to replace"})
        EXPECT_NE(log.find("SHA1=\"" + sha1Of(content) + "\""), std::string::npos) << content;

    // The key is written into the zep folder, outside the archive.
    EXPECT_EQ(engine.redactKeyFile, kTemp + "zep\\zepredact-key.txt");
    const std::string key = sim.readFile(engine.redactKeyFile);
    for (const char* line : {"host-1\tPC042\r\n", "user-1\tsupport\r\n", "192.0.2.40\t10.20.30.40\r\n"})
        EXPECT_NE(key.find(line), std::string::npos) << line;
}

// An unreadable word list must fail the run before the log or the zep folder exists.
TEST_F(RedactedRunTest, AWordListThatCannotBeReadFailsTheRunBeforeAnythingIsMade) {
    sim.writeFile("C:\\cfg\\zepconfig.xml", "<?xml version=\"1.0\"?><DiagConfig version=\"7.1\"><Section option='sysinfo'/></DiagConfig>");
    engine.redact = true;
    engine.redactWordsFile = "C:\\cfg\\missing-words.txt";
    char message[512];
    EXPECT_FALSE(engine.collectInfo(kFlagSysinfo, nullptr, message));
    EXPECT_NE(std::string(message).find("The word list C:\\cfg\\missing-words.txt cannot be read"), std::string::npos) << message;
    EXPECT_FALSE(sim.exists(kTemp + "zep\\zeplog.xml"));
    EXPECT_FALSE(std::filesystem::exists(sim.hostPath(kTemp + "zep")));
}

TEST_F(RedactedRunTest, AWordListWithEmptyAndLongLinesAndManyWords) {
    std::string list = "\xEF\xBB\xBF\r\n  Bluebird \r\n\r\n" + std::string(100000, 'q') + "\r\n";
    for (int i = 0; i < 10000; ++i) list += "code" + std::to_string(i) + "\n";
    sim.writeFile("C:\\cfg\\words.txt", list);
    redact::Names names;
    std::string error;
    ASSERT_TRUE(readRedactionWords("C:\\cfg\\words.txt", names.words, error)) << error;
    ASSERT_EQ(names.words.size(), 10002u);
    redact::Redactor redactor(names, nullptr);
    EXPECT_EQ(redactor.text("bluebird code9999 code10000 " + std::string(100000, 'Q')), "word-1 word-10002 code10000 word-2");
}

}  // namespace
