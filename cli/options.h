#pragma once
// The console program's command line.
#include <cstdint>
#include <string>
#include <vector>

namespace zepcli {

struct CommandLine {
    uint32_t flags = 0;
    // Point into the argument strings; null when not given (or given without "=").
    const char* configPath = nullptr;
    const char* logDirectory = nullptr;
    bool help = false;
    // Check the configuration, or show what a run would collect, instead of collecting.
    bool check = false;
    bool plan = false;
    // -jobs=N: how many external commands may run at the same time; 0 when not given.
    uint32_t jobs = 0;
    // -redact, -redact=keep-binary, -redact-words="FILE" (each asks for a redacted run).
    bool redact = false;
    bool redactKeepBinary = false;
    const char* redactWords = nullptr;
    // Every argument that is no option, whole and in order; each one also sets help.
    std::vector<std::string> unrecognised;
};

// Options start with '-' or '/' and are compared without case:
//   -sysinfo, -corvan, -malware, -help, -check, -plan   whole words
//   -logdir..., -config...               the first six letters; the value is the text after
//                                        the argument's first '=' (-logdirX=C:\a gives C:\a)
//   -jobs=N                              N a whole number from 1 to 16; any other value makes
//                                        the argument unrecognised
//   -redact, -redact=keep-binary         whole words
//   -redact-words=FILE                   the value is the text after the first '='
// A later -logdir, -config or -jobs replaces an earlier one.
CommandLine parseCommandLine(int argc, const char* const* argv);

}  // namespace zepcli
