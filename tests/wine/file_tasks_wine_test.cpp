// Path expressions and file tasks on real folders: the system's directory search compared with
// the simulated one, walks with wildcards and recursion, paths longer than 260 characters, and
// a file that vanishes between the listing and its description.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/archive_names.h"
#include "engine/core/helpers.h"
#include "engine/files/enumeration.h"
#include "engine/files/file_details.h"
#include "platform/platform.h"
#include "platform/sim/wildcard.h"
#include "support/hooked_files.h"
#include "support/sim_test.h"
#include "support/xml_test.h"

using namespace zep;

namespace {

using List = std::vector<std::string>;

// Gives one entry per child element: its name, then its Name attribute, or its lower-case name
// attribute when there is no Name. This lets File and Dir entries and error path entries be summed
// up alike.
List childSummary(const TiXmlElement* e) {
    List summary;
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        summary.push_back(std::string(c->Value()) + " " + attributeOf(c, c->Attribute("Name") ? "Name" : "name"));
    return summary;
}

// The directory must end in a backslash, because the search pattern is directory + "*" and child
// names are appended directly. Contents are removed depth first, and the folder itself only after
// them.
void removeTree(const std::string& directory) {
    FindData entry;
    if (FileSystem::Search search = fs().findFirst(directory + "*", entry)) {
        do {
            if (entry.name == "." || entry.name == "..") continue;
            if (entry.attributes & attr::kDirectory)
                removeTree(directory + entry.name + "\\");
            else
                fs().deleteFile(directory + entry.name);
        } while (fs().findNext(search.get(), entry));
    }
    fs().removeDirectory(directory);
}

// A folder of its own under the temporary folder, removed afterwards.
class RealFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tick count gives each run its own folder. The trailing backslash is what removeTree
        // and root + relative rely on.
        root = getTempFolder() + "zep-files-" + std::to_string(sys().tickCount()) + "\\";
        ASSERT_TRUE(fs().createDirectory(root));
    }
    void TearDown() override { removeTree(root); }

    // Writes root + relative, creating the folders on the way.
    void write(const std::string& relative, const std::string& content) {
        // Creates each parent folder in turn, shortest first, and ignores failures from folders
        // that already exist. For "Logs\\Sub\\deep.log" it creates Logs, then Logs\\Sub.
        for (size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1))
            fs().createDirectory(root + relative.substr(0, at));
        // CreateAlways replaces an existing file, so the same name can be rewritten with new
        // content.
        File file = fs().open(root + relative, access::kWrite, share::kNone, Disposition::CreateAlways);
        ASSERT_TRUE(file) << relative;
        uint32_t written = 0;
        // An ASSERT inside this helper ends only the helper; the test goes on.
        ASSERT_TRUE(fs().write(file.get(), content.data(), static_cast<uint32_t>(content.size()), written));
    }

    // Enumerates under root with a stop flag that is never set, expects no error, and strips root
    // from each result so that results compare as relative paths.
    List enumerate(const std::string& relative, bool includeDirectories, bool recursive) {
        std::string error;
        std::atomic<bool> stop{false};
        List found = enumeratePath(root + relative, error, includeDirectories, stop, recursive);
        EXPECT_EQ(error, "") << relative;
        for (std::string& path : found) path = path.substr(root.size());
        return found;
    }

    std::string root;
};

}  // namespace

// For each pattern, compares the names matchesWildcard accepts with the non-folder entries the
// system search returns. The folder holds only the listed files, so the two sets must be equal.
TEST_F(RealFolderTest, SimulatedMatchingAgreesWithTheSystemSearch) {
    const List names = {"app1.log", "APP2.LOG", "app12.log", "app.log", "other.txt", "README", "a.b", "x", "xy"};
    for (const std::string& name : names) write(name, "x");
    for (const char* pattern : {"*", "*.log", "*.LOG", "app*.log", "app?.log", "APP*", "*.*", "a*b", "?", "??",
                                "*.txt*", "x", "*p*"}) {
        std::set<std::string> system, simulated;
        FindData entry;
        if (FileSystem::Search search = fs().findFirst(root + pattern, entry)) {
            do {
                if (!(entry.attributes & attr::kDirectory)) system.insert(entry.name);
            } while (fs().findNext(search.get(), entry));
        }
        for (const std::string& name : names)
            if (sim::matchesWildcard(pattern, name)) simulated.insert(name);
        EXPECT_EQ(simulated, system) << pattern;
    }
}

