// zepcli: one collection run from the command line, with the outcome on standard output.
#include <cstdio>
#include <cwchar>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cli/console_progress.h"
#include "cli/interruption.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "engine/zep.h"
#include "platform/console.h"
#include "platform/unicode.h"
#include "zep_version.h"

using namespace zepcli;

namespace {

constexpr size_t kMessageBufferSize = 512;

// The engine's texts are UTF-8; the console shows them in its own code page.
void printMessage(int number, const char* insert = nullptr) {
    zep::console::writeText(stdout, formatMessage(number, insert));
}

// Texts from the engine or from an exception: one line, flushed at once.
void printLine(const char* text) {
    zep::console::writeText(stdout, std::string(text) + "\n");
    std::fflush(stdout);
}

// One line per finding, in the order of the file; 1 when there is any.
int checkConfiguration(Cdiagcore& engine) {
    const std::vector<std::string> findings = engine.checkConfiguration();
    for (const std::string& finding : findings) printLine(finding.c_str());
    if (findings.empty()) printLine("The configuration has no errors.");
    return findings.empty() ? 0 : 1;
}

// What the run would collect, without running it.
int showPlan(Cdiagcore& engine, uint32_t flags, const char* logDirectory) {
    std::vector<std::string> lines;
    const bool planned = engine.planRun(flags, logDirectory, lines);
    for (const std::string& text : lines) printLine(text.c_str());
    return planned ? 0 : 1;
}

int run(const CommandLine& line) {
    for (const std::string& argument : line.unrecognised) printMessage(101, argument.c_str());

    auto engine = std::make_unique<Cdiagcore>(line.configPath);
    engine->jobs = line.jobs;
    printMessage(117, ZEP_VERSION_TEXT);
    if (const char* version = engine->getConfigFileVersion()) printMessage(116, version);
    printMessage(118);

    if (line.help) {
        printMessage(102);
        // The help was asked for, or shown because of a typo: a script must tell the two apart.
        return line.unrecognised.empty() ? 0 : 1;
    }
    if (line.check) return checkConfiguration(*engine);

    uint32_t flags = line.flags;
    if (flags == 0) {
        std::string explanation;
        flags = engine->getDefaultFlags(explanation);
        if (flags == 0) {
            printLine(explanation.c_str());
            return 1;
        }
    }

    printMessage(104);
    if (flags & kFlagSysinfo) printMessage(105);
    if (flags & kFlagCorvan) printMessage(106);
    if (flags & kFlagMalware) printMessage(119);
    if (line.plan) return showPlan(*engine, flags, line.logDirectory);

    if (diaCheckAdministrator() == 0) {
        printMessage(109);
        return 1;
    }

    handleInterruptions(*engine);
    bool stopped = false;
    try {
        char message[kMessageBufferSize] = "";
        bool collected = false;
        {
            std::unique_ptr<ConsoleProgress> status;
            if (zep::console::standardErrorIsConsole()) {
                std::string ignored;
                status = std::make_unique<ConsoleProgress>(*engine, engine->getTotalTasks(flags, ignored));
            }
            collected = engine->collectInfo(flags, line.logDirectory, message);
        }
        stopped = engine->progress.stopRequested;
        if (!collected) {
            printLine(message);
            return 1;
        }
        if (!engine->archiveZepConfigAndLog()) printMessage(113);
    } catch (const std::exception& e) {
        printLine(e.what());
    }

    engine->archiveSelectedSamples();
    // A drive that filled up may have taken every addition: no archive to point to.
    const bool archived = engine->logsArchiveExists();
    if (archived) {
        printMessage(stopped ? 120 : 112);
        printMessage(110, engine->getLogsArchiveLocation());
    } else {
        printMessage(121, engine->getLogsArchiveLocation());
    }
    std::fflush(stdout);
    runReported();
    if (!archived) return 1;
    return stopped ? kExitStopped : 0;
}

}  // namespace

// The arguments arrive as UTF-16, so that a path in any script reaches the engine as UTF-8.
int wmain(int argc, wchar_t** wideArgv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(zep::unicode::toUtf8(reinterpret_cast<const char16_t*>(wideArgv[i]), std::wcslen(wideArgv[i])));
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    int exitCode = 1;
    try {
        exitCode = run(parseCommandLine(argc, argv.data()));
    } catch (const std::exception& e) {
        // Outside the collection (reading the configuration, archiving the samples) nothing is
        // expected to throw; should it, the text is shown rather than the program aborting.
        printLine(e.what());
    }
    std::fflush(stdout);
    return exitCode;
}
