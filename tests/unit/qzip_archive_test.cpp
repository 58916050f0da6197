// qzip's own behaviour: appending to archives it did not write in this process, refusing files
// that are not zips, large entries through the chunked path, the ZIP64 end records, an archive
// whole whenever the process ends, commits within a second, and a stop during a large entry.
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
    // The archive after the end of a session, with the directory of every addition in place.
    ZipRead read(const std::string& zip) {
        qzip::closeArchive(true);
        return readZip(sim.hostPath(zip));
    }
};

TEST_F(QzipArchiveTest, ExtendsAZipFoundOnDiskAndKeepsItValidAfterEveryAddition) {
    sim.writeFile("C:\\d\\a.txt", "first");
    sim.writeFile("C:\\d\\b.txt", "second");
    ASSERT_EQ(qzip::addToArchive("C:\\one.zip", "C:\\d\\a.txt", 6), qzip::kOk);
    // Another path to the same bytes: this archive is unknown in memory and read from disk.
    qzip::closeArchive(true);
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
    // The first entry's data is written and its directory is not: there is no archive.
    sim.core.fillDiskAfter(1);
    EXPECT_EQ(qzip::addToArchive("C:\\z.zip", "C:\\d\\a.txt", 6), qzip::kWriteError);
    EXPECT_EQ(zep::sys().lastError(), zep::err::kDiskFull);
    EXPECT_FALSE(sim.exists("C:\\z.zip")) << "no archive is left by a first commit that failed";
    sim.core.resumeFileChanges();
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

std::vector<std::string> entryNames(const ZipRead& r) {
    std::vector<std::string> names;
    for (const auto& e : r.entries) names.push_back(e.name);
    return names;
}

std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// The process ends after each write and cut in turn, while one small entry, one large entry or
// a burst of small ones is added and the session then ends. Whatever the moment, the file on
// disk is a whole zip that holds every entry of the earlier session, followed by some of the
// new ones in order, each of them whole; once nothing stops the additions, all of them.
TEST_F(QzipArchiveTest, EndedAtAnyWriteOrCutTheArchiveKeepsEveryCommittedEntry) {
    const std::string large = randomBytes(3 * 1024 * 1024 + 777, 11);  // incompressible: several writes
    sim.writeFile("C:\\d\\large.bin", large);
    std::vector<std::string> burst;
    // Long names: the burst's directory spans several pages, so a commit can be cut short.
    for (int i = 0; i < 60; ++i) {
        burst.push_back("C:\\d\\a burst of small entries written one after the other\\recorded event number " +
                        std::to_string(i) + ".txt");
        sim.writeFile(burst.back(), "event " + std::to_string(i) + " " + randomBytes(100 + i * 7 % 300, i));
    }
    for (const char* name : {"a", "b", "c"}) sim.writeFile(std::string("C:\\d\\") + name + ".txt", name);
    struct Case {
        const char* what;
        std::vector<std::string> committed;  // added in an earlier session
        std::vector<std::string> added;      // added while the process may end
    };
    const Case cases[] = {
        {"small entry", {"C:\\d\\a.txt", "C:\\d\\b.txt"}, {"C:\\d\\c.txt"}},
        {"large entry", {"C:\\d\\a.txt", "C:\\d\\b.txt"}, {"C:\\d\\large.bin", "C:\\d\\c.txt"}},
        {"burst of small entries", {"C:\\d\\a.txt"}, burst},
    };
    const auto nameOf = [](const std::string& path) {
        std::string name = path.substr(3);
        for (char& c : name)
            if (c == '\\') c = '/';
        return name;
    };
    int archives = 0;
    for (const Case& c : cases) {
        std::vector<std::string> committed, all;
        for (const auto& path : c.committed) committed.push_back(nameOf(path));
        all = committed;
        for (const auto& path : c.added) all.push_back(nameOf(path));
        bool whole = false;
        for (uint32_t moment = 0; !whole; ++moment) {
            SCOPED_TRACE(std::string(c.what) + ", process ends after change " + std::to_string(moment));
            ASSERT_LT(moment, 2000u) << "the additions never go through";
            const std::string zip = "C:\\z" + std::to_string(++archives) + ".zip";
            for (const auto& path : c.committed) ASSERT_EQ(qzip::addToArchive(zip, path, 6), qzip::kOk);
            qzip::closeArchive(true);

            sim.core.endFileChangesAfter(moment);
            for (const auto& path : c.added) qzip::addToArchive(zip, path, 6);
            qzip::closeArchive(true);
            // Read as the ended process left it, before anything could reach the disk again.
            const ZipRead r = readZip(sim.hostPath(zip));
            sim.core.resumeFileChanges();

            ASSERT_TRUE(r.ok()) << r.problems[0];
            const std::vector<std::string> names = entryNames(r);
            ASSERT_GE(names.size(), committed.size());
            EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + names.size()), names);
            if (const auto* entry = r.find("d/large.bin")) {
                EXPECT_TRUE(entry->data == large);
            }
            whole = names.size() == all.size();
        }
    }
}

