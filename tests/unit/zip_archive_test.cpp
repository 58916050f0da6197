// The archive object over the zip library in the simulated program folder, the output file
// names and the archiving of the configuration and the main log.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"

namespace {

const std::string kTemp = "C:\\Users\\support\\AppData\\Local\\Temp\\";
const std::string kZip = kTemp + "zep\\PC042_test_zeplog.zip";

// Bytes whose every position can be told apart: position i holds part of the number i / 8.
std::string countingBytes(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i / 8) >> ((i % 4) * 8));
    return s;
}

class ZipArchiveTest : public SimTest {
protected:
    ZipArchiveTest() {
        installQzip(sim);
        std::filesystem::create_directories(sim.hostPath(kTemp + "zep"));
    }
    ZipRead archive() {
        zip.settle();
        return readZip(sim.hostPath(kZip));
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : archive().entries) out.push_back(e.name);
        return out;
    }
    void makeSparse(const std::string& path, uint64_t size) {
        sim.writeFile(path, "x");
        std::filesystem::resize_file(sim.hostPath(path), size);
    }
    ZipArchive zip;
};

TEST_F(ZipArchiveTest, AddsEachFileOnceUnderItsPathWithoutTheDrive) {
    sim.writeFile("C:\\Data\\a.txt", "alpha alpha alpha");
    sim.writeFile("C:\\Data\\Sub\\b.bin", std::string("\0\1\2\3", 4));
    ASSERT_TRUE(zip.open(kZip));
    EXPECT_FALSE(sim.exists(kZip)) << "the zip exists from the first addition on";

    EXPECT_TRUE(zip.addFile("C:\\Data\\a.txt", 0));
    EXPECT_TRUE(zip.addFile("C:\\Data\\Sub\\b.bin", 0));
    EXPECT_TRUE(zip.addFile("C:\\Data\\a.txt", 0));

    const ZipRead read = archive();
    ASSERT_TRUE(read.ok()) << read.problems[0];
    EXPECT_EQ(names(), (std::vector<std::string>{"Data/a.txt", "Data/Sub/b.bin"}));
    EXPECT_EQ(read.find("Data/a.txt")->data, "alpha alpha alpha");
    EXPECT_EQ(read.find("Data/Sub/b.bin")->data, std::string("\0\1\2\3", 4));
}

