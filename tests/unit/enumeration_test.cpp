// The expansion of path expressions over a small tree of the simulated drive E:.
#include "engine/files/enumeration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>

#include "support/hooked_files.h"
#include "support/sim_test.h"

using namespace zep;

namespace {

using List = std::vector<std::string>;

class EnumerationTest : public SimTest {
protected:
    EnumerationTest() {
        for (const char* file : {
                 "E:\\Logs\\app1.log", "E:\\Logs\\APP2.LOG", "E:\\Logs\\other.txt", "E:\\Logs\\app3.log\\inner.log",
                 "E:\\Logs\\Sub\\deep.log", "E:\\Logs\\Sub\\Deeper\\deepest.log",
                 "E:\\Users\\Alice\\Temp\\a.tmp", "E:\\Users\\Bob\\Temp\\b.tmp", "E:\\Users\\Bob\\Temp\\Temp\\x.tmp",
                 "E:\\Users\\Carol\\Documents\\c.doc", "E:\\Users\\Temp\\root.tmp",
                 "E:\\Data\\abcd\\x\\1.txt", "E:\\Data\\abcd\\x\\skip.log", "E:\\Data\\abQcd\\x\\2.txt",
                 "E:\\Data\\abZ\\deep\\Ycd\\x\\3.txt", "E:\\Data\\zzcd\\x\\4.txt", "E:\\Data\\ab\\x\\5.txt",
             })
            sim.writeFile(file, "x");
    }

    List enumerate(const std::string& expression, bool includeDirectories, bool recursive) {
        error.clear();
        return enumeratePath(expression, error, includeDirectories, stop, recursive);
    }

    std::string error;
    std::atomic<bool> stop{false};
};

}  // namespace