// A full disk stops a large entry wherever it comes: the archive is left as it was, without the
// room the entry was given, and takes further entries once there is space.
TEST_F(QzipArchiveTest, FullDiskDuringALargeEntryLeavesTheArchiveAsItWas) {
    sim.writeFile("C:\\d\\a.txt", "first");
    sim.writeFile("C:\\d\\large.bin", randomBytes(3 * 1024 * 1024, 5));
    sim.writeFile("C:\\d\\after.txt", "after");
    bool added = false;
    for (uint32_t moment = 0; !added; ++moment) {
        SCOPED_TRACE("disk full after write " + std::to_string(moment));
        ASSERT_LT(moment, 50u);
        const std::string zip = "C:\\f" + std::to_string(moment) + ".zip";
        ASSERT_EQ(qzip::addToArchive(zip, "C:\\d\\a.txt", 6), qzip::kOk);
        qzip::closeArchive(true);
        const auto sizeBefore = std::filesystem::file_size(sim.hostPath(zip));
        sim.core.fillDiskAfter(moment);
        added = qzip::addToArchive(zip, "C:\\d\\large.bin", 6) == qzip::kOk;
        if (added) {
            sim.core.resumeFileChanges();
            continue;
        }
        EXPECT_EQ(std::filesystem::file_size(sim.hostPath(zip)), sizeBefore) << "no room is left behind";
        sim.core.resumeFileChanges();
        ASSERT_EQ(qzip::addToArchive(zip, "C:\\d\\after.txt", 6), qzip::kOk);
        const ZipRead r = read(zip);
        ASSERT_TRUE(r.ok()) << r.problems[0];
        EXPECT_EQ(entryNames(r), (std::vector<std::string>{"d/a.txt", "d/after.txt"}));
    }
}

// While additions keep coming, every entry is on disk within a second of its addition, and a
// pause puts the latest ones there at once.
TEST_F(QzipArchiveTest, EntriesReachTheDiskWithinASecondDuringABurstAndAtOncePausing) {
    using Clock = std::chrono::steady_clock;
    const std::string zip = "C:\\steady.zip";
    std::vector<std::pair<std::string, Clock::time_point>> added;
    const auto start = Clock::now();
    for (int i = 0; Clock::now() - start < std::chrono::milliseconds(2500); ++i) {
        const std::string path = "C:\\d\\e" + std::to_string(i) + ".txt";
        sim.writeFile(path, "entry " + std::to_string(i));
        ASSERT_EQ(qzip::addToArchive(zip, path, 6), qzip::kOk);
        added.emplace_back("d/e" + std::to_string(i) + ".txt", Clock::now());
        if (i % 40 != 39) continue;
        const auto due = Clock::now() - std::chrono::seconds(1);
        // The idle close may be committing on its own thread right now, and a commit that grows
        // the file is one write past its end, which a reader can catch halfway: read again.
        ZipRead r = readZip(sim.hostPath(zip));
        for (const auto readBy = Clock::now() + std::chrono::seconds(5); !r.ok() && Clock::now() < readBy;)
            r = readZip(sim.hostPath(zip));
        ASSERT_TRUE(r.ok()) << r.problems[0];
        for (const auto& [name, when] : added)
            if (when <= due) {
                ASSERT_NE(r.find(name), nullptr) << name << " was added over a second ago";
            }
    }
    // A pause: the idle close commits the rest.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (readZip(sim.hostPath(zip)).entries.size() != added.size())
        ASSERT_LT(Clock::now(), deadline) << "the last entries never reach the disk";
}