TEST_F(RealFolderTest, WalksWithWildcardsAndRecursion) {
    for (const char* file : {"Logs\\app1.log", "Logs\\APP2.LOG", "Logs\\other.txt", "Logs\\Sub\\deep.log",
                             "Users\\Alice\\Temp\\a.tmp", "Users\\Bob\\Temp\\b.tmp", "Users\\Carol\\Docs\\c.doc"})
        write(file, "x");
    // The expected lists are in byte order, with upper case before lower, so APP2.LOG comes before
    // app1.log.
    EXPECT_EQ(enumerate("Logs\\app*.log", false, false), (List{"Logs\\APP2.LOG", "Logs\\app1.log"}));
    EXPECT_EQ(enumerate("Logs\\APP?.*", false, false), (List{"Logs\\APP2.LOG", "Logs\\app1.log"}));
    // With folders and recursion, the starting folder appears without a trailing backslash, and a
    // subfolder found on the walk appears with one.
    EXPECT_EQ(enumerate("Logs", true, true), (List{"Logs", "Logs\\APP2.LOG", "Logs\\Sub\\", "Logs\\Sub\\deep.log",
                                                  "Logs\\app1.log", "Logs\\other.txt"}));
    // A wildcard in a middle part matches folders. Carol has no Temp folder, so nothing comes from
    // it.
    EXPECT_EQ(enumerate("Users\\*\\Temp\\*", false, false),
              (List{"Users\\Alice\\Temp\\a.tmp", "Users\\Bob\\Temp\\b.tmp"}));
}

TEST_F(RealFolderTest, PathsLongerThan260CharactersAreListedAndDescribed) {
    // Appends folder_N, where N is the current length, until the path reaches 300 characters. For
    // example, "deep" (4) becomes "deep\\folder_4" (13), then "deep\\folder_4\\folder_13" (23).
    std::string deep = "deep";
    while (deep.size() < 300) deep += "\\folder_" + std::to_string(deep.size());
    write(deep + "\\a.txt", "abc");
    const std::string full = root + deep + "\\a.txt";
    ASSERT_GT(full.size(), 300u);

    EXPECT_EQ(enumerate("deep", false, true), List{deep + "\\a.txt"});
    bool isFile = false;
    std::string error;
    EXPECT_TRUE(pathExists(full, isFile, error)) << error;
    std::unique_ptr<TiXmlElement> e(describeFile(full, true, true, true, false));
    EXPECT_EQ(attributeOf(e.get(), "Error"), "(none)");
    EXPECT_EQ(attributeOf(e.get(), "SizeInBytes"), "3");
    EXPECT_EQ(attributeOf(e.get(), "SHA1"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

// The hook deletes a.log when the search for the Logs pattern has run, so the listing names a file
// that is gone before it is described.
TEST_F(RealFolderTest, FileVanishingAfterTheListingIsReportedByListFilesAndSkippedByCollectFiles) {
    Cdiagcore engine{"C:\\zepconfig.xml"};
    ASSERT_TRUE(engine.logsArchive.open(root + "logs.zip"));
    HookedFiles files(fs());
    Platform hooked = platform();
    hooked.files = &files;
    // The hooked platform is in effect until scoped is destroyed at the end of the test.
    ScopedPlatform scoped(hooked);

    for (const char* task : {"ListFiles", "CollectFiles"}) {
        // Both files are rewritten at the start of each round, since the previous round deleted
        // a.log.
        write("Logs\\a.log", "a");
        write("Logs\\b.log", "b");
        files.after = [&](const std::string&, const std::string& pattern) {
            if (pattern == root + "Logs\\*.log") fs().deleteFile(root + "Logs\\a.log");
        };
        TiXmlElement element(task);
        element.SetAttribute("path", (root + "Logs\\*.log").c_str());
        std::unique_ptr<TiXmlElement> r(CdiagcoreTest::processTask(engine, &element, root.c_str()));
        // Described entries carry the long-path prefix, while the entry for the vanished file
        // keeps the plain path it was listed under.
        const std::string logs = "\\\\?\\" + root + "Logs\\";
        if (std::string(task) == "ListFiles") {
            EXPECT_EQ(childSummary(r.get()), (List{"Dir " + logs, "path " + root + "Logs\\a.log", "File " + logs + "b.log"}));
            EXPECT_EQ(attributeOf(r->FirstChildElement("path"), "error"), " (error code: 2)");
        } else {
            EXPECT_EQ(childSummary(r.get()), List{"File " + logs + "b.log"});
            EXPECT_EQ(attributeOf(r->FirstChildElement("File"), "Status"), "Archive successful");
        }
    }
}

// Paths asked for in another case are spelt as their folders spell them; a last part that a
// listing gave is kept as it is, while its folders are still spelt; a part that does not exist
// stays as given.
TEST_F(RealFolderTest, ArchivedPathsAreSpeltAsOnDisk) {
    for (const char* name : {"Logs\\Report.LOG", "Logs\\Deep\\data1.txt"}) write(name, "x");
    // The same FolderSpellings is passed to every case.
    FolderSpellings folders;
    const struct {
        const char* asked;
        bool lastPartSpelt;
        const char* spelt;
    } cases[] = {
        {"LOGS\\REPORT.log", false, "Logs\\Report.LOG"},
        {"logs\\deep\\DATA1.TXT", false, "Logs\\Deep\\data1.txt"},
        {"logs\\deep\\DATA1.TXT", true, "Logs\\Deep\\DATA1.TXT"},
        {"LOGS\\missing\\a.txt", false, "Logs\\missing\\a.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(onDiskPath(root + c.asked, folders, c.lastPartSpelt), root + c.spelt) << c.asked;
}
