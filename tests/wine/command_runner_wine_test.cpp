// The command runner with real child processes and pipes, through runner_print.exe, which
// lies in the test program's own folder.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/tasks/command_runner.h"
#include "engine/tasks/settings.h"
#include "platform/platform.h"
#include "support/output_lines.h"
#include "support/wait_until.h"
#include "support/wine_system.h"

using namespace zep;

namespace {

std::vector<std::string> lines(const TiXmlElement* e) { return outputLines(e); }

std::string error(const TiXmlElement* e) { return e->Attribute("Error") ? e->Attribute("Error") : "(none)"; }

std::string utf16(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class RunnerOnWine : public ::testing::Test {
protected:
    std::unique_ptr<TiXmlElement> run(const std::string& commandLine, const char* outputFile = nullptr) {
        return std::unique_ptr<TiXmlElement>(runCommand(nullptr, commandLine.c_str(), "out", outputFile, stop));
    }
    void TearDown() override {
        taskSettings() = saved;
        std::remove(outPath.c_str());
        std::remove(heartbeat.c_str());
    }
    // The process that beat into the heartbeat file (its id on the first line) has ended.
    void expectHeartbeatStopped() {
        const std::string beats = readAll(heartbeat);
        ASSERT_NE(beats.find('\n'), std::string::npos) << "the command never beat";
        Processes::Handle process = procs().openProcess(static_cast<uint32_t>(std::stoul(beats)));
        if (process) {
            EXPECT_TRUE(procs().waitForExit(process.get(), 20000)) << "the command still runs";
        }
    }
    bool heartbeatStarted() const { return !readAll(heartbeat).empty(); }
    TaskSettings saved = taskSettings();
    std::atomic<bool> stop{false};
    const std::string temp = getTempFolder();
    const std::string outPath = temp + "zep runner out.txt";
    const std::string heartbeat = temp + "zep-runner-heartbeat.txt";
};

TEST_F(RunnerOnWine, ElementModeLines) {
    auto e = run("runner_print lines");
    EXPECT_EQ(lines(e.get()), (std::vector<std::string>{"first", "second", "third", "col1%09col2", "last"}));
    EXPECT_EQ(error(e.get()), "(none)");

    auto nothing = run("runner_print nothing");
    EXPECT_EQ(nothing->FirstChild(), nullptr);
    EXPECT_EQ(error(nothing.get()), "(none)");
}

TEST_F(RunnerOnWine, FileModeContents) {
    struct Case {
        const char* mode;
        std::string file;
    } cases[] = {
        {"lines", "\xFF\xFE" + utf16("first\r\n\r\nsecond\rthird\ncol1\tcol2\r\nlast")},
        {"utf16bom", "\xFF\xFE" + utf16("wide text\r\n")},
        {"utf16", utf16("wide text without mark\r\n")},
    };
    for (const Case& c : cases) {
        auto e = run(std::string("runner_print ") + c.mode, outPath.c_str());
        EXPECT_EQ(error(e.get()), "(none)") << c.mode;
        EXPECT_EQ(readAll(outPath), c.file) << c.mode;
    }
    auto empty = run("runner_print nothing", (temp + "zep-never-written.txt").c_str());
    EXPECT_EQ(error(empty.get()), "Child pipe was empty");
    EXPECT_EQ(fs().attributes(temp + "zep-never-written.txt"), attr::kInvalid);
}

TEST_F(RunnerOnWine, TimeLimitStopsTheCommandAndWhatItStarted) {
    taskSettings().elementModeLimitMs = 1500;
    const auto start = std::chrono::steady_clock::now();
    auto e = run("runner_print forever \"" + heartbeat + "\"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(error(e.get()), "Timed out while gathering this information.");
    EXPECT_FALSE(lines(e.get()).empty());
    expectHeartbeatStopped();

    // The printing process is a grandchild holding the pipe; it must be stopped as well, and
    // file mode keeps what was printed before its own limit.
    std::remove(heartbeat.c_str());
    taskSettings().fileModeLimitMs = 1500;
    auto f = run("runner_print spawn-forever \"" + heartbeat + "\"", outPath.c_str());
    EXPECT_EQ(error(f.get()), "Timed out while gathering this information.");
    EXPECT_EQ(readAll(outPath).substr(0, 10), "\xFF\xFE" + utf16("tick"));
    expectHeartbeatStopped();
}

// An output file that cannot be created (a folder of its name): nothing would read the pipe any
// more, so the command is ended at once, not left to its time limit, and the reason is told.
TEST_F(RunnerOnWine, OutputFileThatCannotBeCreatedEndsTheCommandAtOnce) {
    taskSettings().fileModeLimitMs = 20000;
    const std::string folder = temp + "zep runner folder.txt";
    ASSERT_TRUE(fs().createDirectory(folder) || sys().lastError() == err::kAlreadyExists);
    const auto start = std::chrono::steady_clock::now();
    auto f = run("runner_print forever \"" + heartbeat + "\"", folder.c_str());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    fs().removeDirectory(folder);
    const std::string text = error(f.get());
    EXPECT_EQ(text.rfind("Could not create " + folder + ": ", 0), 0u) << text;
    EXPECT_GT(text.size(), ("Could not create " + folder + ": The command was ended.").size()) << "no reason: " << text;
    EXPECT_EQ(text.substr(text.size() - 23), " The command was ended.") << text;
    EXPECT_EQ(f->Attribute("ExitCode"), nullptr);
    // Ended at its first output, it may not have beaten yet.
    if (heartbeatStarted()) expectHeartbeatStopped();
}

// A stop request from another thread ends the command, and the grandchild that holds the pipe,
// long before its time limit.
TEST_F(RunnerOnWine, StopRequestEndsTheCommandAndWhatItStarted) {
    const auto start = std::chrono::steady_clock::now();
    // The stop comes once the grandchild beats, however slowly a loaded machine starts it.
    std::thread stopper([this] {
        waitUntil([this] { return heartbeatStarted(); });
        stop = true;
    });
    auto f = run("runner_print spawn-forever \"" + heartbeat + "\"", outPath.c_str());
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(error(f.get()), "The collection was stopped before the command ended.");
    EXPECT_EQ(readAll(outPath).substr(0, 10), "\xFF\xFE" + utf16("tick"));
    expectHeartbeatStopped();
}

// Without a job the process and the one it started are ended one by one.
TEST_F(RunnerOnWine, ProcessTreeOfAProcessOutsideAJobIsEnded) {
    const std::optional<std::string> program = findProgram("runner_print");
    ASSERT_TRUE(program);
    ChildStart start;
    start.applicationName = &*program;
    start.commandLine = "runner_print spawn-forever \"" + heartbeat + "\"";
    bool inJob = true;
    Processes::Handle spawner = procs().createProcess(start, 0, inJob);
    ASSERT_TRUE(spawner);
    EXPECT_FALSE(inJob);
    EXPECT_TRUE(procs().waitForExit(spawner.get(), 10000)) << "the spawner ends once its child runs";
    EXPECT_TRUE(waitUntil([this] { return heartbeatStarted(); }));
    procs().endProcessTree(spawner.get());
    expectHeartbeatStopped();
}

TEST_F(RunnerOnWine, MissingCommands) {
    auto missing = run("zep-no-such-command /x");
    EXPECT_EQ(error(missing.get()).rfind("Could not create child process zep-no-such-command: error 2: ", 0), 0u)
        << error(missing.get());

    // Through the command processor the processor's own complaint is the output.
    auto viaShell = std::unique_ptr<TiXmlElement>(runCommand("%COMSPEC%", "/c zep-no-such-command", "out", nullptr, stop));
    EXPECT_EQ(error(viaShell.get()), "(none)");
    EXPECT_FALSE(lines(viaShell.get()).empty());
}

}  // namespace