// A stop asked while a large file is read abandons it: the archive keeps the entries before it
// and takes further ones, and the entry's room is given back when the session ends.
TEST_F(QzipArchiveTest, AStopAbandonsALargeEntryAndKeepsTheOthers) {
    sim.writeFile("C:\\d\\a.txt", "first");
    sim.writeFile("C:\\d\\large.bin", randomBytes(8 * 1024 * 1024, 3));
    sim.writeFile("C:\\d\\after.txt", "after");
    ASSERT_EQ(qzip::addToArchive("C:\\s.zip", "C:\\d\\a.txt", 6), qzip::kOk);
    qzip::closeArchive(true);
    const auto sizeBefore = std::filesystem::file_size(sim.hostPath("C:\\s.zip"));
    int asked = 0;
    const qzip::StopCheck stopOnThirdRead = [&](const std::string& file, uint64_t size) {
        EXPECT_EQ(file, "C:\\d\\large.bin");
        EXPECT_EQ(size, 8u * 1024 * 1024);
        return ++asked == 3;
    };
    EXPECT_EQ(qzip::addToArchive("C:\\s.zip", "C:\\d\\large.bin", 6, stopOnThirdRead), qzip::kAborted);
    EXPECT_EQ(asked, 3) << "asked before every read until the stop";
    ASSERT_EQ(qzip::addToArchive("C:\\s.zip", "C:\\d\\after.txt", 6), qzip::kOk);
    const ZipRead r = read("C:\\s.zip");
    ASSERT_TRUE(r.ok()) << r.problems[0];
    EXPECT_EQ(entryNames(r), (std::vector<std::string>{"d/a.txt", "d/after.txt"}));
    EXPECT_LT(std::filesystem::file_size(sim.hostPath("C:\\s.zip")), sizeBefore + 200);
}

// The read observer is shown exactly the bytes that go into the entry, each once and in order,
// and then the entry's end; an addition that fails shows no end.
TEST_F(QzipArchiveTest, TheReadObserverSeesTheEntrysBytesAndThenItsEnd) {
    struct Case {
        const char* name;
        std::string content;
        bool stop;  // a stop is asked on the second read
        qzip::ZipResult result;
    } cases[] = {
        {"empty", "", false, qzip::kOk},
        {"small", "small file content", false, qzip::kOk},
        {"just below the parts", randomBytes(qzip::kSplitFrom - 1, 5), false, qzip::kOk},
        // The first read fills its buffer: the size is asked and the rest read in parts.
        {"exactly the first read", randomBytes(qzip::kSplitFrom, 8), false, qzip::kOk},
        {"one byte past the first read", randomBytes(qzip::kSplitFrom + 1, 9), false, qzip::kOk},
        {"several parts", randomBytes(3 * qzip::kMaxPart + 999, 6), false, qzip::kOk},
        {"stopped", randomBytes(3 * qzip::kMaxPart, 7), true, qzip::kAborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("C:\\d\\") + c.name + ".bin";
        sim.writeFile(file, c.content);
        std::string shown;
        int ends = 0;
        const qzip::ReadObserver observer = [&](const char* bytes, size_t count) {
            EXPECT_EQ(ends, 0) << "bytes after the end";
            if (bytes)
                shown.append(bytes, count);
            else
                ++ends;
        };
        int reads = 0;
        const qzip::StopCheck stop = [&](const std::string&, uint64_t) { return c.stop && ++reads == 2; };
        EXPECT_EQ(qzip::addToArchive("C:\\o.zip", file, 6, stop, observer), c.result);
        EXPECT_EQ(ends, c.result == qzip::kOk ? 1 : 0);
        if (c.result != qzip::kOk) continue;
        const ZipRead r = read("C:\\o.zip");
        ASSERT_TRUE(r.ok()) << r.problems[0];
        const ZipEntryRead* entry = r.find(std::string("d/") + c.name + ".bin");
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->data == c.content);
        EXPECT_TRUE(shown == c.content) << shown.size() << " bytes shown of " << c.content.size();
    }
}

