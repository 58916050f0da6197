// The "ListFiles" and "CollectFiles" tasks through the dispatcher, over files of the simulated
// drive E: and a real archive written by the zip library.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/log_text.h"
#include "engine/files/file_age.h"
#include "engine/files/file_task_attributes.h"
#include "engine/files/sha1.h"
#include "support/hooked_files.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"
#include "support/xml_test.h"

using namespace zep;

namespace {

using Names = std::vector<std::string>;

// Attribute names in document order, as in the file detail tests.
Names attributeNames(const TiXmlElement* e) {
    Names names;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) names.push_back(a->Name());
    return names;
}

// Direct child elements only, in document order; nested elements are not included.
std::vector<const TiXmlElement*> children(const TiXmlElement* e) {
    std::vector<const TiXmlElement*> list;
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) list.push_back(c);
    return list;
}

// Element name and "Name" (or "name") of every child.
Names childSummary(const TiXmlElement* e) {
    // Uses "Name" when the child has one, else the lower-case "name". So a "path" element for an
    // entry that vanished is summarised by its name too.
    Names summary;
    for (const TiXmlElement* c : children(e))
        summary.push_back(std::string(c->Value()) + " " + attributeOf(c, c->Attribute("Name") ? "Name" : "name"));
    return summary;
}

std::string printed(const TiXmlElement* e) {
    TiXmlPrinter printer;
    // Stream printing writes the element without line breaks or indentation. Two elements then
    // print alike exactly when their names, attributes, attribute order and children match.
    printer.SetStreamPrinting();
    e->Accept(&printer);
    return printer.CStr();
}

// The engine's callback for archived files. The context is an int counter that each call increases
// by one.
void countCall(void* context) { ++*static_cast<int*>(context); }

// Computes the digest of the given bytes apart from the engine, so a test can check the engine's
// SHA1 against exactly what the archive holds.
std::string sha1Hex(const std::string& bytes) {
    Sha1Context context;
    context.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint8_t digest[20];
    context.finalise(digest);
    return toHexString(digest, sizeof digest);
}

// Each test gets a simulated system with the zip library installed, the logs archive open, and the
// engine's archived-files callback counted in filesChangedCalls.
class FileTasksTest : public SimTest {
protected:
    void SetUp() override {
        installQzip(sim);
        // Puts a file in the results folder before the archive in that folder is opened.
        sim.writeFile("C:\\Zep Logs\\keep", "");
        ASSERT_TRUE(engine.logsArchive.open(kZip));
        // The callback and its context are set as a pair; filesChangedCalls stays at zero unless a
        // task reports archived files.
        engine.filesChanged = countCall;
        engine.filesChangedContext = &filesChangedCalls;
    }

    std::unique_ptr<TiXmlElement> process(const std::string& xml) {
        auto task = element(xml);
        // Runs the task through the dispatcher with "C:\Zep Logs" as the results folder. The
        // caller owns the reply element.
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::processTask(engine, task.get(), "C:\\Zep Logs"));
    }

    // Passes the size limit, notruncate flag and age straight to CollectFiles, skipping the
    // parsing of the task's attributes. That lets byte-sized limits be tested, where maxsize
    // counts megabytes.
    std::unique_ptr<TiXmlElement> collect(const char* path, uint32_t limit, bool noTruncate, int32_t age = 0) {
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::processTaskCollectFiles(
            engine, nullptr, path, false, false, std::make_unique<TiXmlElement>("CollectFiles"), limit, noTruncate, age));
    }

    ZipRead archive() {
        // The archive is settled before the host's zip file is read, so a read made while the task
        // still holds entries sees them all.
        engine.logsArchive.settle();
        return readZip(sim.hostPath(kZip));
    }

    // Files and folders seen through a file system that runs the hook after each search.
    HookedFiles& hookFiles() {
        // Wraps the simulated file system, then installs a platform that routes file calls through
        // the wrapper until scoped_ is destroyed.
        hooked_ = std::make_unique<HookedFiles>(*sim.platform().files);
        Platform p = sim.platform();
        p.files = hooked_.get();
        scoped_ = std::make_unique<ScopedPlatform>(p);
        return *hooked_;
    }

private:
    // Declared before the engine, so that what the engine holds open through them (the
    // archive) is closed before they go.
    std::unique_ptr<HookedFiles> hooked_;
    // Members are destroyed in reverse order, so scoped_ restores the platform before hooked_, the
    // wrapper it points to, is freed.
    std::unique_ptr<ScopedPlatform> scoped_;

protected:
    const std::string kZip = "C:\\Zep Logs\\logs.zip";
    // The engine is declared after the hook members, so it is destroyed first.
    Cdiagcore engine{"C:\\zepconfig.xml"};
    int filesChangedCalls = 0;
};

}  // namespace

