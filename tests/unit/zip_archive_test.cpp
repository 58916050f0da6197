// The archive object over the zip library in the simulated program folder, the output file
// names and the archiving of the configuration and the main log.
#include <atomic>
#include <filesystem>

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

// The stop flag abandons a large file being added; the archive keeps what came before and the
// file is not tried again, while small files still go in.
TEST_F(ZipArchiveTest, TheStopFlagAbandonsALargeFile) {
    sim.writeFile("C:\\Data\\a.txt", "alpha");
    sim.writeFile("C:\\Data\\large.log", countingBytes(6 << 20));
    sim.writeFile("C:\\Data\\b.txt", "beta");
    std::atomic<bool> stop{false};
    ASSERT_TRUE(zip.open(kZip));
    zip.abandonLargeFileWhen(&stop);
    ASSERT_TRUE(zip.addFile("C:\\Data\\a.txt", 0));
    stop = true;
    EXPECT_FALSE(zip.addFile("C:\\Data\\large.log", 0));
    EXPECT_TRUE(zip.addFile("C:\\Data\\b.txt", 0));

    const ZipRead read = archive();
    ASSERT_TRUE(read.ok()) << read.problems[0];
    EXPECT_EQ(names(), (std::vector<std::string>{"Data/a.txt", "Data/b.txt"}));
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
}

TEST_F(ZipArchiveTest, AFailedFileStaysRecordedAndIsNotTriedAgain) {
    sim.writeFile("C:\\Data\\a.txt", "alpha");
    sim.writeFile("C:\\Data\\b.txt", "beta");
    ASSERT_TRUE(zip.open(kZip));
    sim.core.fail("CreateFileA", zep::err::kSharingViolation);
    EXPECT_FALSE(zip.addFile("C:\\Data\\a.txt", 0));
    sim.core.clearFailures();
    EXPECT_TRUE(zip.addFile("C:\\Data\\a.txt", 0));
    EXPECT_TRUE(zip.addFile("C:\\Data\\b.txt", 0));
    EXPECT_EQ(names(), std::vector<std::string>{"Data/b.txt"});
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

TEST_F(ZipArchiveTest, TruncationFailuresAddNothingAndLeaveNoCopy) {
    makeSparse("C:\\Logs\\huge.log", 300ull << 20);
    makeSparse("C:\\Logs\\limit.log", 256ull << 20);
    makeSparse("C:\\Logs\\over4g.log", (4ull << 30) + 100);
    sim.writeFile("C:\\Logs\\small.log", "0123456789");
    ASSERT_TRUE(zip.open(kZip));

    EXPECT_FALSE(zip.addFile("C:\\Logs\\huge.log", 10 << 20)) << "above 256 MiB";
    EXPECT_FALSE(zip.addFile("C:\\Logs\\over4g.log", 10)) << "4 GiB and more";
    EXPECT_TRUE(zip.addFile("C:\\Logs\\limit.log", 100)) << "exactly 256 MiB may be cut";

    EXPECT_FALSE(sim.exists(kTemp + "zep\\huge.log(trunc)"));
    EXPECT_FALSE(sim.exists(kTemp + "zep\\over4g.log(trunc)"));
    EXPECT_EQ(sim.readFile("C:\\Logs\\small.log"), "0123456789");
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