// Sets a host file's modification time to unixSeconds (UTC), keeping the fraction of a second.
void setModified(const std::string& host, int64_t unixSeconds) {
    struct stat st;
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    const auto now = std::filesystem::last_write_time(host);
    std::filesystem::last_write_time(host, now + std::chrono::seconds(unixSeconds - st.st_mtime));
}

// Readers take the MS-DOS date and time as local time, the extended timestamp and the NTFS field
// as UTC. A time outside the MS-DOS fields' range takes the nearest end of it as a whole (a later
// time is never stored as an earlier one); the extended timestamp is written only for a time that
// every reader takes alike, and the NTFS field keeps the exact time.
TEST_F(QzipArchiveTest, EntryTimesAreLocalInTheDosFieldsClampedToTheirRangeAndExactInTheNtfsField) {
    struct Case {
        const char* when;
        int64_t modified;
        int32_t offsetMinutes;
        int year, month, day, hour, minute, second;
        bool extendedTimestamp;
    } cases[] = {
        {"2012-10-03 14:15:02", 1349273702, 0, 2012, 10, 3, 14, 15, 2, true},
        {"2012-10-03 14:15:02", 1349273702, 120, 2012, 10, 3, 16, 15, 2, true},
        {"2012-10-03 14:15:02", 1349273702, -300, 2012, 10, 3, 9, 15, 2, true},
        {"2012-10-03 23:30:00", 1349307000, 120, 2012, 10, 4, 1, 30, 0, true},  // the next day in that zone
        {"1960-01-01", -315619200, 0, 1980, 1, 1, 0, 0, 0, false},
        {"1979-12-31 23:59:59", 315532799, 0, 1980, 1, 1, 0, 0, 0, true},
        {"2038-01-19 03:14:07", 2147483647, 0, 2038, 1, 19, 3, 14, 6, true},
        {"2038-01-19 03:14:08", 2147483648, 0, 2038, 1, 19, 3, 14, 8, false},
        {"2107-12-31 23:59:59", 4354819199, 0, 2107, 12, 31, 23, 59, 58, false},
        {"2108-06-01", 4368211200, 0, 2107, 12, 31, 23, 59, 58, false},
        {"2200-01-01", 7258118400, 0, 2107, 12, 31, 23, 59, 58, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.when) + ", " + std::to_string(c.offsetMinutes) + " minutes from UTC");
        sim.system.utcOffsetMinutes = c.offsetMinutes;
        const std::string file = "C:\\d\\t" + std::to_string(n) + ".txt", zip = "C:\\t" + std::to_string(n++) + ".zip";
        sim.writeFile(file, "timed");
        setModified(sim.hostPath(file), c.modified);
        zep::FindData found;
        ASSERT_TRUE(zep::fs().pathInformation(file, found));
        ASSERT_EQ(qzip::addToArchive(zip, file, 6), qzip::kOk);
        const ZipRead r = read(zip);
        ASSERT_TRUE(r.ok()) << r.problems[0];
        const ZipEntryRead& e = r.entries.at(0);
        EXPECT_EQ(e.dosDate, ((c.year - 1980) << 9) | (c.month << 5) | c.day);
        EXPECT_EQ(e.dosTime, (c.hour << 11) | (c.minute << 5) | (c.second / 2));
        EXPECT_EQ(e.utcTime, c.extendedTimestamp ? c.modified : -1);
        EXPECT_EQ(e.ntfsTime, found.lastWriteTime);
    }
}

}  // namespace
