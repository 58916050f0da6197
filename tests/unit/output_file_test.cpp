// Files of the run that are made under a name of their own and then take their place (a log saved
// whole, a command's output staged until its turn). Someone who may write in the folder puts a
// link, or a second name of a file elsewhere, at the name meanwhile: what it leads to keeps its
// content, and nothing but the run's own file comes to stand at the place.
#include <filesystem>

#include "engine/core/output_file.h"
#include "platform/file_io.h"
#include "support/sim_test.h"

using namespace zep;

namespace {

const char* const kFolder = "C:\\out\\";
const char* const kLog = "C:\\out\\zeplog.xml";
const char* const kStaged = "C:\\out\\zep-staging\\zeplog.xml";
const char* const kVictim = "C:\\Windows\\system32\\victim.dll";

enum class Put { Nothing, LinkToFile, SecondName };

struct Interference {
    const char* what;
    Put put;
};

const Interference kInterference[] = {
    {"nothing", Put::Nothing},
    {"a link to a file", Put::LinkToFile},
    {"a second name of a file", Put::SecondName},
};

class OutputFileTest : public SimTest {
protected:
    OutputFileTest() {
        sim.writeFile(kVictim, "the system's own");
        sim.writeFile(kLog, "the last whole log");
    }

    void put(Put what, const std::string& at) {
        if (what == Put::LinkToFile) sim.addFileLink(at, kVictim);
        if (what == Put::SecondName) sim.addHardLink(at, kVictim);
    }

    void expectVictimUntouched() { EXPECT_EQ(sim.readFile(kVictim), "the system's own"); }

    void startOver() {
        std::filesystem::remove_all(sim.hostPath(kFolder));
        sim.writeFile(kLog, "the last whole log");
    }
};

}  // namespace

TEST_F(OutputFileTest, ANameTakenByALinkIsPassedByAndNotWrittenThrough) {
    for (const Interference& i : kInterference) {
        SCOPED_TRACE(i.what);
        put(i.put, std::string(kLog) + ".new");
        std::string made;
        File file = createNewFileNamed(kLog, ".new", made);
        ASSERT_TRUE(file);
        EXPECT_EQ(made, std::string(kLog) + (i.put == Put::Nothing ? ".new" : ".2.new"));
        EXPECT_TRUE(writeAll(file.get(), "new", 3));
        EXPECT_TRUE(file.reset());
        expectVictimUntouched();
        startOver();
    }
}

// The file is taken away from its made name while it is still open, and something else put there.
TEST_F(OutputFileTest, AFileSavedWhileOpenTakesTheLogsNameOnlyAsAPlainFileOfItsOwn) {
    for (const Interference& i : kInterference) {
        SCOPED_TRACE(i.what);
        std::string made;
        File file = createNewFileNamed(kLog, ".new", made);
        ASSERT_TRUE(file);
        EXPECT_TRUE(writeAll(file.get(), "the new log", 11));
        if (i.put != Put::Nothing) {
            ASSERT_TRUE(fs().moveFile(made, std::string(kFolder) + "elsewhere"));
            put(i.put, made);
        }
        const bool moved = moveIntoPlace(made, kLog);
        EXPECT_EQ(moved, i.put == Put::Nothing);
        const uint32_t error = sys().lastError();
        EXPECT_TRUE(file.reset());
        if (moved) {
            EXPECT_EQ(sim.readFile(kLog), "the new log");
        } else {
            EXPECT_EQ(error, err::kStoppedOnSymlink);
            EXPECT_FALSE(sim.exists(kLog));
        }
        expectVictimUntouched();
        startOver();
    }
}

// A command's output written in the staging folder is replaced there before its turn.
TEST_F(OutputFileTest, AStagedFileTakesItsPlaceOnlyAsAPlainFileOfItsOwn) {
    for (const Interference& i : kInterference) {
        SCOPED_TRACE(i.what);
        if (i.put == Put::Nothing) {
            sim.writeFile(kStaged, "output");
        } else {
            put(i.put, kStaged);
        }
        const bool moved = moveIntoPlace(kStaged, kLog);
        EXPECT_EQ(moved, i.put == Put::Nothing);
        if (moved) {
            EXPECT_EQ(sim.readFile(kLog), "output");
        } else {
            EXPECT_EQ(sys().lastError(), err::kStoppedOnSymlink);
            EXPECT_FALSE(sim.exists(kLog));
        }
        expectVictimUntouched();
        startOver();
    }
}
