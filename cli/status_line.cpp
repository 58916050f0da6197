/*
 * Turns a RunProgress into status words and those words into carriage-return redraws; LineRewriter
 * keeps the length it last showed, so one instance must serve every update of the line.
 */
#include "cli/status_line.h"

namespace zepcli {

std::string describeProgress(const RunProgress& progress) {
    std::string text = "Task " + std::to_string(progress.taskNumber);
    if (progress.totalTasks > 0) text += " of " + std::to_string(progress.totalTasks);
    text += ": ";
    if (progress.stopping) return text + "Stopping ...";
    text += progress.task + ", " + std::to_string(progress.seconds) + " s";
    if (!progress.section.empty()) text += " - " + progress.section;
    return text;
}

std::string LineRewriter::rewrite(const std::string& text) {
    const std::string shown = text.substr(0, kWidth);
    std::string line = "\r" + shown;
    // With 30 characters shown before and 20 now, 10 blanks cover the rest of the old text.
    if (shown_ > shown.size()) line.append(shown_ - shown.size(), ' ');
    shown_ = shown.size();
    return line;
}

std::string LineRewriter::clear() {
    if (shown_ == 0) return {};
    std::string line = "\r" + std::string(shown_, ' ') + "\r";
    shown_ = 0;
    return line;
}

}  // namespace zepcli
