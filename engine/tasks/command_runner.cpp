#include "engine/tasks/command_runner.h"

#include <tinyxml.h>

#include <algorithm>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/core/messages.h"
#include "engine/core/output_file.h"
#include "engine/tasks/output_lines.h"
#include "engine/tasks/settings.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/sync.h"
#include "platform/unicode.h"

namespace zep {
namespace {

// "createion": the text the system has always written, kept as it is.
const char kStdoutPipeFailed[] = "Stdout pipe createion failed";
const char kStdinPipeFailed[] = "Stdin pipe creation failed";
const char kChildNotStarted[] = "Could not create child process";  // followed by the program and the reason
const char kCloseFailed[] = "Closing handle failed";
const char kPipeEmpty[] = "Child pipe was empty";
const char kCannotCreate[] = "Could not create ";
const char kCannotWrite[] = "Could not write ";
const char kCommandEnded[] = "The command was ended.";
const char kStopped[] = "The collection was stopped before the command ended.";
const char kStoppedBefore[] = "The collection was stopped before the command started.";
const char kOutputCut[] = "The command printed more than the log can hold: only its first lines are kept.";
constexpr uint32_t kReadBlock = 4096;
// A start that failed for a reason that passes (the program file held open by a scanner,
// memory or system resources short for a moment) is tried once more after this pause.
constexpr uint32_t kStartRetryPauseMs = 500;

// The system's text for an error code, without its line break (empty where it has none).
std::string systemText(uint32_t error) {
    std::string text = sys().errorMessage(error);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// ---- Finding the program of a command line -------------------------------------------

bool isAbsolute(const std::string& path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || path.rfind("\\\\", 0) == 0;
}

std::string firstWord(const std::string& commandLine) {
    const size_t begin = commandLine.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    if (commandLine[begin] == '"') {
        const size_t end = commandLine.find('"', begin + 1);
        return commandLine.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    }
    const size_t end = commandLine.find_first_of(" \t", begin);
    return commandLine.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isFile(const std::string& path) {
    const uint32_t a = fs().attributes(path);
    return a != attr::kInvalid && (a & attr::kDirectory) == 0;
}

// The system's folders first: a program of the system is never taken from beside the program or
// from a folder on PATH, where anyone may have put one of its name.
std::vector<std::string> programFolders() {
    std::vector<std::string> folders;
    std::string folder;
    if (sys().systemDirectory(folder)) folders.push_back(folder);
    if (sys().windowsDirectory(folder)) folders.push_back(folder);
    if (sys().mainModulePath(folder)) folders.push_back(folderOf(folder));
    std::string path;
    if (env().get("PATH", path)) {
        size_t begin = 0;
        while (begin <= path.size()) {
            size_t end = path.find(';', begin);
            if (end == std::string::npos) end = path.size();
            std::string entry = path.substr(begin, end - begin);
            if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
            if (isAbsolute(entry)) folders.push_back(entry);
            begin = end + 1;
        }
    }
    return folders;
}

// ---- Reading the output pipe within the time limit, watching the stop flag ------------

enum class ReadResult { Data, End, Cut };

// Why the command was ended before its output ended.
enum class Cut { None, TimeLimit, StopRequest };

// Reads with a deadline measured from the start of the runner call; the wait for data never
// goes past it, so a silent command cannot hold the run. Waits are slices short enough that a
// stop request ends the command at once.
class CommandClock {
public:
    CommandClock(uint32_t start, uint32_t limitMs, const std::atomic<bool>& stopRequested)
        : start_(start), limit_(limitMs), stopRequested_(stopRequested) {}

    // True, with the reason kept, once the time limit is reached or a stop is requested.
    bool runOut() {
        if (cut_ == Cut::None && stopRequested_) cut_ = Cut::StopRequest;
        if (cut_ == Cut::None && sys().tickCount() - start_ >= limit_) cut_ = Cut::TimeLimit;
        return cut_ != Cut::None;
    }
    // The next wait: up to the time limit, at most one slice.
    uint32_t slice() const {
        const uint32_t elapsed = sys().tickCount() - start_;
        return elapsed >= limit_ ? 0 : std::min(limit_ - elapsed, kStopCheckMs);
    }
    Cut cut() const { return cut_; }

private:
    static constexpr uint32_t kStopCheckMs = 50;
    uint32_t start_;
    uint32_t limit_;
    const std::atomic<bool>& stopRequested_;
    Cut cut_ = Cut::None;
};

class PipeReader {
public:
    PipeReader(RawHandle pipe, CommandClock& clock) : pipe_(pipe), clock_(clock) {}

    ReadResult read(char* buffer, uint32_t size, uint32_t& done) {
        done = 0;
        for (;;) {
            if (clock_.runOut()) return ReadResult::Cut;
            if (procs().waitReadable(pipe_, clock_.slice())) break;
        }
        if (!procs().read(pipe_, buffer, size, done) || done == 0) return ReadResult::End;
        return ReadResult::Data;
    }

private:
    RawHandle pipe_;
    CommandClock& clock_;
};

// ---- Element mode ----------------------------------------------------------------------

// A line as the log shows it: decoded from the code page the command printed it in, its
// control characters (a NUL among them) as %XX.
class LineText {
public:
    // Whether the command writes UTF-16, judged by the first block of its output: a byte-order
    // mark, or text that the text-kind test judges UTF-16 and whose high bytes are NUL often
    // (those of the Latin letters, digits and line breaks), more often than its low bytes. Text
    // in a code page has few NUL bytes, where it has any; the text-kind test alone takes some
    // such text for UTF-16. Returns where the text begins.
    size_t judge(const char* block, uint32_t size) {
        const bool mark = size >= 2 && block[0] == '\xFF' && block[1] == '\xFE';
        size_t lowNul = 0, highNul = 0;
        for (uint32_t i = 0; i + 1 < size; i += 2) {
            lowNul += block[i] == 0;
            highNul += block[i + 1] == 0;
        }
        wide_ = mark || (highNul * 4 >= size / 2 && highNul > lowNul && sys().isTextUnicode(block, size));
        return mark ? 2 : 0;
    }
    bool wide() const { return wide_; }

    std::string of(const std::string& bytes) const {
        std::u16string units;
        if (wide_) {
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        } else if (!sys().oemToUtf16(bytes.data(), bytes.size(), units)) {
            units = unicode::toUtf16(bytes);
        }
        return escapeControlCharsWithNul(unicode::toUtf8(units));
    }

private:
    bool wide_ = false;
};

enum class LinesResult { End, Cut, Full };

// Reads lines until the output ends (End), the time limit or a stop (Cut), or until their text
// would pass memoryLimit or the allowance refuses them (Full: the lines kept so far stay, the
// rest is dropped). A line ends at each CR and LF: a byte in a code page, a 16-bit unit in UTF-16.
LinesResult readLines(PipeReader& reader, TiXmlElement* element, uint64_t memoryLimit, OutputAllowance* allowance) {
    std::string line;  // as the command wrote it
    OutputLines* lines = nullptr;
    uint64_t kept = 0;
    // Each line is held with one separator.
    const auto fits = [&](size_t size) { return kept + size + 1 <= memoryLimit; };
    LineText lineText;
    const auto keepLine = [&] {
        if (line.empty()) return true;
        const std::string text = lineText.of(line);
        if (!fits(text.size()) || (allowance && !allowance->take(text.size() + 1))) return false;
        kept += text.size() + 1;
        if (!lines) {
            lines = new OutputLines;
            element->LinkEndChild(lines);
        }
        lines->add(text);
        line.clear();
        return true;
    };
    char block[kReadBlock];
    bool first = true;
    std::string unit;  // UTF-16: the bytes of the unit read so far
    for (;;) {
        uint32_t done = 0;
        const ReadResult r = reader.read(block, kReadBlock, done);
        if (r == ReadResult::Cut) return LinesResult::Cut;
        if (r == ReadResult::End) return keepLine() ? LinesResult::End : LinesResult::Full;
        uint32_t i = first ? static_cast<uint32_t>(lineText.judge(block, done)) : 0;
        first = false;
        for (; i < done; ++i) {
            if (lineText.wide()) {
                unit += block[i];
                if (unit.size() < 2) continue;
                const bool lineBreak = unit[1] == 0 && (unit[0] == '\n' || unit[0] == '\r');
                if (!lineBreak) line += unit;
                unit.clear();
                if (lineBreak && !keepLine()) return LinesResult::Full;
            } else if (block[i] != '\n' && block[i] != '\r') {
                line += block[i];
            } else if (!keepLine()) {
                return LinesResult::Full;
            }
        }
        // A line that alone would pass the limit ends the read before it is whole.
        if (!fits(line.size())) return LinesResult::Full;
    }
}

// ---- File mode -------------------------------------------------------------------------

// True when the block ends in the first byte of a double-byte character, which must wait
// for its second byte in the next block. The block is walked from its start, since a
// trailing byte may have a lead byte's value while being the second half of a character.
bool endsInLeadByte(const std::string& block) {
    size_t i = 0;
    while (i < block.size()) i += sys().isDbcsLeadByte(static_cast<uint8_t>(block[i])) ? 2 : 1;
    return i > block.size();
}

std::string littleEndianBytes(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

class OutputFile {
public:
    explicit OutputFile(File file) : file_(std::move(file)) {}
    bool write(const std::string& bytes) { return writeAll(file_.get(), bytes.data(), bytes.size()); }
    bool writeAnsi(const std::string& bytes) {
        std::u16string wide;
        if (bytes.empty() || !sys().ansiToUtf16(bytes.data(), bytes.size(), wide)) return true;
        return write(littleEndianBytes(wide));
    }
    bool close() { return file_.reset(); }

private:
    File file_;
};

enum class CopyResult { Complete, Cut, WriteFailed };

CopyResult copyUnchanged(PipeReader& reader, OutputFile& out, const std::string& first) {
    if (!out.write(first)) return CopyResult::WriteFailed;
    char block[kReadBlock];
    for (;;) {
        uint32_t done = 0;
        const ReadResult r = reader.read(block, kReadBlock, done);
        if (r != ReadResult::Data) return r == ReadResult::End ? CopyResult::Complete : CopyResult::Cut;
        if (!out.write(std::string(block, done))) return CopyResult::WriteFailed;
    }
}

CopyResult copyAsUtf16(PipeReader& reader, OutputFile& out, std::string block) {
    if (!out.write("\xFF\xFE")) return CopyResult::WriteFailed;
    char buffer[kReadBlock];
    for (;;) {
        std::string heldBack;
        if (endsInLeadByte(block)) {
            heldBack = block.substr(block.size() - 1);
            block.pop_back();
        }
        if (!out.writeAnsi(block)) return CopyResult::WriteFailed;
        uint32_t done = 0;
        const ReadResult r = reader.read(buffer, kReadBlock - static_cast<uint32_t>(heldBack.size()), done);
        if (r != ReadResult::Data) {
            if (!out.writeAnsi(heldBack)) return CopyResult::WriteFailed;
            return r == ReadResult::End ? CopyResult::Complete : CopyResult::Cut;
        }
        block = heldBack + std::string(buffer, done);
    }
}

// FileFailed: the output file could not be created or written; the command is ended.
enum class RunOutcome { Done, Cut, CutWithOutput, FileFailed, OutputFull };

// "Could not write <path>: <the system's reason>" (or "Could not create ...").
std::string fileFailure(const char* what, const std::string& path, uint32_t error) {
    std::string reason = systemText(error);
    if (reason.empty()) reason = "error " + std::to_string(error);
    return what + path + ": " + reason;
}

RunOutcome readIntoFile(PipeReader& reader, TiXmlElement* element, const std::string& path) {
    char buffer[kReadBlock];
    uint32_t done = 0;
    const ReadResult first = reader.read(buffer, kReadBlock, done);
    if (first == ReadResult::Cut) return RunOutcome::Cut;
    if (first == ReadResult::End) {
        element->SetAttribute("Error", kPipeEmpty);
        return RunOutcome::Done;
    }
    File file = createOutputFile(path);
    if (!file) {
        // Nothing would drain the pipe: the command is ended rather than left blocked on it.
        element->SetAttribute("Error", cannotCreateText(path, sys().lastError()) + " " + kCommandEnded);
        return RunOutcome::FileFailed;
    }
    OutputFile out(std::move(file));
    const std::string block(buffer, done);
    const CopyResult r = sys().isTextUnicode(block.data(), block.size()) ? copyUnchanged(reader, out, block)
                                                                          : copyAsUtf16(reader, out, block);
    const uint32_t writeError = sys().lastError();
    if (r == CopyResult::WriteFailed) {
        // Nothing drains the pipe any more: the command is ended rather than left blocked on it.
        element->SetAttribute("Error", fileFailure(kCannotWrite, path, writeError) + " " + kCommandEnded);
        return RunOutcome::FileFailed;
    }
    if (!out.close()) {
        element->SetAttribute("Error", kCannotWrite + path);
        return RunOutcome::Done;
    }
    return r == CopyResult::Cut ? RunOutcome::CutWithOutput : RunOutcome::Done;
}

bool isTransientStartFailure(uint32_t error) {
    switch (error) {
        case err::kSharingViolation:
        case err::kLockViolation:
        case err::kNotEnoughMemory:
        case err::kOutOfMemory:
        case err::kNoSystemResources:
        case err::kCommitmentLimit: return true;
        default: return false;
    }
}

// "Could not create child process <program>: error <n>: <the system's text>".
std::string startFailure(const std::string& program, uint32_t error) {
    const std::string text = systemText(error);
    return std::string(kChildNotStarted) + " " + program + ": error " + std::to_string(error) +
           (text.empty() ? "" : ": " + text);
}

// Waits for the pause, in slices, unless the run is stopped meanwhile; false when it is.
bool pauseUnlessStopped(uint32_t milliseconds, const std::atomic<bool>& stopRequested) {
    const uint32_t start = sys().tickCount();
    while (!stopRequested) {
        const uint32_t elapsed = sys().tickCount() - start;
        if (elapsed >= milliseconds) return true;
        sys().sleep(std::min<uint32_t>(milliseconds - elapsed, 50));
    }
    return false;
}

// Ends the command with whatever it started: through its job, or process by process where the
// system gave it no job that ends its processes.
void endCommand(RawHandle job, bool inJob, RawHandle process) {
    if (!(job && inJob && procs().terminateJob(job))) procs().endProcessTree(process);
}

// The pipe ends meant for a child are inheritable from their creation until the runner has
// closed its copies after the start. A child that another thread started in between would
// inherit them too and hold that command's output open for as long as it runs itself, so
// commands that run side by side are started one at a time.
Mutex& childStartLock() {
    static Mutex lock;
    return lock;
}

// The runner's side of a command it started, or why the start failed.
struct StartedCommand {
    Processes::Handle outputRead;
    Processes::Handle job;
    Processes::Handle process;
    bool inJob = false;
    std::string program;            // the program started or meant to be started
    uint32_t error = 0;             // the system's error when the program did not start
    const char* failure = nullptr;  // the text of a pipe or handle failure
};

StartedCommand startCommand(const char* applicationName, const char* commandLine) {
    std::lock_guard<Mutex> starting(childStartLock());
    StartedCommand c;
    Processes& p = procs();
    Processes::Handle outputWrite;
    if (!p.createPipe(c.outputRead, outputWrite) || !p.setInheritable(c.outputRead.get(), false)) {
        c.failure = kStdoutPipeFailed;
        return c;
    }
    Processes::Handle inputRead, inputWrite;
    if (!p.createPipe(inputRead, inputWrite) || !p.setInheritable(inputWrite.get(), false)) {
        c.failure = kStdinPipeFailed;
        return c;
    }
    // Everything the command starts shares its fate: when the job closes, whatever is still
    // running is stopped, so no command outlives its task or keeps files open.
    c.job = p.createKillJob();
    c.process =
        startChildProcess(applicationName, commandLine, outputWrite.get(), inputRead.get(), c.job.get(), c.inJob, &c.program);
    if (!c.process) {
        c.error = sys().lastError();
        return c;
    }
    // The pipe reaches its end once the child and its own children have closed their copies.
    const bool outputClosed = outputWrite.reset();
    const bool inputClosed = inputWrite.reset();
    if (!outputClosed || !inputClosed) {
        endCommand(c.job.get(), c.inJob, c.process.get());
        c.failure = kCloseFailed;
    }
    return c;
}

}  // namespace

std::string cannotCreateText(const std::string& path, uint32_t error) { return fileFailure(kCannotCreate, path, error); }

std::optional<std::string> findProgram(const std::string& commandLine) {
    std::string word = firstWord(commandLine);
    if (word.empty()) return std::nullopt;
    const size_t nameStart = word.find_last_of("\\/") + 1;
    if (word.find('.', nameStart) == std::string::npos) word += ".exe";
    if (nameStart > 0 || word.find(':') != std::string::npos) {
        if (isAbsolute(word) && isFile(word)) return word;
        return std::nullopt;
    }
    for (const std::string& folder : programFolders()) {
        const std::string candidate =
            folder + (folder.empty() || folder.back() == '\\' || folder.back() == '/' ? "" : "\\") + word;
        if (isFile(candidate)) return candidate;
    }
    return std::nullopt;
}

Processes::Handle startChildProcess(const char* applicationName, const char* commandLine, RawHandle outputWrite,
                                    RawHandle inputRead, RawHandle job, bool& inJob, std::string* programName) {
    inJob = false;
    if (programName) *programName = applicationName ? applicationName : firstWord(commandLine);
    const std::optional<std::string> line = expandEnvironment(commandLine);
    if (!line) return {};
    std::optional<std::string> program;
    if (applicationName) {
        program = expandEnvironment(applicationName);
    } else {
        program = findProgram(*line);
        if (!program) {
            if (programName) *programName = firstWord(*line);
            sys().setLastError(err::kFileNotFound);
        }
    }
    if (!program) return {};
    if (programName) *programName = *program;
    ChildStart start;
    start.applicationName = &*program;
    // Not the current folder, which may be a download folder: the command processor looks for
    // commands there first, and a child its libraries.
    if (!sys().systemDirectory(start.currentDirectory)) start.currentDirectory.clear();
    start.commandLine = *line;
    start.stdOutput = outputWrite;
    start.stdInput = inputRead;
    return procs().createProcess(start, job, inJob);
}

OwnedElement runCommand(const char* applicationName, const char* commandLine, const char* elementName,
                        const char* outputFile, const std::atomic<bool>& stopRequested, bool* outputKept,
                        OutputAllowance* allowance) {
    if (outputKept) *outputKept = false;
    auto element = std::make_unique<TiXmlElement>(elementName);
    if (stopRequested) {
        element->SetAttribute("Error", kStoppedBefore);
        return element;
    }
    const uint32_t start = sys().tickCount();
    StartedCommand started = startCommand(applicationName, commandLine);
    if (!started.process && !started.failure && isTransientStartFailure(started.error) &&
        pauseUnlessStopped(kStartRetryPauseMs, stopRequested))
        started = startCommand(applicationName, commandLine);
    if (started.failure) {
        element->SetAttribute("Error", started.failure);
        return element;
    }
    if (!started.process) {
        element->SetAttribute("Error", startFailure(started.program, started.error));
        return element;
    }
    Processes& p = procs();
    const Processes::Handle& job = started.job;
    const Processes::Handle& process = started.process;
    const bool inJob = started.inJob;

    const TaskSettings& settings = taskSettings();
    CommandClock clock(start, outputFile ? settings.fileModeLimitMs : settings.elementModeLimitMs, stopRequested);
    PipeReader reader(started.outputRead.get(), clock);
    RunOutcome outcome = RunOutcome::Done;
    if (outputFile) {
        outcome = readIntoFile(reader, element.get(), outputFile);
    } else {
        const LinesResult r = readLines(reader, element.get(), settings.elementModeMemoryLimit, allowance);
        if (r != LinesResult::End) outcome = r == LinesResult::Cut ? RunOutcome::Cut : RunOutcome::OutputFull;
    }

    if (outcome == RunOutcome::Done) {
        // The output has ended; the child may still finish what it does after closing it.
        bool ended = true;
        while (!p.waitForExit(process.get(), clock.slice())) {
            if (clock.runOut()) {
                endCommand(job.get(), inJob, process.get());
                ended = false;
                break;
            }
        }
        uint32_t exitCode = 0;
        if (ended && p.exitCode(process.get(), exitCode)) element->SetAttribute("ExitCode", std::to_string(exitCode));
        return element;
    }
    endCommand(job.get(), inJob, process.get());
    if (outcome == RunOutcome::FileFailed) return element;
    if (outcome == RunOutcome::OutputFull) {
        element->SetAttribute("Error", kOutputCut);
        return element;
    }
    if (clock.cut() == Cut::StopRequest)
        element->SetAttribute("Error", kStopped);
    else
        setErrorMessage(element.get(), MessageId::TimedOut);
    if (outputKept) *outputKept = outcome == RunOutcome::CutWithOutput;
    return element;
}

}  // namespace zep