// A stop abandons the large file being added (or copied for a cut) when it comes; the archive
// keeps what came before, the failure says why, and no copy is left behind. What is added after
// the stop (what the run keeps of a stopped command, the logs) goes in whole, whatever its size.
TEST_F(ZipArchiveTest, AStopAbandonsOnlyTheLargeFileBeingAddedWhenItComes) {
    struct Case {
        const char* what;
        uint64_t cut;
    } cases[] = {{"whole", 0}, {"cut", 12 << 20}};
    sim.writeFile("C:\\Data\\a.txt", "alpha");
    sim.writeFile("C:\\Data\\large.log", countingBytes(20 << 20));
    sim.writeFile("C:\\Data\\later.log", countingBytes(6 << 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(sim.hostPath(kZip));
        ZipArchive archive;
        std::atomic<bool> stop{false};
        ASSERT_TRUE(archive.open(kZip));
        archive.abandonLargeFileWhen(&stop);
        ASSERT_TRUE(archive.addFile("C:\\Data\\a.txt", 0));
        int reads = 0;
        sim.core.onCall = [&](const std::string& function) {
            if (function == "ReadFile" && ++reads == 3) stop = true;
        };
        const ArchiveAddition abandoned = archive.add("C:\\Data\\large.log", c.cut, false);
        sim.core.onCall = nullptr;
        EXPECT_FALSE(abandoned.added);
        EXPECT_TRUE(abandoned.stopped);
        EXPECT_EQ(failedToArchive("Failed to archive", abandoned),
                  "Failed to archive (the collection was stopped while the file was being added)");

        const ArchiveAddition later = archive.add("C:\\Data\\later.log", c.cut == 0 ? 0 : 5 << 20, false);
        EXPECT_TRUE(later.added) << "added after the stop";
        archive.settle();
        const ZipRead read = readZip(sim.hostPath(kZip));
        ASSERT_TRUE(read.ok()) << read.problems[0];
        ASSERT_EQ(read.entries.size(), 2u);
        EXPECT_EQ(read.entries[0].name, "Data/a.txt");
        EXPECT_EQ(read.entries[1].data.size(), c.cut == 0 ? 6u << 20 : 5u << 20);
        for (const auto& e : std::filesystem::directory_iterator(sim.hostPath(kTemp + "zep")))
            EXPECT_EQ(e.path().filename().string().find("(trunc)"), std::string::npos) << "no copy is left";
    }
}

// A file the run writes again (a command's output in two sections) is archived for each write,
// under an entry of its own. A library with the extended call takes the entry's name, so no copy
// is made; one without it archives a copy of that name.
TEST_F(ZipArchiveTest, EachWriteOfAnOutputFileHasAnEntryOfItsOwn) {
    const std::string output = kTemp + "zep\\ZEP-Sysinfo-Tasklist.csv";
    const std::string entries = "Users/support/AppData/Local/Temp/zep/";
    const std::string library = "C:\\Program Files\\Zepscope\\qzip.dll";
    for (const bool extended : {true, false}) {
        SCOPED_TRACE(extended ? "with the extended call" : "without it");
        if (!extended) sim.libraries[library].erase("ZpArchiveEntry");
        std::filesystem::remove(sim.hostPath(kZip));
        ZipArchive archive;
        ASSERT_TRUE(archive.open(kZip));
        // With the extended call, no copy is ever made: one would fail here.
        if (extended) sim.core.failOn("CreateFileA", kTemp + "zep\\ZEP-Sysinfo-Tasklist(2).csv", zep::err::kAccessDenied);
        sim.writeFile(output, "first write");
        const ArchiveAddition first = archive.addOutput(output);
        sim.writeFile(output, "second write");
        const ArchiveAddition second = archive.addOutput(output);
        sim.core.clearFailures();
        EXPECT_TRUE(first.added && second.added);
        EXPECT_EQ(first.entry, entries + "ZEP-Sysinfo-Tasklist.csv");
        EXPECT_FALSE(first.copy);
        EXPECT_EQ(second.entry, entries + "ZEP-Sysinfo-Tasklist(2).csv");
        EXPECT_TRUE(second.copy);
        EXPECT_EQ(archive.add(output, 0, false).entry, second.entry) << "the latest write is held";
        archive.settle();
        const ZipRead read = readZip(sim.hostPath(kZip));
        ASSERT_TRUE(read.ok()) << read.problems[0];
        ASSERT_EQ(read.entries.size(), 2u);
        EXPECT_EQ(read.find(first.entry)->data, "first write");
        EXPECT_EQ(read.find(second.entry)->data, "second write");
        EXPECT_FALSE(sim.exists(kTemp + "zep\\ZEP-Sysinfo-Tasklist(2).csv")) << "no copy is left";
    }
}

// A Windows name may hold an unpaired surrogate, which well-formed UTF-8 cannot: the entry takes
// U+FFFD in its place, and the addition says that the entry is not named as the file is.
TEST_F(ZipArchiveTest, AnUnpairedSurrogateBecomesTheReplacementCharacterInTheEntry) {
    sim.writeFile("C:\\Data\\a\xED\xA0\x80.log", "surrogate");
    ASSERT_TRUE(zip.open(kZip));
    const ArchiveAddition a = zip.add("C:\\Data\\a\xED\xA0\x80.log", 0, false);
    EXPECT_TRUE(a.added);
    EXPECT_EQ(a.entry, "Data/a\xEF\xBF\xBD.log");
    EXPECT_TRUE(a.copy);
    const ZipRead read = archive();
    ASSERT_TRUE(read.ok()) << read.problems[0];
    ASSERT_NE(read.find("Data/a\xEF\xBF\xBD.log"), nullptr);
    EXPECT_EQ(read.find("Data/a\xEF\xBF\xBD.log")->flags & 0x0800, 0x0800);
}

// The first addition writes the entry and then the directory that makes the file a zip: when
// the disk fills up in between, there is no archive, and the addition says so.
TEST_F(ZipArchiveTest, AFirstEntryThatCannotBeCommittedFailsAndLeavesNoArchive) {
    sim.writeFile("C:\\Data\\a.txt", "alpha");
    ASSERT_TRUE(zip.open(kZip));
    sim.core.fillDiskAfter(1);
    const ArchiveAddition a = zip.add("C:\\Data\\a.txt", 0, false);
    sim.core.resumeFileChanges();
    EXPECT_FALSE(a.added);
    EXPECT_EQ(a.error, zep::err::kDiskFull);
    EXPECT_FALSE(sim.exists(kZip));
}

TEST_F(ZipArchiveTest, OpenDeletesAnEarlierArchiveAtThePath) {
    sim.writeFile(kZip, "left over from an earlier run");
    sim.writeFile("C:\\Data\\a.txt", "alpha");
    ASSERT_TRUE(zip.open(kZip));
    EXPECT_FALSE(sim.exists(kZip));
    ASSERT_TRUE(zip.addFile("C:\\Data\\a.txt", 0));
    EXPECT_EQ(names(), std::vector<std::string>{"Data/a.txt"});
}

TEST_F(ZipArchiveTest, RefusesEmptyMissingFilesAndFolders) {
    sim.writeFile("C:\\Data\\empty.txt", "");
    sim.writeFile("C:\\Data\\keep.txt", "kept");
    ASSERT_TRUE(zip.open(kZip));
    for (const char* path : {"C:\\Data\\empty.txt", "C:\\Data\\missing.txt", "C:\\Data"}) {
        EXPECT_FALSE(zip.addFile(path, 0)) << path;
        EXPECT_FALSE(zip.addFile(path, 0)) << path << " is refused again, not taken as recorded";
    }
    EXPECT_FALSE(sim.exists(kZip));

    // Where the caller asks for it, an empty file is an empty entry.
    const ArchiveAddition empty = zip.add("C:\\Data\\empty.txt", 0, true);
    EXPECT_TRUE(empty.added);
    EXPECT_EQ(empty.entry, "Data/empty.txt");
    ASSERT_NE(archive().find("Data/empty.txt"), nullptr);
    EXPECT_EQ(archive().find("Data/empty.txt")->data, "");
}

// A name counts as archived only once its addition has worked: a file that another process held
// is tried again by a later request, and the failure tells why.
TEST_F(ZipArchiveTest, AFailedFileSaysWhyAndIsTriedAgain) {
    sim.writeFile("C:\\Data\\a.txt", "alpha");
    sim.writeFile("C:\\Data\\b.txt", "beta");
    ASSERT_TRUE(zip.open(kZip));
    for (uint64_t cut : {uint64_t{0}, uint64_t{2}}) {
        sim.core.failOn("CreateFileA", "C:\\Data\\a.txt", zep::err::kSharingViolation);
        const ArchiveAddition held = zip.add("C:\\Data\\a.txt", cut, true);
        EXPECT_FALSE(held.added) << cut;
        EXPECT_EQ(held.error, zep::err::kSharingViolation) << cut;
    }
    sim.core.clearFailures();
    EXPECT_TRUE(zip.addFile("C:\\Data\\a.txt", 0));
    EXPECT_TRUE(zip.addFile("C:\\Data\\b.txt", 0));
    EXPECT_EQ(names(), (std::vector<std::string>{"Data/a.txt", "Data/b.txt"}));
    EXPECT_FALSE(sim.exists(kTemp + "zep\\a.txt(trunc)")) << "no copy is left behind";
}

// No two entries share a name, also not one that differs only in case (unpacked on Windows, one
// would replace the other): a second file of a name already taken is archived as a copy named
// with a counter, and the addition names the entry.
TEST_F(ZipArchiveTest, EveryEntryNameIsUniqueWithoutRegardToCase) {
    const std::string copies = "Users/support/AppData/Local/Temp/zep/";
    struct Case {
        std::string path;
        std::string content;
        uint64_t cut;
        std::string entry;
        bool copy;
    } cases[] = {
        {"C:\\data\\a\\note.txt", "on C", 0, "data/a/note.txt", false},
        {"D:\\data\\a\\note.txt", "on D", 0, copies + "note(2).txt", true},
        {"E:\\data\\a\\note.txt", "on E", 0, copies + "note(3).txt", true},
        {"D:\\Data\\A\\Note.txt", "case only", 0, copies + "Note(4).txt", true},
        {"E:\\Logs\\One\\big.log", "0123456789", 4, copies + "big.log(trunc)", true},
        {"E:\\Logs\\Two\\big.log", "abcdefghij", 4, copies + "big(2).log(trunc)", true},
        {"E:\\Logs\\Three\\BIG.LOG", "ABCDEFGHIJ", 4, copies + "BIG(3).LOG(trunc)", true},
        {"E:\\Logs\\README", "no extension", 0, "Logs/README", false},
        {"F:\\Logs\\README", "another", 0, copies + "README(2)", true},
        // Case over all of Unicode, as NTFS compares names: Über and über are one name.
        {"E:\\Logs\\\xC3\x9C" "ber.log", "upper case", 4, copies + "\xC3\x9C" "ber.log(trunc)", true},
        {"F:\\Logs\\\xC3\xBC" "ber.log", "lower case", 4, copies + "\xC3\xBC" "ber(2).log(trunc)", true},
        {"E:\\Data\\\xD0\xBB\xD0\xBE\xD0\xB3", "cyrillic", 0, "Data/\xD0\xBB\xD0\xBE\xD0\xB3", false},
        {"F:\\Data\\\xD0\x9B\xD0\x9E\xD0\x93", "CYRILLIC", 0, copies + "\xD0\x9B\xD0\x9E\xD0\x93(2)", true},
    };
    ASSERT_TRUE(zip.open(kZip));
    for (const Case& c : cases) sim.writeFile(c.path, c.content);
    for (const Case& c : cases) {
        const ArchiveAddition a = zip.add(c.path, c.cut, true);
        EXPECT_TRUE(a.added) << c.path;
        EXPECT_EQ(a.entry, c.entry) << c.path;
        EXPECT_EQ(a.copy, c.copy) << c.path;
        EXPECT_EQ(a.cut, c.cut != 0) << c.path;
    }
    const ZipRead read = archive();
    ASSERT_TRUE(read.ok()) << read.problems[0];
    ASSERT_EQ(read.entries.size(), std::size(cases));
    for (const Case& c : cases) {
        const ZipEntryRead* entry = read.find(c.entry);
        ASSERT_NE(entry, nullptr) << c.entry;
        EXPECT_EQ(entry->data, c.cut ? c.content.substr(c.content.size() - c.cut) : c.content) << c.entry;
    }
    for (const auto& e : std::filesystem::directory_iterator(sim.hostPath(kTemp + "zep")))
        EXPECT_EQ(e.path().filename().string().find("note"), std::string::npos) << "copies are deleted";
}

// The archive holds what was asked for first; a later request for more of a file (the whole of
// a cut file, a longer cut) adds that under a name of its own, and one for less finds it held.
TEST_F(ZipArchiveTest, ALaterRequestForMoreOfAFileAddsIt) {
    sim.writeFile("C:\\Logs\\app.log", "0123456789");
    ASSERT_TRUE(zip.open(kZip));
    const std::string copies = "Users/support/AppData/Local/Temp/zep/";
    struct Step {
        uint64_t cut;
        std::string entry;
        bool cutEntry;
        size_t entries;
    } steps[] = {
        {4, copies + "app.log(trunc)", true, 1},
        {3, copies + "app.log(trunc)", true, 1},       // held: the cut copy has more
        {6, copies + "app(2).log(trunc)", true, 2},    // more than held: a longer cut
        {0, "Logs/app.log", false, 3},                 // the whole file
        {4, "Logs/app.log", false, 3},                 // held whole
    };
    for (const Step& s : steps) {
        const ArchiveAddition a = zip.add("C:\\Logs\\app.log", s.cut, true);
        EXPECT_TRUE(a.added) << s.cut;
        EXPECT_EQ(a.entry, s.entry) << s.cut;
        EXPECT_EQ(a.cut, s.cutEntry) << s.cut;
        EXPECT_EQ(archive().entries.size(), s.entries) << s.cut;
    }
    const ZipRead read = archive();
    EXPECT_EQ(read.find(copies + "app.log(trunc)")->data, "6789");
    EXPECT_EQ(read.find(copies + "app(2).log(trunc)")->data, "456789");
    EXPECT_EQ(read.find("Logs/app.log")->data, "0123456789");
}

// A file of its own name beside the archive is never written over by a copy.
TEST_F(ZipArchiveTest, CopiesNeverReplaceAFileBesideTheArchive) {
    sim.writeFile(kTemp + "zep\\big.log(trunc)", "not ours");
    sim.writeFile("C:\\Logs\\big.log", "0123456789");
    ASSERT_TRUE(zip.open(kZip));
    const ArchiveAddition a = zip.add("C:\\Logs\\big.log", 3, true);
    EXPECT_EQ(a.entry, "Users/support/AppData/Local/Temp/zep/big(2).log(trunc)");
    EXPECT_EQ(archive().find(a.entry)->data, "789");
    EXPECT_EQ(sim.readFile(kTemp + "zep\\big.log(trunc)"), "not ours");
}

TEST_F(ZipArchiveTest, TruncatedCopyHoldsTheLastBytesAndIsDeletedAfterwards) {
    const std::string content = countingBytes(20 << 20);
    sim.writeFile("C:\\Logs\\big.log", content);
    ASSERT_TRUE(zip.open(kZip));

    EXPECT_TRUE(zip.addFile("C:\\Logs\\big.log", 10 << 20));

    const ZipRead read = archive();
    ASSERT_TRUE(read.ok()) << read.problems[0];
    const std::string copyName = "Users/support/AppData/Local/Temp/zep/big.log(trunc)";
    EXPECT_EQ(names(), std::vector<std::string>{copyName});
    EXPECT_TRUE(read.find(copyName)->data == content.substr(10 << 20)) << "the last 10 MiB";
    EXPECT_FALSE(sim.exists(kTemp + "zep\\big.log(trunc)"));
    EXPECT_TRUE(sim.readFile("C:\\Logs\\big.log") == content) << "the source is untouched";
}

// A run with a log directory of its own has no zep folder under the temporary folder: the copy
// is made beside the archive all the same.
TEST_F(ZipArchiveTest, TruncatedCopyIsMadeBesideTheArchiveWhateverTheLogDirectory) {
    std::filesystem::remove_all(sim.hostPath(kTemp + "zep"));
    sim.writeFile("D:\\Zep Out\\keep", "");
    sim.writeFile("C:\\Logs\\big.log", "0123456789");
    const std::string zipPath = "D:\\Zep Out\\PC042_test_zeplog.zip";
    ASSERT_TRUE(zip.open(zipPath));

    EXPECT_TRUE(zip.addFile("C:\\Logs\\big.log", 4));
    zip.settle();

    const ZipRead read = readZip(sim.hostPath(zipPath));
    ASSERT_TRUE(read.ok()) << read.problems[0];
    ASSERT_NE(read.find("Zep Out/big.log(trunc)"), nullptr);
    EXPECT_EQ(read.find("Zep Out/big.log(trunc)")->data, "6789");
    EXPECT_FALSE(sim.exists("D:\\Zep Out\\big.log(trunc)"));
    EXPECT_FALSE(sim.exists(kTemp + "zep"));
}

TEST_F(ZipArchiveTest, FileAtOrBelowTheLimitIsAddedWhole) {
    sim.writeFile("C:\\Logs\\small.log", "0123456789");
    ASSERT_TRUE(zip.open(kZip));
    EXPECT_TRUE(zip.addFile("C:\\Logs\\small.log", 10));
    EXPECT_EQ(archive().find("Logs/small.log")->data, "0123456789");
}

// Large logs are what a limit is for: any size is cut, 4 GiB and more too, without holding more
// than a block of the file in memory.
TEST_F(ZipArchiveTest, FilesOfAnySizeAreCutToTheirLastBytes) {
    struct Case {
        const char* path;
        uint64_t size;
        uint64_t cut;
    } cases[] = {
        {"C:\\Logs\\limit.log", 256ull << 20, 100},
        {"C:\\Logs\\huge.log", 300ull << 20, 10 << 20},
        {"C:\\Logs\\over4g.log", (4ull << 30) + 100, 3 << 20},
    };
    const std::string tail = "-- the end of the log --";
    ASSERT_TRUE(zip.open(kZip));
    for (const Case& c : cases) {
        makeSparse(c.path, c.size - tail.size());
        std::ofstream(sim.hostPath(c.path), std::ios::binary | std::ios::app) << tail;
        const ArchiveAddition a = zip.add(c.path, c.cut, true);
        ASSERT_TRUE(a.added) << c.path;
        EXPECT_TRUE(a.cut) << c.path;
        const ZipRead read = archive();
        const ZipEntryRead* entry = read.find(a.entry);
        ASSERT_NE(entry, nullptr) << c.path;
        EXPECT_EQ(entry->data.size(), c.cut) << c.path;
        EXPECT_EQ(entry->data.substr(entry->data.size() - tail.size()), tail) << c.path;
        EXPECT_EQ(entry->data.find_first_not_of('\0'), c.cut - tail.size()) << c.path;
        EXPECT_FALSE(sim.exists(kTemp + "zep\\" + a.entry.substr(a.entry.rfind('/') + 1))) << c.path;
    }
}

TEST_F(ZipArchiveTest, ClosedArchiveAcceptsNoFile) {
    sim.writeFile("C:\\Data\\a.txt", "alpha");
    EXPECT_FALSE(zip.addFile("C:\\Data\\a.txt", 0));
}

int ZP_CALL initFails(ZpUserFunctions*) { return 1; }

TEST_F(ZipArchiveTest, OpenFailsWithoutAUsableLibraryInTheProgramFolder) {
    const std::string program = "C:\\Program Files\\Zepscope\\qzip.dll";
    const std::string system = "C:\\Windows\\system32\\qzip.dll";
    void* init = reinterpret_cast<void*>(&ZpInit);
    void* archive = reinterpret_cast<void*>(&ZpArchive);
    struct Case {
        const char* what;
        std::string path;
        std::map<std::string, void*> exports;
    };
    const Case cases[] = {
        {"only in the system folder", system, {{"ZpInit", init}, {"ZpArchive", archive}}},
        {"without ZpArchive", program, {{"ZpInit", init}}},
        {"without ZpInit", program, {{"ZpArchive", archive}}},
        {"ZpInit failing", program, {{"ZpInit", reinterpret_cast<void*>(&initFails)}, {"ZpArchive", archive}}},
    };
    sim.writeFile("C:\\Data\\a.txt", "alpha");
    for (const auto& c : cases) {
        sim.libraries.clear();
        std::filesystem::remove(sim.hostPath(program));
        sim.writeFile(c.path, "MZ");
        sim.libraries[c.path] = c.exports;
        ZipArchive failing;
        EXPECT_FALSE(failing.open(kZip)) << c.what;
        EXPECT_FALSE(failing.isOpen()) << c.what;
        EXPECT_FALSE(failing.addFile("C:\\Data\\a.txt", 0)) << c.what;
        EXPECT_FALSE(sim.exists(kZip)) << c.what;
    }
}

class ArchiveNameTest : public SimTest {};

TEST_F(ArchiveNameTest, OutputDirectoryIsUsedAsGivenAndNothingIsCreated) {
    Cdiagcore engine(nullptr);
    EXPECT_EQ(CdiagcoreTest::getArchiveName(engine, "D:\\out", "ZEP-Sysinfo-Tasklist.csv"),
              "D:\\out\\ZEP-Sysinfo-Tasklist.csv");
    EXPECT_FALSE(sim.exists("D:\\out"));
}

TEST_F(ArchiveNameTest, WithoutOutputDirectoryTheZepFolderUnderTempIsUsed) {
    struct Case {
        const char* what;
        uint32_t createError;  // 0: creation works
        std::string expected;
    };
    const Case cases[] = {
        {"created", 0, kTemp + "zep\\x.txt"},
        {"already there", zep::err::kAlreadyExists, kTemp + "zep\\x.txt"},
        {"cannot be created", zep::err::kAccessDenied, kTemp + "x.txt"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(sim.hostPath(kTemp + "zep"));
        sim.core.clearFailures();
        if (c.createError) sim.core.fail("CreateDirectoryA", c.createError);
        Cdiagcore engine(nullptr);
        EXPECT_EQ(CdiagcoreTest::getArchiveName(engine, nullptr, "x.txt"), c.expected) << c.what;
        if (!c.createError) {
            EXPECT_TRUE(sim.exists(kTemp + "zep")) << c.what;
        }
    }
}

TEST_F(ZipArchiveTest, ConfigurationDeletedSinceTheStartStillLetsTheLogIn) {
    sim.writeFile("C:\\Cfg\\zepconfig.xml", "<zep/>");
    sim.writeFile(kTemp + "zep\\zeplog.xml", "<log/>");
    Cdiagcore engine("C:\\Cfg\\zepconfig.xml");
    engine.logFile = kTemp + "zep\\zeplog.xml";
    ASSERT_TRUE(engine.logsArchive.open(kZip));
    EXPECT_TRUE(engine.archiveZepConfigAndLog());
    EXPECT_TRUE(engine.archiveZepConfigAndLog()) << "both already recorded";

    Cdiagcore later("C:\\Cfg\\zepconfig.xml");
    later.logFile = engine.logFile;
    std::filesystem::remove(sim.hostPath("C:\\Cfg\\zepconfig.xml"));
    ASSERT_TRUE(later.logsArchive.open(kZip));
    EXPECT_FALSE(later.archiveZepConfigAndLog());
    EXPECT_EQ(names(), std::vector<std::string>{"Users/support/AppData/Local/Temp/zep/zeplog.xml"});
}

TEST_F(SimTest, ArchiveLocationsAreEmptyUntilSet) {
    Cdiagcore engine(nullptr);
    EXPECT_STREQ(engine.getLogsArchiveLocation(), "");
    EXPECT_STREQ(engine.getSampArchiveLocation(), "");
    engine.logsArchiveFile = "C:\\x\\PC042_zeplog.zip";
    EXPECT_STREQ(engine.getLogsArchiveLocation(), "C:\\x\\PC042_zeplog.zip");
}

}  // namespace
