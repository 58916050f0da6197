// Files made new, in place of whatever others left at their names: links to files (followed by a
// plain open), links that lead nowhere, second names of a file, folders and links to folders.
#include <filesystem>

#include "platform/file_io.h"
#include "platform/new_file.h"
#include "support/sim_test.h"

using namespace zep;

namespace {

// kFolder keeps a file named "keep" so that it stays a folder once kName is cleared; kVictim and
// kAbsent are the targets outside it that a link at kName can lead to.
const char* const kFolder = "C:\\out\\";
const char* const kName = "C:\\out\\zeplog.xml";
const char* const kVictim = "C:\\Windows\\system32\\victim.dll";
const char* const kAbsent = "C:\\Windows\\system32\\absent.dll";

enum class AtName { Nothing, File, LinkToFile, LinkToNothing, SecondName, Folder, LinkToFolder };

struct Planted {
    const char* what;
    AtName at;
    // Only a folder, or a link to one, at the name makes createNewFile and freeFileName fail.
    bool created;  // the new file is made
};

const Planted kPlanted[] = {
    {"nothing", AtName::Nothing, true},
    {"a file", AtName::File, true},
    {"a link to a file", AtName::LinkToFile, true},
    {"a link that leads nowhere", AtName::LinkToNothing, true},
    {"a second name of a file", AtName::SecondName, true},
    {"a folder", AtName::Folder, false},
    {"a link to a folder", AtName::LinkToFolder, false},
};

class NewFileTest : public SimTest {
protected:
    NewFileTest() {
        sim.writeFile(kVictim, "the system's own");
        sim.writeFile(std::string(kFolder) + "keep", "");
    }

    void plant(AtName at) {
        switch (at) {
            case AtName::Nothing: break;
            case AtName::File: sim.writeFile(kName, "an old log"); break;
            case AtName::LinkToFile: sim.addFileLink(kName, kVictim); break;
            case AtName::LinkToNothing: sim.addFileLink(kName, kAbsent); break;
            case AtName::SecondName: sim.addHardLink(kName, kVictim); break;
            // Writing a file inside kName makes kName a folder that is not empty.
            case AtName::Folder: sim.writeFile(std::string(kName) + "\\inside", "kept"); break;
            case AtName::LinkToFolder: sim.addLink(kName, "C:\\Windows\\system32"); break;
        }
    }

    // The victims outside stay as they were.
    void expectUntouched() {
        EXPECT_EQ(sim.readFile(kVictim), "the system's own");
        EXPECT_FALSE(sim.exists(kAbsent));
    }
};

}  // namespace

// The file must be made new at kName rather than opened through what stands there: "ours" is read
// back from kName, and the victim keeps its text.
TEST_F(NewFileTest, ANewFileReplacesTheNameWithoutWritingThroughIt) {
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        plant(p.at);
        File file = createNewFile(kName, access::kWrite, share::kRead);
        EXPECT_EQ(static_cast<bool>(file), p.created) << sys().lastError();
        if (file) {
            EXPECT_TRUE(writeAll(file.get(), "ours", 4));
            EXPECT_TRUE(isPlainFileAt(file.get(), kName));
            EXPECT_TRUE(file.reset());
            EXPECT_EQ(sim.readFile(kName), "ours");
        }
        expectUntouched();
        // No file of the replacement is left beside the name.
        FindData found;
        // A search for "~zep*" in the folder must find nothing, so no file under that pattern is
        // left beside the name.
        FileSystem::Search search = fs().findFirst(std::string(kFolder) + "~zep*", found);
        EXPECT_FALSE(search) << found.name;
        // Each case must start from only the "keep" file: the simulated links are dropped, the
        // folder is wiped and "keep" is written again.
        sim.links.clear();
        std::filesystem::remove_all(sim.hostPath(kFolder));
        sim.writeFile(std::string(kFolder) + "keep", "");
    }
}

// openOwnFile opens only a plain file that has a single name. A link or a second name fails with
// kStoppedOnSymlink, and a link that leads nowhere fails like a missing name with kFileNotFound,
// so no file is ever made at kAbsent.
TEST_F(NewFileTest, AFileIsOpenedAgainOnlyWhileItIsAPlainFileOfItsOwn) {
    struct Case {
        const char* what;
        AtName at;
        uint32_t error;  // 0: opened
    } cases[] = {
        {"a file", AtName::File, 0},
        {"a link to a file", AtName::LinkToFile, err::kStoppedOnSymlink},
        {"a second name of a file", AtName::SecondName, err::kStoppedOnSymlink},
        {"a link that leads nowhere", AtName::LinkToNothing, err::kFileNotFound},
        {"nothing", AtName::Nothing, err::kFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant(c.at);
        File file = openOwnFile(kName, access::kWrite, share::kRead);
        EXPECT_EQ(static_cast<bool>(file), c.error == 0);
        if (!file) {
            EXPECT_EQ(sys().lastError(), c.error);
        } else {
            // Seeking to the end and appending "+" shows that the handle can write into the
            // existing file.
            EXPECT_TRUE(fs().seek(file.get(), 0, Seek::End) && writeAll(file.get(), "+", 1));
        }
        static_cast<void>(file.reset());
        expectUntouched();
        std::filesystem::remove(sim.hostPath(kName));
    }
}

TEST_F(NewFileTest, AFreedNameHoldsNothingAndItsLinkTargetIsKept) {
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        plant(p.at);
        // On success the name holds nothing, so attributes give kInvalid, while expectUntouched
        // checks that a link's target was left in place.
        EXPECT_EQ(freeFileName(kName), p.created);
        if (p.created) {
            EXPECT_EQ(fs().attributes(kName), attr::kInvalid);
        }
        expectUntouched();
        sim.links.clear();
        std::filesystem::remove_all(sim.hostPath(kFolder));
        sim.writeFile(std::string(kFolder) + "keep", "");
    }
}
