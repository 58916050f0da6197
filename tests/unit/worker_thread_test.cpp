// A collection on a worker thread, as the dialog program runs it: its user-interface thread
// follows the progress through the callbacks and stops the run while a command is running.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"

using namespace zep;
using zep::sim::SimPlatform;

namespace {

const char* const kConfig = "C:\\cfg\\zepconfig.xml";

// What the interface thread learns from the worker: copied inside the callbacks and handed
// over under a lock, as a posted window message would hand it over.
struct Shown {
    Cdiagcore* engine = nullptr;
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::pair<std::string, int>> progress;
    size_t files = 0;
    bool hangingCommandStarted = false;
};

// The tags of the results under the main log's "Section" named section.
std::string resultTags(const std::string& xml, const char* section) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    std::string tags;
    for (TiXmlElement* s = doc.RootElement() ? doc.RootElement()->FirstChildElement("Section") : nullptr; s;
         s = s->NextSiblingElement("Section")) {
        if (std::strcmp(s->Attribute("option"), section) != 0) continue;
        for (TiXmlElement* r = s->FirstChildElement(); r; r = r->NextSiblingElement())
            tags += (tags.empty() ? "" : " ") + std::string(r->Value());
    }
    return tags;
}

}  // namespace

class WorkerThreadTest : public SimTest {
protected:
    WorkerThreadTest() {
        installQzip(sim);
        sim.system.waitsTakeRealTime = true;
        program("tasklist", [](SimPlatform::ChildContext& c) { c.write("\"System\",\"4\"\r\n"); });
        program("systeminfo", [](SimPlatform::ChildContext& c) { c.write("Host Name: PC042\r\n"); });
        program("chkntfs", [this](SimPlatform::ChildContext& c) {
            c.write("The type of the file system is NTFS.\r\n");
            c.keepRunning = true;  // and prints nothing more until it is ended
            std::lock_guard<std::mutex> lock(shown.m);
            shown.hangingCommandStarted = true;
            shown.changed.notify_all();
        });
    }
    void program(const std::string& name, std::function<void(SimPlatform::ChildContext&)> run) {
        sim.writeFile(sim.system.systemDirectory + "\\" + name + ".exe", "MZ");
        sim.programs[name] = std::move(run);
    }

    Shown shown;
};

TEST_F(WorkerThreadTest, StopFromTheInterfaceThreadEndsTheRunningCommandAndTheRun) {
    sim.writeFile(kConfig,
                  "<DiagConfig><Section option='sysinfo'><OS/><tasklist/><chkntfs/><systeminfo/></Section>"
                  "<Section option='corvan'><Product name='P'><EnvVars/></Product></Section></DiagConfig>");
    Cdiagcore engine(kConfig);
    shown.engine = &engine;
    engine.progressContext = &shown;
    engine.progressChanged = [](void* context) {
        auto& s = *static_cast<Shown*>(context);
        std::lock_guard<std::mutex> lock(s.m);
        s.progress.emplace_back(s.engine->progress.statusText, s.engine->progress.tasksDone);
        s.changed.notify_all();
    };
    engine.filesChangedContext = &shown;
    engine.filesChanged = [](void* context) {
        auto& s = *static_cast<Shown*>(context);
        const std::vector<std::string> copy = s.engine->archivedFiles;
        std::lock_guard<std::mutex> lock(s.m);
        s.files = copy.size();
    };

    bool completed = false;
    char message[512] = "?";
    std::thread worker([&] { completed = engine.collectInfo(kFlagSysinfo | kFlagCorvan, nullptr, message); });
    {
        std::unique_lock<std::mutex> lock(shown.m);
        shown.changed.wait(lock, [&] { return shown.hangingCommandStarted; });
    }
    const int32_t doneWhenStopped = engine.progress.tasksDone;
    engine.progress.stopRequested = true;
    worker.join();

    EXPECT_TRUE(completed);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(doneWhenStopped, 2);
    EXPECT_EQ(engine.progress.tasksDone, 3);
    const std::string status = "Collecting system information ...";
    EXPECT_EQ(shown.progress,
              (std::vector<std::pair<std::string, int>>{{status, 0}, {status, 1}, {status, 2}, {status, 3}}));
    // Last shown with the report page and the manifest, written after the stop.
    EXPECT_EQ(shown.files, engine.archivedFiles.size());
    EXPECT_EQ(engine.archivedFiles.back().substr(engine.archivedFiles.back().rfind('\\') + 1), "zepmanifest.json");

    ASSERT_TRUE(engine.archiveZepConfigAndLog());
    const ZipRead zip = readZip(sim.hostPath(engine.logsArchiveFile));
    ASSERT_TRUE(zip.ok());
    std::string main;
    std::vector<std::string> names;
    for (const ZipEntryRead& entry : zip.entries) {
        names.push_back(entry.name.substr(entry.name.rfind('/') + 1));
        if (names.back() == "zeplog.xml") main = entry.data;
    }
    // What the stopped command printed is archived when it was read before the stop; the task
    // after it never ran.
    std::sort(names.begin(), names.end());
    names.erase(std::remove(names.begin(), names.end(), "ZEP-Sysinfo-Chkntfs.txt"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ZEP-Sysinfo-Tasklist.csv", "zepconfig.xml", "zeplog.xml",
                                               "zepmanifest.json", "zepreport.html"}));
    EXPECT_EQ(resultTags(main, "sysinfo"), "OS tasklist chkntfs");
    EXPECT_EQ(resultTags(main, "corvan"), "");
    EXPECT_NE(main.find("Error=\"The collection was stopped before the command ended.\""), std::string::npos);
}