// Megabyte values are multiplied in 64 bits: 4096 gives 4<<30, which would be zero in 32 bits, and
// 2147483647 is the largest accepted. Leading spaces and a trailing suffix are allowed (" 7MB"
// gives 7 x 1048576). Text that is not a number, like "abc" or "x", quietly gives zero with no
// error. For the flags, case does not matter but only "true" counts, so "yes" and "1" are false.
// An age of 4294967297, which would wrap to 1 in 32 bits, is rejected.
TEST(FileTaskAttributesTest, ConvertsAsTheTaskOperationsTakeThem) {
    struct Case {
        const char* xml;
        uint64_t configLimit;
        bool recursive, checksums;
        uint64_t sizeLimit;
        bool noTruncate;
        int32_t age;
        const char* error;
    } cases[] = {
        {"<CollectFiles/>", 0, false, false, 0, false, 0, ""},
        {"<CollectFiles recursive='TRUE' checksums='True'/>", 0, true, true, 0, false, 0, ""},
        {"<CollectFiles recursive='yes' checksums='1'/>", 0, false, false, 0, false, 0, ""},
        {"<CollectFiles maxsize='5'/>", 0, false, false, 5242880, false, 0, ""},
        {"<CollectFiles maxsize='abc'/>", 0, false, false, 0, false, 0, ""},
        {"<CollectFiles maxsize=' 7MB'/>", 0, false, false, 7340032, false, 0, ""},
        // Megabytes in wide arithmetic: nothing wraps round to a smaller limit or to none.
        {"<CollectFiles maxsize='4096'/>", 0, false, false, 4ull << 30, false, 0, ""},
        {"<CollectFiles maxsize='4097'/>", 0, false, false, 4097ull << 20, false, 0, ""},
        {"<CollectFiles maxsize='2147483647'/>", 0, false, false, 2147483647ull << 20, false, 0, ""},
        // Numbers out of range fail the task with a reason.
        {"<CollectFiles maxsize='-1'/>", 0, false, false, 0, false, 0,
         "\"maxsize\" must lie between 0 and 2147483647 megabytes, not \"-1\""},
        {"<CollectFiles maxsize='2147483648'/>", 0, false, false, 0, false, 0,
         "\"maxsize\" must lie between 0 and 2147483647 megabytes, not \"2147483648\""},
        {"<CollectFiles maxsize='99999999999999999999999'/>", 0, false, false, 0, false, 0,
         "\"maxsize\" must lie between 0 and 2147483647 megabytes, not \"99999999999999999999999\""},
        {"<CollectFiles age='-3'/>", 0, false, false, 0, false, 0,
         "\"age\" must lie between 0 and 2147483647 days, not \"-3\""},
        {"<CollectFiles age='4294967297'/>", 0, false, false, 0, false, 0,
         "\"age\" must lie between 0 and 2147483647 days, not \"4294967297\""},
        // "notruncate" counts only with a limit in force, the task's or the configuration's.
        {"<CollectFiles notruncate='TRUE'/>", 0, false, false, 0, false, 0, ""},
        {"<CollectFiles notruncate='TRUE'/>", 10485760, false, false, 0, true, 0, ""},
        {"<CollectFiles notruncate='TRUE'/>", 4ull << 30, false, false, 0, true, 0, ""},
        {"<CollectFiles notruncate='true' maxsize='1'/>", 0, false, false, 1048576, true, 0, ""},
        {"<CollectFiles notruncate='false' maxsize='1'/>", 0, false, false, 1048576, false, 0, ""},
        {"<CollectFiles age='7'/>", 0, false, false, 0, false, 7, ""},
        {"<CollectFiles age='x'/>", 0, false, false, 0, false, 0, ""},
    };
    for (const Case& c : cases) {
        const auto task = element(c.xml);
        // The configuration's limit only affects noTruncate, which is set when either limit is
        // above zero. The sizeLimit read back is the task's own.
        const FileTaskAttributes a = readFileTaskAttributes(*task, c.configLimit);
        EXPECT_EQ(a.recursive, c.recursive) << c.xml;
        EXPECT_EQ(a.checksums, c.checksums) << c.xml;
        EXPECT_EQ(a.sizeLimit, c.sizeLimit) << c.xml;
        EXPECT_EQ(a.noTruncate, c.noTruncate) << c.xml << " with configuration limit " << c.configLimit;
        EXPECT_EQ(a.age, c.age) << c.xml;
        EXPECT_EQ(a.error, c.error) << c.xml;
    }
    // reg and path are handed back as the attribute text itself, and path is null when the
    // attribute is missing.
    const auto task = element("<ListFiles reg='HKEY_USERS\\x\\y' path='E:\\a'/>");
    const FileTaskAttributes a = readFileTaskAttributes(*task, 0);
    EXPECT_STREQ(a.reg, "HKEY_USERS\\x\\y");
    EXPECT_STREQ(a.path, "E:\\a");
    EXPECT_EQ(readFileTaskAttributes(*element("<ListFiles/>"), 0).path, nullptr);
}

