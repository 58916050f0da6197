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

// The engine's texts are UTF-8; the console shows them as Unicode, a file or pipe gets them in
// the ANSI code page.
void printMessage(MessageId id, const char* insert = nullptr) {
    zep::console::writeText(stdout, formatMessage(id, insert));
}

// Texts from the engine or from an exception: one line, flushed at once.
void printLine(const char* text) {
    zep::console::writeText(stdout, std::string(text) + "\n");
    std::fflush(stdout);
}

// One line per finding, in the order of the file; 1 when there is any.
// Whether the run would be redacted, and (for the plan) what it would leave out; false when the
// word list cannot be read.
bool showRedaction(const Cdiagcore& engine, bool plan) {
    printMessage(engine.redact ? MessageId::RedactedRun : MessageId::NotRedactedRun);
    if (engine.redact && plan)
        printMessage(engine.redactKeepBinary ? MessageId::RedactionKeepsBinary : MessageId::RedactionLeavesOut);
    std::string problem;
    if (engine.redact && !engine.redactWordsFile.empty() && !Cdiagcore::checkRedactionWords(engine.redactWordsFile, problem)) {
        printLine(problem.c_str());
        return false;
    }
    return true;
}

int checkConfiguration(Cdiagcore& engine) {
    const std::vector<std::string> findings = engine.checkConfiguration();
    for (const std::string& finding : findings) printLine(finding.c_str());
    if (findings.empty()) printLine("The configuration has no errors.");
    // Said only of a redacted run, so that the output of a plain check stays as scripts know it.
    const bool redaction = !engine.redact || showRedaction(engine, false);
    return findings.empty() && redaction ? 0 : 1;
}

// What the run would collect, without running it.
int showPlan(Cdiagcore& engine, uint32_t flags, const char* logDirectory) {
    std::vector<std::string> lines;
    const bool planned = engine.planRun(flags, logDirectory, lines);
    for (const std::string& text : lines) printLine(text.c_str());
    // A plan that failed ends with its reason.
    return planned && showRedaction(engine, true) ? 0 : 1;
}

int run(const CommandLine& line) {
    for (const std::string& argument : line.unrecognised) printMessage(MessageId::UnrecognisedArgument, argument.c_str());

    auto engine = std::make_unique<Cdiagcore>(line.configPath);
    engine->jobs = line.jobs;
    engine->redact = line.redact || engine->getDefaultRedact();
    engine->redactKeepBinary = line.redactKeepBinary;
    if (line.redactWords) engine->redactWordsFile = line.redactWords;
    printMessage(MessageId::ProgramVersion, ZEP_VERSION_TEXT);
    if (const char* version = engine->getConfigFileVersion()) printMessage(MessageId::ConfigVersion, version);
    printMessage(MessageId::BlankLines);

    if (line.help) {
        printMessage(MessageId::Help);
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

    printMessage(MessageId::InformationToBeCollected);
    if (flags & kFlagSysinfo) printMessage(MessageId::SystemInformation);
    if (flags & kFlagCorvan) printMessage(MessageId::CorvanProducts);
    if (flags & kFlagMalware) printMessage(MessageId::MalwareInformation);
    if (line.plan) return showPlan(*engine, flags, line.logDirectory);

    if (diaCheckAdministrator() == 0) {
        printMessage(MessageId::NotAdministrator);
        return 1;
    }
    // A word list that cannot be read fails the run before anything is collected.
    std::string wordsProblem;
    if (engine->redact && !engine->redactWordsFile.empty() &&
        !Cdiagcore::checkRedactionWords(engine->redactWordsFile, wordsProblem)) {
        printLine(wordsProblem.c_str());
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
        if (!engine->archiveZepConfigAndLog()) printMessage(MessageId::ConfigAndLogNotArchived);
    } catch (const std::exception& e) {
        printLine(e.what());
    }

    engine->archiveSelectedSamples();
    // A drive that filled up may have taken every addition: no archive to point to.
    const bool archived = engine->logsArchiveExists();
    const bool lost = engine->logsArchiveLostEntries();
    // A script reading the output must be able to open the path it is given.
    const std::string archivePath = zep::console::pathForOutput(stdout, engine->getLogsArchiveLocation());
    if (archived && lost) {
        printMessage(MessageId::ArchiveLost, archivePath.c_str());
    } else if (archived) {
        printMessage(stopped ? MessageId::Stopped : MessageId::Finished);
        printMessage(MessageId::ArchiveLocation, archivePath.c_str());
        if (!engine->redactKeyFile.empty())
            printMessage(MessageId::RedactionKey, zep::console::pathForOutput(stdout, engine->redactKeyFile).c_str());
    } else {
        printMessage(MessageId::NoArchive, archivePath.c_str());
    }
    std::fflush(stdout);
    runReported();
    if (!archived || lost) return 1;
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
