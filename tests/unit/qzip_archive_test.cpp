// qzip's own behaviour: appending to archives it did not write in this process, refusing files
// that are not zips, large entries through the chunked path, and the ZIP64 end records.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <vector>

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

// A large entry is written over the directory. Whenever the process ends while it is added,
// and wherever a full disk stops it, the archive on disk holds every entry added before it; once
// the addition has gone through, the new entry too.
TEST_F(QzipArchiveTest, LargeEntryEndedAtAnyMomentLeavesTheEntriesBeforeIt) {
    std::mt19937 random(11);
    std::string large(3 * 1024 * 1024 + 777, '\0');  // incompressible: several megabyte writes
    for (char& c : large) c = static_cast<char>(random());
    sim.writeFile("C:\\d\\a.txt", "first");
    sim.writeFile("C:\\d\\b.txt", "second");
    sim.writeFile("C:\\d\\large.bin", large);
    sim.writeFile("C:\\d\\after.txt", "after");
    for (const char* file : {"C:\\d\\a.txt", "C:\\d\\b.txt", "C:\\d\\large.bin"})
        ASSERT_EQ(qzip::addToArchive("C:\\reference.zip", file, 6), qzip::kOk);
    const auto referenceSize = std::filesystem::file_size(sim.hostPath("C:\\reference.zip"));

    enum class Ending { ProcessEnds, DiskFull };
    for (const Ending ending : {Ending::ProcessEnds, Ending::DiskFull}) {
        bool added = false;
        for (uint32_t moment = 0; !added; ++moment) {
            SCOPED_TRACE((ending == Ending::ProcessEnds ? "process ends after change " : "disk full after write ") +
                         std::to_string(moment));
            ASSERT_LT(moment, 50u) << "the addition never goes through";
            const std::string zip = "C:\\z" + std::to_string(moment) + (ending == Ending::DiskFull ? "f" : "e") + ".zip";
            ASSERT_EQ(qzip::addToArchive(zip, "C:\\d\\a.txt", 6), qzip::kOk);
            ASSERT_EQ(qzip::addToArchive(zip, "C:\\d\\b.txt", 6), qzip::kOk);
            const auto sizeBefore = std::filesystem::file_size(sim.hostPath(zip));
            if (ending == Ending::ProcessEnds)
                sim.core.endFileChangesAfter(moment);
            else
                sim.core.fillDiskAfter(moment);
            added = qzip::addToArchive(zip, "C:\\d\\large.bin", 6) == qzip::kOk;
            sim.core.resumeFileChanges();

            const ZipRead r = read(zip);
            ASSERT_TRUE(r.ok()) << r.problems[0];
            std::vector<std::string> names;
            for (const auto& e : r.entries) names.push_back(e.name);
            if (added) {
                EXPECT_EQ(names, (std::vector<std::string>{"d/a.txt", "d/b.txt", "d/large.bin"}));
                EXPECT_TRUE(r.find("d/large.bin")->data == large);
                EXPECT_EQ(std::filesystem::file_size(sim.hostPath(zip)), referenceSize)
                    << "no room set aside is left behind";
            } else {
                EXPECT_EQ(names, (std::vector<std::string>{"d/a.txt", "d/b.txt"}));
                if (ending == Ending::DiskFull) {
                    EXPECT_EQ(std::filesystem::file_size(sim.hostPath(zip)), sizeBefore)
                        << "the directory is back in its place";
                }
                // The interrupted archive takes further entries.
                ASSERT_EQ(qzip::addToArchive(zip, "C:\\d\\after.txt", 6), qzip::kOk);
                const ZipRead more = read(zip);
                ASSERT_TRUE(more.ok()) << more.problems[0];
                ASSERT_EQ(more.entries.size(), 3u);
                EXPECT_EQ(more.entries[2].data, "after");
            }
        }
    }
}

// Sets a host file's modification time to unixSeconds (UTC), keeping the fraction of a second.
void setModified(const std::string& host, int64_t unixSeconds) {
    struct stat st;
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    const auto now = std::filesystem::last_write_time(host);
    std::filesystem::last_write_time(host, now + std::chrono::seconds(unixSeconds - st.st_mtime));
}

// Readers take the MS-DOS date and time as local time; the extended timestamp is UTC.
TEST_F(QzipArchiveTest, DosTimeIsLocalAndTheExtendedTimestampUtc) {
    constexpr int64_t k20121003_141502 = 1349273702, k20121003_233000 = 1349307000;
    struct Case {
        int64_t modified;
        int32_t offsetMinutes;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {k20121003_141502, 0, 2012, 10, 3, 14, 15, 2},
        {k20121003_141502, 120, 2012, 10, 3, 16, 15, 2},
        {k20121003_141502, -300, 2012, 10, 3, 9, 15, 2},
        {k20121003_233000, 120, 2012, 10, 4, 1, 30, 0},  // the next day in that zone
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offsetMinutes) + " minutes from UTC");
        sim.system.utcOffsetMinutes = c.offsetMinutes;
        const std::string file = "C:\\d\\t" + std::to_string(n) + ".txt", zip = "C:\\t" + std::to_string(n++) + ".zip";
        sim.writeFile(file, "timed");
        setModified(sim.hostPath(file), c.modified);
        ASSERT_EQ(qzip::addToArchive(zip, file, 6), qzip::kOk);
        const ZipRead r = read(zip);
        ASSERT_TRUE(r.ok()) << r.problems[0];
        const ZipEntryRead& e = r.entries.at(0);
        EXPECT_EQ(e.dosDate, ((c.year - 1980) << 9) | (c.month << 5) | c.day);
        EXPECT_EQ(e.dosTime, (c.hour << 11) | (c.minute << 5) | (c.second / 2));
        EXPECT_EQ(e.utcTime, c.modified);
    }
}

}  // namespace