TEST(FileAgeTest, WholeDaysWithHalfASecondRounding) {
    // The conversion is checked against a count worked out by hand: seconds since 1970 plus the
    // 11644473600 seconds from 1601, times 10^7.
    const uint64_t now = fileTimeOf(UtcTime{2012, 10, 11, 14, 7, 9, 0});
    EXPECT_EQ(now, (1349964429ull + 11644473600ull) * 10000000ull);
    // In ticks: a millisecond is 10^4 and a day is 864 x 10^9.
    const uint64_t second = 10000000, millisecond = 10000, day = 86400 * second;
    struct Case {
        uint64_t lastWrite;
        int64_t age;
    } cases[] = {
        {now, 0},
        {now - 8 * day, 8},
        {now - 7 * day - 23 * 3600 * second, 7},
        {now - 8 * day + 500 * millisecond, 8},  // 7 days 23:59:59.5 rounds up
        {now - 8 * day + 501 * millisecond, 7},
        {now - 8 * day + 5000, 8},  // below a millisecond does not count
        {now + day, -1},
        {now + 500 * millisecond, 0},
    };
    // Differences are rounded to the nearest whole second and then floored to days. 7 days
    // 23:59:59.5 becomes 8 days, 0.501 s less becomes 7 days, and 5000 ticks (half a millisecond)
    // are ignored. A write a day in the future gives -1. Half a second ahead still gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(fileAgeInDays(now, c.lastWrite), c.age) << (static_cast<int64_t>(now - c.lastWrite) / 10000) << " ms";
    }
    // The milliseconds field counts too: 1 ms past the start of 1601 is 10^4 ticks.
    EXPECT_EQ(fileTimeOf(UtcTime{1601, 1, 1, 0, 0, 0, 1}), millisecond);
    // 2000 is a leap year, so 28 February to 1 March spans two days.
    EXPECT_EQ(fileTimeOf(UtcTime{2000, 3, 1, 0, 0, 0, 0}) - fileTimeOf(UtcTime{2000, 2, 28, 0, 0, 0, 0}), 2 * day);
}

