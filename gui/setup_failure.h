#pragma once
// The message of a failure while a collection is set up, before anything is collected.
#include <string>
#include <vector>

#include "gui/messages.h"

namespace zepgui {

// explanation: the engine's text, empty when the configuration loaded but offers nothing to
// collect; then the text nothingToCollect names the configuration file instead.
// checkLines: the engine's check of the configuration, whose first line places a parse error
// at its line and column; that line is used when it carries the explanation.
std::string setupFailureText(const std::string& explanation, MessageId nothingToCollect, const std::string& configFile,
                             const std::vector<std::string>& checkLines);

}  // namespace zepgui
