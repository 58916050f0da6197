#pragma once
// The one status line the console program keeps on standard error while a run collects:
// what it says, and the text that rewrites it in place.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zepcli {

struct RunProgress {
    int32_t taskNumber = 0;  // 1 for the first task
    int32_t totalTasks = 0;  // 0 when unknown
    std::string section;     // the engine's status text, such as "Collecting system information ..."
    std::string task;        // the element name of the task, such as "IpConfig"
    int64_t seconds = 0;     // how long the task has taken so far
    bool stopping = false;
};

// "Task 3 of 12: IpConfig, 14 s - Collecting system information ..."; "Task 3 of 12: Stopping ..."
// once a stop has been asked for. The task comes first: a long line is cut at its end.
std::string describeProgress(const RunProgress& progress);

// Rewrites one console line: a carriage return, the text cut to the line width, and blanks over
// what is left of a longer line before it.
class LineRewriter {
public:
    // Stays below the 80 columns of a standard console, where the cursor would wrap.
    static constexpr size_t kWidth = 79;

    std::string rewrite(const std::string& text);
    // Blanks the line and puts the cursor back at its start; empty when nothing is shown.
    std::string clear();

private:
    size_t shown_ = 0;
};

}  // namespace zepcli