// b.txt is written before a.txt and still listed after it, so children are sorted by name, not by
// the order they were created.
TEST_F(FileTasksTest, ListFilesDescribesTheFolderFirstAndThenItsFilesInOrder) {
    const std::string temp = sim.system.tempPath;
    sim.writeFile(temp + "folder\\b.txt", "abc");
    sim.writeFile(temp + "folder\\a.txt", "");
    sim.writeFile(temp + "folder\\Sub\\c.txt", "c");

    // %TEMP% is expanded for the search, but Dirname keeps the path as written and PathOnDisk
    // holds the expanded one.
    auto r = process("<ListFiles path='%TEMP%\\folder\\*' checksums='true'/>");
    EXPECT_STREQ(r->Value(), "ListFiles");
    EXPECT_EQ(attributeNames(r.get()), (Names{"Dirname", "PathOnDisk"}));
    EXPECT_EQ(attributeOf(r.get(), "Dirname"), "%TEMP%\\folder\\*");
    EXPECT_EQ(attributeOf(r.get(), "PathOnDisk"), temp + "folder\\*");
    // The folder element comes first and ends in a backslash, from the "\*" pattern. Without
    // recursion the Sub folder is not listed.
    EXPECT_EQ(childSummary(r.get()), (Names{"Dir \\\\?\\" + temp + "folder\\", "File \\\\?\\" + temp + "folder\\a.txt",
                                            "File \\\\?\\" + temp + "folder\\b.txt"}));
    const auto list = children(r.get());
    // Children follow the order above: [0] is the folder, [2] is b.txt with the digest of "abc".
    EXPECT_EQ(attributeOf(list[2], "SHA1"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(attributeOf(list[0], "SHA1"), "(none)");

    // Given a folder with no wildcard, the first element names it without a trailing backslash. A
    // subfolder and its contents come before the files of the folder above it.
    auto recursive = process("<ListFiles path='%TEMP%\\folder' recursive='true'/>");
    EXPECT_EQ(childSummary(recursive.get()),
              (Names{"Dir \\\\?\\" + temp + "folder", "Dir \\\\?\\" + temp + "folder\\Sub\\",
                     "File \\\\?\\" + temp + "folder\\Sub\\c.txt", "File \\\\?\\" + temp + "folder\\a.txt",
                     "File \\\\?\\" + temp + "folder\\b.txt"}));
    EXPECT_EQ(attributeOf(children(recursive.get())[4], "SHA1"), "(none)") << "no digest unless asked for";
    EXPECT_EQ(filesChangedCalls, 0) << "listing archives nothing";
}

// Two links of a folder to itself: the listing ends, lists each file once and says where it did
// not follow a link; "CollectFiles" says so too.
TEST_F(FileTasksTest, ListingsSayWhereTheyDidNotFollowALink) {
    // s1 and s2 both point back at the folder holding them. Each is reported once instead of being
    // followed.
    sim.writeFile("E:\\loop3\\x\\f.txt", "f");
    sim.addLink("E:\\loop3\\x\\s1", "E:\\loop3\\x");
    sim.addLink("E:\\loop3\\x\\s2", "E:\\loop3\\x", false);
    const Names notFollowed{"LinkNotFollowed E:\\loop3\\x\\s1\\", "LinkNotFollowed E:\\loop3\\x\\s2\\"};

    auto listed = process("<ListFiles path='E:\\loop3\\x\\*' recursive='true'/>");
    EXPECT_EQ(childSummary(listed.get()),
              (Names{"Dir \\\\?\\E:\\loop3\\x\\", "File \\\\?\\E:\\loop3\\x\\f.txt", notFollowed[0],
                     notFollowed[1]}));
    // sameAs names the folder the link leads to, in its backslash-ended form.
    EXPECT_EQ(attributeOf(children(listed.get())[2], "sameAs"), "E:\\loop3\\x\\");

    // CollectFiles adds no Dir element, but the same LinkNotFollowed children.
    auto collected = process("<CollectFiles path='E:\\loop3\\x\\*' recursive='true'/>");
    EXPECT_EQ(childSummary(collected.get()), (Names{"File \\\\?\\E:\\loop3\\x\\f.txt", notFollowed[0],
                                                    notFollowed[1]}));
}

// Each failing task is given back as a copy of itself, unknown attributes and the "inner" child
// included, with an Error attribute added. One attribute is enough to tell apart a missing path, a
// limit out of range, a registry value not found, an unset variable, a relative path and a folder
// that does not exist.
TEST_F(FileTasksTest, FailuresGiveTheTaskBackWithItsAttributesAndAnError) {
    sim.writeFile("E:\\Logs\\a.log", "a");
    struct Case {
        std::string xml;
        const char* error;
    } cases[] = {
        {"<ListFiles foo='bar'/>", "Path attribute is missing."},
        {"<CollectFiles foo='bar'/>", "Path attribute is missing."},
        {"<CollectFiles path='E:\\Logs\\*' maxsize='-1' foo='bar'/>",
         "\"maxsize\" must lie between 0 and 2147483647 megabytes, not \"-1\""},
        // A registry value that neither view holds, with a path that needs its folder.
        {"<ListFiles reg='HKEY_LOCAL_MACHINE\\SOFTWARE\\None\\x' path='*.log' foo='bar'/>",
         "Registry value not found: HKEY_LOCAL_MACHINE\\SOFTWARE\\None\\x"},
        // A variable that no one set stays in the path: the error names it.
        {"<ListFiles path='%NO_SUCH_FOLDER%\\Corvan\\*' foo='bar'/>",
         "Invalid path.  (error code: 2) The environment variable NO_SUCH_FOLDER is not set."},
        {"<CollectFiles reg='HKEY_LOCAL_MACHINE\\SOFTWARE\\None\\x' foo='bar'/>",
         "Invalid registry key or environment variable."},
        {"<ListFiles path='*.log' foo='bar'/>", "Invalid path attribute. Use paths like %temp%\\folder\\*"},
        {"<CollectFiles path='E:\\NoSuchDir\\*' foo='bar'/>", "Invalid path.  (error code: 2)"},
    };
    for (const Case& c : cases) {
        auto task = element(c.xml);
        // The child element checks that the reply keeps the task's children as well as its
        // attributes.
        task->LinkEndChild(new TiXmlElement("inner"));
        std::unique_ptr<TiXmlElement> r(CdiagcoreTest::processTask(engine, task.get(), "C:\\Zep Logs"));
        TiXmlElement expected(*task);
        expected.SetAttribute("Error", c.error);
        // Printed forms are compared so that attribute order and children are checked too.
        EXPECT_EQ(printed(r.get()), printed(&expected)) << c.xml;
    }
    EXPECT_EQ(filesChangedCalls, 0);
}

TEST_F(FileTasksTest, ListFilesReportsAnEntryThatVanishedAfterTheListing) {
    sim.writeFile("E:\\Logs\\a.log", "a");
    sim.writeFile("E:\\Logs\\b.log", "b");
    // The hook runs after the search for the pattern has returned its names, so a.log is gone
    // before it is described.
    hookFiles().after = [&](const std::string&, const std::string& pattern) {
        if (pattern == "E:\\Logs\\*.log") std::filesystem::remove(sim.hostPath("E:\\Logs\\a.log"));
    };
    auto r = process("<ListFiles path='E:\\Logs\\*.log'/>");
    EXPECT_EQ(childSummary(r.get()),
              (Names{"Dir \\\\?\\E:\\Logs\\", "path E:\\Logs\\a.log", "File \\\\?\\E:\\Logs\\b.log"}));
    // The error has a leading space and no message text, only the code of the failed lookup.
    EXPECT_EQ(attributeOf(children(r.get())[1], "error"), " (error code: 2)");
}

// A file is named in the archive by its path without the drive: E:\Logs\a.log becomes
// "Logs/a.log". The callback runs once per task that archived something, not once per file.
TEST_F(FileTasksTest, CollectFilesArchivesEachFileAndTellsTheFrontEndOnce) {
    sim.writeFile("E:\\Logs\\a.log", "alpha");
    sim.writeFile("E:\\Logs\\b.log", "beta");
    sim.writeFile("E:\\Logs\\empty.log", "");
    sim.writeFile("E:\\Logs\\Sub\\c.log", "not listed without recursion");

    auto r = process("<CollectFiles path='E:\\Logs\\*.log' checksums='true'/>");
    EXPECT_STREQ(r->Value(), "CollectFiles");
    // The reply holds the task's Path and PathOnDisk, and no folder element comes first as it does
    // in ListFiles.
    EXPECT_EQ(attributeNames(r.get()), (Names{"Path", "PathOnDisk"}));
    EXPECT_EQ(childSummary(r.get()), (Names{"File \\\\?\\E:\\Logs\\a.log", "File \\\\?\\E:\\Logs\\b.log",
                                            "File \\\\?\\E:\\Logs\\empty.log"}));
    const auto list = children(r.get());
    EXPECT_EQ(attributeOf(list[0], "Status"), "Archive successful");
    // Status is set after every other attribute of the child.
    EXPECT_EQ(attributeNames(list[0]).back(), "Status");
    EXPECT_NE(attributeOf(list[0], "SHA1"), "(none)");
    EXPECT_EQ(attributeOf(list[2], "Status"), "Archive successful") << "an empty file is an empty entry";
    EXPECT_EQ(attributeOf(list[2], "Error"), "(none)");

    const ZipRead read = archive();
    ASSERT_TRUE(read.ok()) << read.problems[0];
    EXPECT_EQ(read.find("Logs/a.log")->data, "alpha");
    EXPECT_EQ(read.find("Logs/b.log")->data, "beta");
    ASSERT_NE(read.find("Logs/empty.log"), nullptr);
    EXPECT_EQ(read.find("Logs/empty.log")->data, "");
    EXPECT_EQ(read.entries.size(), 3u);
    // archivedFiles lists the source paths in the order they were archived.
    EXPECT_EQ(engine.archivedFiles, (Names{"E:\\Logs\\a.log", "E:\\Logs\\b.log", "E:\\Logs\\empty.log"}));
    EXPECT_EQ(filesChangedCalls, 1);

    // A second task that reaches the same file: reported archived again, stored once.
    auto again = process("<CollectFiles path='E:\\Logs\\a.log'/>");
    EXPECT_EQ(childSummary(again.get()), Names{"File \\\\?\\E:\\Logs\\a.log"});
    EXPECT_EQ(attributeOf(children(again.get())[0], "Status"), "Archive successful");
    // The second archiving of a.log adds no entry, yet archivedFiles grows and the callback runs
    // again.
    EXPECT_EQ(archive().entries.size(), 3u);
    EXPECT_EQ(engine.archivedFiles,
              (Names{"E:\\Logs\\a.log", "E:\\Logs\\b.log", "E:\\Logs\\empty.log", "E:\\Logs\\a.log"}));
    EXPECT_EQ(filesChangedCalls, 2);

    // Nothing matching: an element without children, and no call.
    auto none = process("<CollectFiles path='E:\\Logs\\*.none'/>");
    // No matches means no call; the count stays at two from the tasks above.
    EXPECT_EQ(childSummary(none.get()), Names{});
    EXPECT_EQ(filesChangedCalls, 2);
}

// Each file is read once, by the archive: what it read gives the digest and tells whether the
// file may hold a version resource. So the digest is that of the bytes archived, also when the
// file changes once they have been read.
TEST_F(FileTasksTest, CollectFilesReadsEachFileOnceAndDigestsWhatItArchived) {
    // Three megabytes of varying bytes, more than a single one-megabyte read.
    std::string large(3 << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 2654435761u >> 13);
    // The "MZ" image has its length given so the bytes after its NUL are kept. The file that
    // changes shows whether the digest comes from the archived bytes or from a later read.
    const std::pair<const char*, std::string> files[] = {
        {"a.log", "alpha"}, {"big.log", large}, {"image.dll", std::string("MZ\x90\0image", 9)}, {"empty.log", ""},
        {"changes.log", "before"}};
    HookedFiles& hooked = hookFiles();
    for (const bool checksums : {true, false}) {
        const std::string folder = checksums ? "E:\\Digests\\" : "E:\\Plain\\";
        SCOPED_TRACE(folder);
        for (const auto& [name, content] : files) sim.writeFile(folder + name, content);
        // The file changes as soon as it has been archived, when the task looks it up again.
        hooked.after = [&](const std::string& function, const std::string& path) {
            // The lookup of the prefixed name comes after the file was archived, so the rewrite
            // lands between the archive's read and anything later.
            if (function == "GetFileAttributesExA" && path == "\\\\?\\" + folder + "changes.log")
                sim.writeFile(folder + "changes.log", "changed after it was archived");
        };
        // The list of opened paths is cleared for each folder, so the once-only check counts only
        // this task's opens.
        hooked.opened.clear();
        auto r = process("<CollectFiles path='" + folder + "*' checksums='" + (checksums ? "true" : "false") + "'/>");
        // The hook is removed before the archive is settled and read, so nothing is rewritten
        // during the checks.
        hooked.after = nullptr;
        const ZipRead read = archive();
        ASSERT_TRUE(read.ok()) << read.problems[0];
        const auto list = children(r.get());
        // Every file, the empty one included, gets a child, and every child is checked below.
        ASSERT_EQ(list.size(), std::size(files));
        for (const TiXmlElement* child : list) {
            // The bare file name, taken after the last backslash of Name.
            const std::string name = attributeOf(child, "Name").substr(attributeOf(child, "Name").rfind('\\') + 1);
            EXPECT_EQ(attributeOf(child, "Status"), "Archive successful") << name;
            // A path counts for this file when it ends with a backslash and then the name. The
            // count must be one both with and without digests, so the digest reuses the archive's
            // read.
            EXPECT_EQ(std::count_if(hooked.opened.begin(), hooked.opened.end(),
                                    [&](const std::string& p) { return p.size() > name.size() &&
                                                                       p.substr(p.size() - name.size() - 1) == "\\" + name; }),
                      1)
                << name << " is opened once";
            // The folder without its drive and its trailing backslash, "E:\Digests\" giving
            // "Digests", then the file name.
            const ZipEntryRead* entry = read.find(folder.substr(3, folder.size() - 4) + "/" + name);
            ASSERT_NE(entry, nullptr) << name;
            if (name == "changes.log") {
                // The entry holds the content from before the rewrite.
                EXPECT_EQ(entry->data, "before");
            }
            // The digest matches the bytes stored in the entry. Without checksums no digest is
            // taken at all.
            EXPECT_EQ(attributeOf(child, "SHA1"), checksums ? sha1Hex(entry->data) : "(none)") << name;
        }
    }
}

// An unreadable registry value does not fail the task when the path is absolute; the path is used
// as it stands.
TEST_F(FileTasksTest, UnreadableRegistryValueLeavesTheAbsolutePath) {
    sim.writeFile("E:\\Logs\\a.log", "alpha");
    auto r = process("<CollectFiles reg='HKEY_LOCAL_MACHINE\\SOFTWARE\\None\\x' path='E:\\Logs\\a.log'/>");
    // Reg comes first in the reply, ahead of Path and PathOnDisk.
    EXPECT_EQ(attributeNames(r.get()), (Names{"Reg", "Path", "PathOnDisk"}));
    EXPECT_EQ(childSummary(r.get()), Names{"File \\\\?\\E:\\Logs\\a.log"});
    EXPECT_EQ(attributeOf(children(r.get())[0], "Status"), "Archive successful");
}

// The task's limit wins only for files above it; a file within it is still cut to the
// configuration's limit. The cut copy holds the file's last bytes.
TEST_F(FileTasksTest, SizeLimitsCutFilesToTheirLastBytes) {
    // Limits are in bytes. With configuration 10 and task 50: a file of 20 is cut to 10, one of 60
    // to 50, one of exactly 10 not at all. With no configuration limit, 40 stays whole and 51 is
    // cut to 50. With no task limit, 11 is cut to 10. notruncate with a limit in force keeps 60
    // whole. Two zero limits keep everything.
    struct Case {
        uint64_t configLimit, taskLimit;
        bool noTruncate;
        size_t size;
        size_t archived;  // 0: not cut
    } cases[] = {
        {10, 50, false, 20, 10}, {10, 50, false, 60, 50}, {10, 50, false, 10, 0}, {0, 50, false, 40, 0},
        {0, 50, false, 51, 50},  {10, 0, false, 11, 10},  {10, 50, true, 60, 0},  {0, 0, false, 60, 0},
    };
    // Each case gets its own file name, so no case's archive entry is mistaken for another's.
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "file" + std::to_string(n++) + ".log";
        std::string content;
        for (size_t i = 0; i < c.size; ++i) content += static_cast<char>('0' + i % 10);
        sim.writeFile("E:\\Cut\\" + name, content);
        // The configuration limit is an engine field, so it is set again for every case.
        engine.maxFileSize = c.configLimit;
        auto r = collect(("E:\\Cut\\" + name).c_str(), c.taskLimit, c.noTruncate);
        const std::string what = name + ": " + std::to_string(c.size) + " bytes";
        ASSERT_EQ(children(r.get()).size(), 1u) << what;
        const TiXmlElement* child = children(r.get())[0];
        EXPECT_EQ(attributeOf(child, "Status"), "Archive successful") << what;
        // SizeInBytes reports the file's full size even when the archive holds a cut copy.
        EXPECT_EQ(attributeOf(child, "SizeInBytes"), std::to_string(c.size)) << what;

        const ZipRead read = archive();
        ASSERT_TRUE(read.ok()) << read.problems[0];
        // A cut copy is stored under the results folder's name with "(trunc)" added, not under the
        // source folder. The child's Name gets "(trunc)" too.
        if (c.archived) {
            EXPECT_EQ(attributeOf(child, "Name"), "\\\\?\\E:\\Cut\\" + name + "(trunc)") << what;
            const ZipEntryRead* entry = read.find("Zep Logs/" + name + "(trunc)");
            ASSERT_NE(entry, nullptr) << what;
            // The digits run 0 to 9 over and over, so the tail check also shows the cut came from
            // the end.
            EXPECT_EQ(entry->data, content.substr(c.size - c.archived)) << what;
        } else {
            EXPECT_EQ(attributeOf(child, "Name"), "\\\\?\\E:\\Cut\\" + name) << what;
            ASSERT_NE(read.find("Cut/" + name), nullptr) << what;
            EXPECT_EQ(read.find("Cut/" + name)->data, content) << what;
        }
    }
}

TEST_F(FileTasksTest, MaxsizeInMegabytesCutsThroughTheTaskRow) {
    std::string content(3 << 20, 'a');
    // A letter every 4096 bytes makes each part of the file different, so the wrong megabyte would
    // not match.
    for (size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>('A' + i / 4096 % 26);
    sim.writeFile("E:\\Big\\big.log", content);
    // maxsize='1' is one megabyte, and the file of 3145728 bytes is cut to its last 1048576.
    auto r = process("<CollectFiles path='E:\\Big\\big.log' maxsize='1'/>");
    const TiXmlElement* child = children(r.get()).at(0);
    EXPECT_EQ(attributeOf(child, "Name"), "\\\\?\\E:\\Big\\big.log(trunc)");
    EXPECT_EQ(attributeOf(child, "SizeInBytes"), "3145728");
    const ZipRead cut = archive();
    const ZipEntryRead* entry = cut.find("Zep Logs/big.log(trunc)");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->data == content.substr(2 << 20)) << "the last megabyte";

    sim.writeFile("E:\\Whole\\big.log", content);
    // notruncate keeps the file whole even though it is over the task's megabyte.
    auto whole = process("<CollectFiles path='E:\\Whole\\*' maxsize='1' notruncate='true'/>");
    EXPECT_EQ(attributeOf(children(whole.get()).at(0), "Name"), "\\\\?\\E:\\Whole\\big.log");
    const ZipRead read = archive();
    ASSERT_NE(read.find("Whole/big.log"), nullptr);
    EXPECT_TRUE(read.find("Whole/big.log")->data == content);
}

TEST_F(FileTasksTest, AgeLeavesOutFilesWrittenMoreDaysAgo) {
    using namespace std::chrono;
    // The simulated clock is set from the real one, because the host's file times below are set
    // relative to real time and the age is measured against the simulated clock.
    const auto realNow = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(realNow);
    const std::tm* utc = std::gmtime(&seconds);
    sim.system.now = UtcTime{utc->tm_year + 1900, utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min,
                             utc->tm_sec};
    struct Case {
        const char* name;
        std::chrono::seconds writtenAgo;
        const char* status;
    } cases[] = {
        {"E:\\Aged\\eight-days.log", hours(8 * 24 + 1), "Not archived - too old"},
        {"E:\\Aged\\seven-days-23-hours.log", hours(7 * 24 + 23), "Archive successful"},
        {"E:\\Aged\\today.log", hours(0), "Archive successful"},
        {"E:\\Aged\\tomorrow.log", -hours(24), "Archive successful"},
    };
    for (const Case& c : cases) {
        sim.writeFile(c.name, "content");
        // A negative writtenAgo puts the file's write time a day in the future.
        std::filesystem::last_write_time(sim.hostPath(c.name),
                                         std::filesystem::file_time_type::clock::now() - c.writtenAgo);
    }
    // With age='7', a file eight days and an hour old is refused. One seven days and 23 hours old
    // is kept, since it rounds to seven days. A future time gives a negative age and is kept.
    auto r = process("<CollectFiles path='E:\\Aged\\*' age='7'/>");
    const auto list = children(r.get());
    // A refused file still gets a child, whose Status says why.
    ASSERT_EQ(list.size(), 4u);
    for (const Case& c : cases) {
        const auto child = std::find_if(list.begin(), list.end(), [&](const TiXmlElement* e) {
            return attributeOf(e, "Name") == std::string("\\\\?\\") + c.name;
        });
        ASSERT_NE(child, list.end()) << c.name;
        EXPECT_EQ(attributeOf(*child, "Status"), c.status) << c.name;
    }
    // The old file is missing from both the archive and archivedFiles, and the other three are in
    // both.
    EXPECT_EQ(archive().find("Aged/eight-days.log"), nullptr);
    EXPECT_EQ(archive().entries.size(), 3u);
    EXPECT_EQ(engine.archivedFiles.size(), 3u);
}

TEST_F(FileTasksTest, VanishedFileGetsNoChild) {
    sim.writeFile("E:\\Logs\\a.log", "a");
    sim.writeFile("E:\\Logs\\b.log", "b");
    // a.log is removed as soon as the search of the folder returns, before it is looked up.
    hookFiles().after = [&](const std::string&, const std::string& pattern) {
        if (pattern == "E:\\Logs\\*") std::filesystem::remove(sim.hostPath("E:\\Logs\\a.log"));
    };
    auto r = process("<CollectFiles path='E:\\Logs\\*'/>");
    // Unlike ListFiles, CollectFiles gives an entry that vanished no child, and it is not
    // archived.
    EXPECT_EQ(childSummary(r.get()), Names{"File \\\\?\\E:\\Logs\\b.log"});
    EXPECT_EQ(engine.archivedFiles, Names{"E:\\Logs\\b.log"});
}

TEST_F(FileTasksTest, StopEndsTheTaskWithTheFilesHandledSoFar) {
    for (const char* name : {"E:\\Logs\\a.log", "E:\\Logs\\b.log", "E:\\Logs\\c.log"}) sim.writeFile(name, "x");
    // The stop comes while the first file is looked up.
    hookFiles().after = [&](const std::string& function, const std::string& path) {
        // The stop is raised during a.log's lookup. That file is still archived, but b.log and
        // c.log are not handled.
        if (function == "GetFileAttributesExA" && path == "E:\\Logs\\a.log") engine.progress.stopRequested = true;
    };
    auto r = process("<CollectFiles path='E:\\Logs\\*'/>");
    EXPECT_EQ(childSummary(r.get()), Names{"File \\\\?\\E:\\Logs\\a.log"});
    EXPECT_EQ(attributeOf(children(r.get())[0], "Status"), "Archive successful");
    // The callback still runs for the one file archived before the stop.
    EXPECT_EQ(filesChangedCalls, 1) << "the front end still hears of the files archived";

    // The stop flag stays set after the task, so the next task lists nothing.
    auto later = process("<ListFiles path='E:\\Logs\\*'/>");
    EXPECT_EQ(childSummary(later.get()), Names{}) << "a stop holds for every later task";
}

// The result log says what the archive holds: a file asked for whole after a cut copy is added
// whole, two cut files of one name keep an entry each, and each child names a copy's entry.
TEST_F(FileTasksTest, EachChildNamesWhatTheArchiveHolds) {
    // A letter every 4096 bytes makes each megabyte of the file different.
    std::string content(3 << 20, 'a');
    for (size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>('A' + i / 4096 % 26);
    sim.writeFile("E:\\Big\\app.log", content);
    // The second file is the first one minus its first megabyte, so its last megabyte is the same
    // as Big's: content from 2<<20 on.
    sim.writeFile("E:\\Other\\app.log", content.substr(1 << 20));
    struct Step {
        const char* task;
        const char* name;   // the child's "Name" after \\?\E:\ (names end in "(trunc)" when cut)
        const char* entry;  // the child's "ArchiveEntry"
        size_t archived;    // bytes in that entry (or in the file's own entry)
    } steps[] = {
        {"<CollectFiles path='E:\\Big\\app.log' maxsize='1'/>", "Big\\app.log(trunc)", "Zep Logs/app.log(trunc)",
         1 << 20},
        // Asked for whole later: added whole, under its own name.
        {"<CollectFiles path='E:\\Big\\app.log' maxsize='1' notruncate='true'/>", "Big\\app.log", "(none)", 3 << 20},
        // Asked for a cut again: the archive holds the whole file, and the child says so.
        {"<CollectFiles path='E:\\Big\\app.log' maxsize='2'/>", "Big\\app.log", "(none)", 3 << 20},
        // Another file of the name, cut: an entry of its own.
        {"<CollectFiles path='E:\\Other\\*' maxsize='1'/>", "Other\\app.log(trunc)", "Zep Logs/app(2).log(trunc)",
         1 << 20},
    };
    // The steps share one archive and depend on their order. After them it holds three entries:
    // Big's cut copy, Big's whole file and Other's cut copy. A cut copy whose name is taken gets
    // "(2)" before the extension.
    for (const Step& s : steps) {
        auto r = process(s.task);
        ASSERT_EQ(children(r.get()).size(), 1u) << s.task;
        const TiXmlElement* child = children(r.get())[0];
        EXPECT_EQ(attributeOf(child, "Status"), "Archive successful") << s.task;
        EXPECT_EQ(attributeOf(child, "Name"), std::string("\\\\?\\E:\\") + s.name) << s.task;
        EXPECT_EQ(attributeOf(child, "ArchiveEntry"), s.entry) << s.task;
        const ZipRead read = archive();
        // "(none)" means the child names no entry of its own, so the file's whole entry,
        // "Big/app.log", is checked instead.
        const ZipEntryRead* entry =
            read.find(std::string(s.entry) != "(none)" ? s.entry : std::string("Big/app.log"));
        ASSERT_NE(entry, nullptr) << s.task;
        EXPECT_EQ(entry->data.size(), s.archived) << s.task;
    }
    EXPECT_EQ(archive().entries.size(), 3u);
    // Other's cut copy is its last megabyte, the same bytes as the last megabyte of Big's file.
    EXPECT_TRUE(archive().find("Zep Logs/app(2).log(trunc)")->data == content.substr(2 << 20));
}

// A file another process holds open without sharing: both tasks say why, the archived list
// leaves it out, and a later task that finds it free archives it.
TEST_F(FileTasksTest, AFileHeldByAnotherProcessIsReportedWithTheReason) {
    sim.writeFile("E:\\Logs\\held.log", "held");
    sim.writeFile("E:\\Logs\\free.log", "free");
    // Here the path fails without the long-path prefix, so the archive's open of the file is
    // refused.
    sim.core.failOn("CreateFileA", "E:\\Logs\\held.log", err::kSharingViolation);
    const std::string reason =
        "error 32: The process cannot access the file because it is being used by another process.";

    // The listing keeps the held file and says why it has no digest.
    auto listed = process("<ListFiles path='E:\\Logs\\*.log' checksums='true'/>");
    const auto entries = children(listed.get());
    // Three children in name order: the folder, free.log, then held.log.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(attributeOf(entries[2], "SHA1"), "(none)");
    // The reason repeats the error number and the system's message text.
    EXPECT_EQ(attributeOf(entries[2], "SHA1Error"), "could not read the file (" + reason + ")");
    EXPECT_NE(attributeOf(entries[1], "SHA1"), "(none)");

    // Ask for digests too, so the held file's child reports a failure for both the archive and the
    // digest.
    auto r = process("<CollectFiles path='E:\\Logs\\*.log' checksums='true'/>");
    const auto list = children(r.get());
    // No folder element here, so [0] is free.log and [1] is held.log.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(attributeOf(list[1], "Error"), "Failed to archive (" + reason + ")");
    EXPECT_EQ(attributeOf(list[1], "SHA1Error"), "could not read the file (" + reason + ")");
    EXPECT_EQ(attributeOf(list[0], "SHA1"), sha1Hex("free"));
    // A file that failed to archive keeps no Status, only Error.
    EXPECT_EQ(attributeOf(list[1], "Status"), "(none)");
    EXPECT_EQ(engine.archivedFiles, Names{"E:\\Logs\\free.log"});
    EXPECT_EQ(archive().find("Logs/held.log"), nullptr);

    // With the failure cleared, the same file is archived on the next task, showing the first
    // refusal left nothing behind that blocks it.
    sim.core.clearFailures();
    auto later = process("<CollectFiles path='E:\\Logs\\held.log'/>");
    EXPECT_EQ(attributeOf(children(later.get()).at(0), "Status"), "Archive successful");
    ASSERT_NE(archive().find("Logs/held.log"), nullptr);
    EXPECT_EQ(archive().find("Logs/held.log")->data, "held");
}