TEST_F(EnumerationTest, ExpressionsListExistingPathsSortedByteWise) {
    struct Case {
        const char* expression;
        bool includeDirectories;
        bool recursive;
        List expected;
    } cases[] = {
        {"E:\\Logs\\*", false, false, {"E:\\Logs\\APP2.LOG", "E:\\Logs\\app1.log", "E:\\Logs\\other.txt"}},
        // The folder itself first, written as in the expression.
        {"E:\\Logs\\*", true, false,
         {"E:\\Logs\\", "E:\\Logs\\APP2.LOG", "E:\\Logs\\app1.log", "E:\\Logs\\other.txt"}},
        // Names match without regard to case; a directory named app3.log is not a file.
        {"E:\\Logs\\app*.log", false, false, {"E:\\Logs\\APP2.LOG", "E:\\Logs\\app1.log"}},
        {"E:\\Logs\\app?.*", false, false, {"E:\\Logs\\APP2.LOG", "E:\\Logs\\app1.log"}},
        {"E:\\Logs", false, false, {"E:\\Logs\\APP2.LOG", "E:\\Logs\\app1.log", "E:\\Logs\\other.txt"}},
        {"E:\\Logs", true, true,
         {"E:\\Logs", "E:\\Logs\\APP2.LOG", "E:\\Logs\\Sub\\", "E:\\Logs\\Sub\\Deeper\\",
          "E:\\Logs\\Sub\\Deeper\\deepest.log", "E:\\Logs\\Sub\\deep.log", "E:\\Logs\\app1.log",
          "E:\\Logs\\app3.log\\", "E:\\Logs\\app3.log\\inner.log", "E:\\Logs\\other.txt"}},
        {"E:\\Logs\\*.log", false, true,
         {"E:\\Logs\\APP2.LOG", "E:\\Logs\\Sub\\Deeper\\deepest.log", "E:\\Logs\\Sub\\deep.log",
          "E:\\Logs\\app1.log", "E:\\Logs\\app3.log\\inner.log"}},
        // An existing file is the whole list, whatever is asked.
        {"E:\\Logs\\app1.log", true, true, {"E:\\Logs\\app1.log"}},
        {"E:\\Logs\\app1.log", false, false, {"E:\\Logs\\app1.log"}},
        {"E:\\Logs\\*.nothing", false, false, {}},
        // A star in a directory component: every profile, and the base itself (no level at all).
        {"E:\\Users\\*\\Temp\\*", false, false,
         {"E:\\Users\\Alice\\Temp\\a.tmp", "E:\\Users\\Bob\\Temp\\b.tmp", "E:\\Users\\Temp\\root.tmp"}},
        // Recursive: Bob\Temp\Temp\x.tmp is reached through two candidates and listed once.
        {"E:\\Users\\*\\Temp\\*", false, true,
         {"E:\\Users\\Alice\\Temp\\a.tmp", "E:\\Users\\Bob\\Temp\\Temp\\x.tmp", "E:\\Users\\Bob\\Temp\\b.tmp",
          "E:\\Users\\Temp\\root.tmp"}},
        {"E:\\Users\\*\\Temp", true, false,
         {"E:\\Users\\Alice\\Temp", "E:\\Users\\Alice\\Temp\\a.tmp", "E:\\Users\\Bob\\Temp",
          "E:\\Users\\Bob\\Temp\\b.tmp", "E:\\Users\\Temp", "E:\\Users\\Temp\\root.tmp"}},
        {"E:\\Users\\*\\Documents\\c.doc", false, false, {"E:\\Users\\Carol\\Documents\\c.doc"}},
        // A suffix lets the star span levels (abZ\deep\Ycd) and match nothing (abcd).
        {"E:\\Data\\ab*cd\\x\\*.txt", false, false,
         {"E:\\Data\\abQcd\\x\\2.txt", "E:\\Data\\abZ\\deep\\Ycd\\x\\3.txt", "E:\\Data\\abcd\\x\\1.txt"}},
        // Without a suffix the star of a directory component may match nothing too.
        {"E:\\Data\\ab*\\x\\*.txt", false, false,
         {"E:\\Data\\abQcd\\x\\2.txt", "E:\\Data\\ab\\x\\5.txt", "E:\\Data\\abcd\\x\\1.txt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enumerate(c.expression, c.includeDirectories, c.recursive), c.expected)
            << c.expression << (c.includeDirectories ? " with directories" : "")
            << (c.recursive ? " recursive" : "");
        EXPECT_EQ(error, "") << c.expression;
    }
}

// A file the expression names itself keeps the expression's spelling: such entries are told
// apart from those a directory search gave, whose spelling is the folder's.
TEST_F(EnumerationTest, EntriesNamedByTheExpressionItselfAreToldApart) {
    struct Case {
        const char* expression;
        bool recursive;
        std::set<std::string> unlisted;
    } cases[] = {
        {"E:\\Logs\\app1.log", false, {"E:\\Logs\\app1.log"}},
        {"E:\\Users\\*\\Documents\\c.doc", false, {"E:\\Users\\Carol\\Documents\\c.doc"}},
        {"E:\\Logs\\*.log", true, {}},
        {"E:\\Logs\\app?.*", false, {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> unlisted;
        const List found = enumeratePath(c.expression, error, false, stop, c.recursive, nullptr, &unlisted);
        EXPECT_FALSE(found.empty()) << c.expression;
        EXPECT_EQ(unlisted, c.unlisted) << c.expression;
    }
}

TEST_F(EnumerationTest, UnusableBasesAreExplained) {
    struct Case {
        const char* expression;
        const char* error;
    } cases[] = {
        {"*.log", "Invalid path attribute. Use paths like %temp%\\folder\\*"},
        {"ab*cd\\x", "Invalid path attribute. Use paths like %temp%\\folder\\*"},
        {"E:\\NoSuchDir\\*", "Invalid path.  (error code: 2)"},
        {"E:\\NoSuchFile.txt", "Invalid path.  (error code: 2)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enumerate(c.expression, true, true), List{}) << c.expression;
        EXPECT_EQ(error, c.error) << c.expression;
    }

    sim.core.fail("GetFileAttributesA", err::kAccessDenied);
    EXPECT_EQ(enumerate("E:\\Logs\\*", true, false), List{});
    EXPECT_EQ(error, "Invalid path.  (error code: 5)");
}

// One profile with a file where the others have a folder does not fail the expression: the
// file does not fit it and is skipped like a missing folder.
TEST_F(EnumerationTest, AFileWhereTheExpressionWantsAFolderIsSkipped) {
    sim.writeFile("E:\\Users\\Dave\\Temp", "a file named Temp");
    for (bool recursive : {false, true}) {
        const List found = enumerate("E:\\Users\\*\\Temp\\*", false, recursive);
        EXPECT_EQ(error, "") << recursive;
        EXPECT_NE(std::find(found.begin(), found.end(), "E:\\Users\\Alice\\Temp\\a.tmp"), found.end()) << recursive;
        EXPECT_NE(std::find(found.begin(), found.end(), "E:\\Users\\Bob\\Temp\\b.tmp"), found.end()) << recursive;
        EXPECT_EQ(std::find(found.begin(), found.end(), "E:\\Users\\Dave\\Temp"), found.end()) << recursive;
    }
    // Named as the last part of the expression, it is what is asked for.
    EXPECT_EQ(enumerate("E:\\Users\\*\\Temp", false, false),
              (List{"E:\\Users\\Alice\\Temp\\a.tmp", "E:\\Users\\Bob\\Temp\\b.tmp", "E:\\Users\\Dave\\Temp",
                    "E:\\Users\\Temp\\root.tmp"}));
}

// A drive without a backslash (E:, or %SystemDrive% expanded) is searched in its root as well as
// one level down.
TEST_F(EnumerationTest, ADriveWithoutBackslashListsItsRoot) {
    sim.writeFile("E:\\root.txt", "r");
    struct Case {
        const char* expression;
        List expected;
    } cases[] = {
        {"E:", {"E:\\Logs\\APP2.LOG", "E:\\Logs\\app1.log", "E:\\Logs\\other.txt", "E:\\root.txt"}},
        {"E:*.txt", {"E:\\Logs\\other.txt", "E:\\root.txt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enumerate(c.expression, false, false), c.expected) << c.expression;
        EXPECT_EQ(error, "") << c.expression;
    }
}

TEST_F(EnumerationTest, CandidatesThatDoNotExistAreSkippedSilently) {
    EXPECT_EQ(enumerate("E:\\Users\\*\\NoSuchFolder\\*", true, false), List{});
    EXPECT_EQ(error, "");
}

TEST_F(EnumerationTest, RecursiveWalkListsButDoesNotEnterTheApplicationDataJunction) {
    sim.setEnv("LOCALAPPDATA", "E:\\Profile\\Local");
    sim.writeFile("E:\\Profile\\Local\\Application Data\\ad.txt", "x");
    sim.writeFile("E:\\Profile\\Local\\Application Data\\Inner\\hidden.txt", "x");
    sim.writeFile("E:\\Profile\\Local\\Corvan\\c.log", "x");
    EXPECT_EQ(enumerate("E:\\Profile\\*", true, true),
              (List{"E:\\Profile\\", "E:\\Profile\\Local\\", "E:\\Profile\\Local\\Application Data\\",
                    "E:\\Profile\\Local\\Application Data\\ad.txt", "E:\\Profile\\Local\\Corvan\\",
                    "E:\\Profile\\Local\\Corvan\\c.log"}));
}

TEST_F(EnumerationTest, StopDuringTheWalkReturnsWhatWasFoundUnsorted) {
    HookedFiles files(*sim.platform().files);
    Platform hooked = sim.platform();
    hooked.files = &files;
    ScopedPlatform hookedInUse(hooked);
    // The recursive walk searches each folder once, for its folders and its files alike: the stop
    // comes while the walk is in the first folder below E:\Logs (which one comes first depends
    // on the system), so no other folder is searched.
    files.after = [&](const std::string&, const std::string& pattern) {
        if (pattern != "E:\\Logs\\*") stop = true;
    };
    List found = enumerate("E:\\Logs", true, true);
    std::sort(found.begin(), found.end());
    ASSERT_EQ(files.searches.size(), 2u) << "no folder was searched after the stop";
    const std::map<std::string, List> entriesOf = {
        {"E:\\Logs\\Sub\\*", {"E:\\Logs\\Sub\\", "E:\\Logs\\Sub\\deep.log"}},
        {"E:\\Logs\\app3.log\\*", {"E:\\Logs\\app3.log\\", "E:\\Logs\\app3.log\\inner.log"}},
    };
    ASSERT_EQ(entriesOf.count(files.searches[1]), 1u) << files.searches[1];
    List expected{"E:\\Logs", "E:\\Logs\\APP2.LOG", "E:\\Logs\\app1.log", "E:\\Logs\\other.txt"};
    for (const std::string& entry : entriesOf.at(files.searches[1])) expected.push_back(entry);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// A recursive listing of every file takes the names from the walk's own search of each folder;
// a listing with a pattern searches each folder again with it.
TEST_F(EnumerationTest, RecursiveListingSearchesEachFolderOnceForEveryFile) {
    const List walk = {"E:\\Logs\\*", "E:\\Logs\\Sub\\*", "E:\\Logs\\Sub\\Deeper\\*", "E:\\Logs\\app3.log\\*"};
    struct Case {
        const char* expression;
        size_t files;
        List searches;
    } cases[] = {
        {"E:\\Logs", 6, walk},
        {"E:\\Logs\\*", 6, walk},
        {"E:\\Logs\\*.log", 5,
         {"E:\\Logs\\*", "E:\\Logs\\*.log", "E:\\Logs\\Sub\\*", "E:\\Logs\\Sub\\*.log", "E:\\Logs\\Sub\\Deeper\\*",
          "E:\\Logs\\Sub\\Deeper\\*.log", "E:\\Logs\\app3.log\\*", "E:\\Logs\\app3.log\\*.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        HookedFiles files(*sim.platform().files);
        Platform hooked = sim.platform();
        hooked.files = &files;
        ScopedPlatform hookedInUse(hooked);
        EXPECT_EQ(enumerate(c.expression, false, true).size(), c.files);
        List searches = files.searches;
        std::sort(searches.begin(), searches.end());
        EXPECT_EQ(searches, c.searches);
    }
}

TEST_F(EnumerationTest, ListingPartsCanBeCalledOnTheirOwn) {
    List names = listFiles("E:\\Logs", "*.log", "app");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (List{"APP2.LOG", "app1.log"}));

    List directories = listDirectories("E:\\Data\\", "ab", "cd", false);
    std::sort(directories.begin(), directories.end());
    EXPECT_EQ(directories, (List{"E:\\Data\\abQcd\\", "E:\\Data\\abZ\\deep\\Ycd\\", "E:\\Data\\abcd\\"}));

    bool isFile = false;
    std::string pathError;
    EXPECT_TRUE(pathExists("E:\\Logs\\app1.log", isFile, pathError));
    EXPECT_TRUE(isFile);
    EXPECT_TRUE(checkBaseDirectory("E:\\Logs\\", isFile, pathError));
    EXPECT_FALSE(isFile);
    EXPECT_FALSE(checkBaseDirectory("E:\\Logs\\app1.log", isFile, pathError));
    EXPECT_TRUE(isFile);
    EXPECT_EQ(pathError, "");
}

// Folders that lead back into the walk, found by what they are: two links of a folder to itself,
// one of them not marked as a reparse point (as Wine leaves host links), and a link to the parent.
// A link to a sibling and one to a folder elsewhere are entered, once each.
class LinkLoopTest : public EnumerationTest {
protected:
    LinkLoopTest() {
        for (const char* file : {"E:\\Loop\\x\\f.txt", "E:\\Loop\\x\\a\\a.txt", "E:\\Loop\\x\\b\\b.txt",
                                 "E:\\Elsewhere\\e.txt"})
            sim.writeFile(file, "x");
        sim.addLink("E:\\Loop\\x\\s1", "E:\\Loop\\x");
        sim.addLink("E:\\Loop\\x\\s2", "E:\\Loop\\x", false);
        sim.addLink("E:\\Loop\\x\\a\\up", "E:\\Loop\\x", false);
        sim.addLink("E:\\Loop\\x\\a\\tob", "E:\\Loop\\x\\b");
        sim.addLink("E:\\Loop\\x\\out", "E:\\Elsewhere");
    }

    static std::vector<std::string> described(std::vector<UnfollowedLink> links) {
        std::vector<std::string> lines;
        for (const UnfollowedLink& link : links) lines.push_back(link.path + " -> " + link.sameAs);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

// Also when every folder has the same index, as each volume's root folder has on NTFS: the
// volume tells them apart.
TEST_F(LinkLoopTest, RecursiveWalksNeverEnterAFolderTheyAreInside) {
    const List files{"E:\\Loop\\x\\a\\a.txt", "E:\\Loop\\x\\a\\tob\\b.txt", "E:\\Loop\\x\\b\\b.txt",
                     "E:\\Loop\\x\\f.txt", "E:\\Loop\\x\\out\\e.txt"};
    const std::vector<std::string> loops{"E:\\Loop\\x\\a\\up\\ -> E:\\Loop\\x\\", "E:\\Loop\\x\\s1\\ -> E:\\Loop\\x\\",
                                         "E:\\Loop\\x\\s2\\ -> E:\\Loop\\x\\"};
    for (const bool sharedIndex : {false, true}) {
        SCOPED_TRACE(sharedIndex ? "every folder of index 5" : "indexes as the system gives them");
        HookedFiles hookedFiles(*sim.platform().files);
        if (sharedIndex) hookedFiles.changeIndex = [](const std::string&, uint64_t& index) { index = 5; };
        Platform hooked = sim.platform();
        hooked.files = &hookedFiles;
        ScopedPlatform hookedInUse(hooked);
        std::vector<UnfollowedLink> unfollowed;
        EXPECT_EQ(enumeratePath("E:\\Loop\\x\\*", error, false, stop, true, &unfollowed), files);
        EXPECT_EQ(described(unfollowed), loops);

        // A star spanning several levels walks the same way.
        unfollowed.clear();
        EXPECT_EQ(enumeratePath("E:\\Loop\\*\\b.txt", error, false, stop, true, &unfollowed),
                  (List{"E:\\Loop\\x\\a\\tob\\b.txt", "E:\\Loop\\x\\b\\b.txt"}));
        EXPECT_EQ(described(unfollowed), loops);
        EXPECT_EQ(error, "");
    }
}

// Where the system cannot tell what a folder is, links are entered only while paths stay within
// 260 characters; without that bound the walk would go on to the system's 32,767.
TEST_F(LinkLoopTest, WithoutIdentitiesLinksAreEnteredOnlyWithinTheClassicPathLimit) {
    sim.core.fail("GetFileInformationByHandle", err::kAccessDenied);
    sim.links.clear();
    const std::string link = "a_link_back_to_the_folder_above_it";
    sim.addLink("E:\\Loop\\x\\" + link, "E:\\Loop\\x");
    List found = enumerate("E:\\Loop\\x\\" + link, false, true);
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const std::string& path) { return path.find("f.txt") == std::string::npos; }),
                found.end());
    ASSERT_GE(found.size(), 3u);
    std::string expected = "E:\\Loop\\x\\" + link;
    for (const std::string& path : found) {
        EXPECT_EQ(path, expected + "\\f.txt");
        EXPECT_LT(expected.size(), 260u + link.size() + 1) << "a link beyond the limit was entered";
        expected += "\\" + link;
    }
}
