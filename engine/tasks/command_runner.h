#pragma once
// Runs an external command as a hidden child process whose standard output and error share
// one pipe, and keeps what it prints: as "br" lines of an element, or as a UTF-16 file.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/owned_element.h"
#include "platform/process.h"

namespace zep {

// Room shared by the element-mode outputs of commands that run before their turn: take()
// counts bytes more of one output against it, or refuses them (the output then ends as one
// that passed its limit).
class OutputAllowance {
public:
    virtual ~OutputAllowance() = default;
    virtual bool take(uint64_t bytes) = 0;
};

// The program that a command line without application name starts: its first word (quoted
// or up to the first blank), with ".exe" added when it has no extension. A word with a
// folder part must be an absolute path; a bare name is looked up in the system folder (that of
// the native view: the collecting threads see the system folders unredirected), the Windows
// folder, then the program's own folder and the absolute entries of PATH, in this order. The
// current directory and relative PATH entries are never searched: the engine runs elevated.
std::optional<std::string> findProgram(const std::string& commandLine);

// Starts the child with environment references expanded in both texts, its standard output
// and error on outputWrite and its input on inputRead, inside job (inJob: whether it got in),
// in the system folder as its current folder.
// Returns the process, or nothing when it could not be started (the reason in the system's last
// error). programName, when given, is set to the program started or meant to be started.
Processes::Handle startChildProcess(const char* applicationName, const char* commandLine, RawHandle outputWrite,
                                    RawHandle inputRead, RawHandle job, bool& inJob,
                                    std::string* programName = nullptr);

// "Could not create <path>: <the system's reason>": an output file that cannot be made.
std::string cannotCreateText(const std::string& path, uint32_t error);

// A new element named elementName with the outcome of the command. outputFile null: element
// mode, one "br" child per non-empty output line. Otherwise file mode: the output goes into
// that file. The command, and all it started, is ended when its time limit is reached or as
// soon as stopRequested (the run's stop flag) is set while it runs; "Error" then tells which.
// A command asked for once the flag is set is not started. A start that fails for a passing
// reason is tried once more after a short pause; a failed start names the program and the
// system's error. A command that ended by itself has its exit code in "ExitCode".
// In file mode the output captured until then stays in the file, and outputKept (when given)
// is set; an output file that cannot be created or written ends the command at once, with the
// system's reason in "Error". allowance (when given) also counts every element-mode line kept.
OwnedElement runCommand(const char* applicationName, const char* commandLine, const char* elementName,
                        const char* outputFile, const std::atomic<bool>& stopRequested, bool* outputKept = nullptr,
                        OutputAllowance* allowance = nullptr);

}  // namespace zep
