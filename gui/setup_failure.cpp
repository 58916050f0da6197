/*
 * Chooses the setup failure message. With no explanation it gives the nothing-to-collect text;
 * otherwise it gives the check's first line if that line places the explanation, or else the
 * explanation alone.
 */
#include "gui/setup_failure.h"

#include "gui/messages.h"

namespace zepgui {

std::string setupFailureText(const std::string& explanation, MessageId nothingToCollect, const std::string& configFile,
                             const std::vector<std::string>& checkLines) {
    if (explanation.empty()) return formatMessage(nothingToCollect, {configFile});
    if (!checkLines.empty()) {
        const std::string& first = checkLines.front();
        const bool placed = first.rfind("Line ", 0) == 0 && first.size() > explanation.size() &&
                            first.compare(first.size() - explanation.size(), explanation.size(), explanation) == 0;
        if (placed) return first;
    }
    return explanation;
}

}  // namespace zepgui
