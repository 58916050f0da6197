// zepcli: one collection run from the command line, with the outcome on standard output.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cli/messages.h"
#include "cli/options.h"
#include "engine/zep.h"
#include "zep_version.h"

using namespace zepcli;

namespace {

constexpr size_t kMessageBufferSize = 512;

void printMessage(int number, const char* insert = nullptr) {
    std::fputs(formatMessage(number, insert).c_str(), stdout);
}

// Texts from the engine or from an exception: one line, flushed at once.
void printLine(const char* text) {
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

int run(const CommandLine& line) {
    for (const std::string& argument : line.unrecognised) printMessage(101, argument.c_str());

    auto engine = std::make_unique<Cdiagcore>(line.configPath);
    printMessage(117, ZEP_VERSION_TEXT);
    if (const char* version = engine->getConfigFileVersion()) printMessage(116, version);
    printMessage(118);

    if (line.help) {
        printMessage(102);
        return 0;
    }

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

    if (diaCheckAdministrator() == 0) {
        printMessage(109);
        return 1;
    }

    try {
        char message[kMessageBufferSize] = "";
        if (!engine->collectInfo(flags, line.logDirectory, message)) {
            printLine(message);
            return 1;
        }
        if (!engine->archiveZepConfigAndLog()) printMessage(113);
    } catch (const std::exception& e) {
        printLine(e.what());
    }

    engine->archiveSelectedSamples();
    printMessage(112);
    printMessage(110, engine->getLogsArchiveLocation());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 1;
    try {
        exitCode = run(parseCommandLine(argc, argv));
    } catch (const std::exception& e) {
        // Outside the collection (reading the configuration, archiving the samples) nothing is
        // expected to throw; should it, the text is shown rather than the program aborting.
        printLine(e.what());
    }
    std::fflush(stdout);
    return exitCode;
}
