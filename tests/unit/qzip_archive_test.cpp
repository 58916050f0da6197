// qzip's own behaviour: appending to archives it did not write in this process, refusing files
// that are not zips, large entries through the chunked path, and the ZIP64 end records.
#include <filesystem>

#include "qzip/appender.h"
#include "qzip/deflate.h"
#include "qzip/part_workers.h"
#include "qzip/zip_records.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"

namespace {

class QzipArchiveTest : public SimTest {
protected:
    ZipRead read(const std::string& zip) { return readZip(sim.hostPath(zip)); }
};

TEST_F(QzipArchiveTest, ExtendsAZipFoundOnDiskAndKeepsItValidAfterEveryAddition) {
    sim.writeFile("C:\\d\\a.txt", "first");
    sim.writeFile("C:\\d\\b.txt", "second");
    ASSERT_EQ(qzip::addToArchive("C:\\one.zip", "C:\\d\\a.txt", 6), qzip::kOk);
    // Another path to the same bytes: this archive is unknown in memory and read from disk.
    std::filesystem::copy_file(sim.hostPath("C:\\one.zip"), sim.hostPath("C:\\two.zip"));
    ASSERT_EQ(qzip::addToArchive("C:\\two.zip", "C:\\d\\b.txt", 6), qzip::kOk);
    ASSERT_EQ(qzip::addToArchive("C:\\one.zip", "C:\\d\\b.txt", 0), qzip::kOk);

    for (const char* zip : {"C:\\one.zip", "C:\\two.zip"}) {
        const ZipRead r = read(zip);
        ASSERT_TRUE(r.ok()) << zip << ": " << r.problems[0];
        ASSERT_EQ(r.entries.size(), 2u) << zip;
        EXPECT_EQ(r.find("d/a.txt")->data, "first") << zip;
        EXPECT_EQ(r.find("d/b.txt")->data, "second") << zip;
    }
    EXPECT_EQ(read("C:\\one.zip").find("d/b.txt")->method, qzip::kMethodStored) << "level 0 stores";
}

TEST_F(QzipArchiveTest, AFileThatIsNotAZipIsLeftUntouched) {
    sim.writeFile("C:\\d\\a.txt", "first");
    sim.writeFile("C:\\notes.zip", "plain text, not a zip");
    EXPECT_EQ(qzip::addToArchive("C:\\notes.zip", "C:\\d\\a.txt", 6), qzip::kBadArchive);
    EXPECT_EQ(sim.readFile("C:\\notes.zip"), "plain text, not a zip");
}

TEST_F(QzipArchiveTest, FailedAdditionsLeaveTheArchiveAsItWas) {
    sim.writeFile("C:\\d\\a.txt", "first");
    EXPECT_EQ(qzip::addToArchive("C:\\z.zip", "C:\\d\\missing.txt", 6), qzip::kNothingToDo);
    EXPECT_FALSE(sim.exists("C:\\z.zip"));
    sim.core.fail("ReadFile", zep::err::kGenFailure);
    EXPECT_EQ(qzip::addToArchive("C:\\z.zip", "C:\\d\\a.txt", 6), qzip::kReadError);
    EXPECT_FALSE(sim.exists("C:\\z.zip")) << "no archive is left by a failed first addition";
    sim.core.clearFailures();
    ASSERT_EQ(qzip::addToArchive("C:\\z.zip", "C:\\d\\a.txt", 6), qzip::kOk);
    sim.core.fail("WriteFile", zep::err::kDiskFull);
    EXPECT_EQ(qzip::addToArchive("C:\\z.zip", "C:\\d\\a.txt", 6), qzip::kWriteError);
    sim.core.clearFailures();
    const ZipRead r = read("C:\\z.zip");
    ASSERT_TRUE(r.ok()) << r.problems[0];
    EXPECT_EQ(r.entries.size(), 1u);
}

TEST_F(QzipArchiveTest, LargeFilesAreJoinedFromChunksIntoOneStream) {
    std::string block;
    for (int i = 0; i < 5000; ++i) block += "line " + std::to_string(i * 2654435761u) + " of a large trace\r\n";
    std::string content;
    // Several rounds of parts for every core, and a short part at the end.
    for (uint32_t i = 0; content.size() < 5 * qzip::kMaxPart * qzip::coreCount() + 12345; ++i)
        content += std::to_string(i) + block;
    sim.writeFile("C:\\d\\large.log", content);
    ASSERT_EQ(qzip::addToArchive("C:\\l.zip", "C:\\d\\large.log", 6), qzip::kOk);
    const ZipRead r = read("C:\\l.zip");
    ASSERT_TRUE(r.ok()) << r.problems[0];
    EXPECT_TRUE(r.find("d/large.log")->data == content);
}

TEST_F(QzipArchiveTest, EndRecordsUseZip64OnlyWhenAValueDoesNotFit) {
    struct Case {
        uint64_t count, offset, size;
        bool zip64;
    };
    const Case cases[] = {
        {3, 1000, 200, false},
        {65534, 0xFFFFFFFE, 10, false},
        {65535, 1000, 200, true},
        {2, 0x100000000, 200, true},
        {2, 1000, 0xFFFFFFFF, true},
    };
    for (const auto& c : cases) {
        // The end records behind a stand-in directory, as findDirectory sees the file's tail.
        const std::string end = qzip::endRecords(c.count, c.offset, c.size);
        EXPECT_EQ(end.size(), c.zip64 ? 22u + 56 + 20 : 22u) << c.count;
        const auto found = qzip::findDirectory(end, c.offset + c.size + end.size());
        ASSERT_TRUE(found) << c.count;
        EXPECT_EQ(found->count, c.count);
        EXPECT_EQ(found->offset, c.offset);
        EXPECT_EQ(found->size, c.size);
    }
    EXPECT_FALSE(qzip::findDirectory(qzip::endRecords(1, 500, 100), 100)) << "directory beyond the file";
}

}  // namespace
