/*
 * Serves environment variables from the SimPlatform's table, whose keys are upper-cased names, so
 * lookups ignore case.
 */
#include "platform/sim/areas.h"

namespace zep::sim {

bool SimEnvironment::get(const std::string& name, std::string& value) {
    const auto held = s_.core.hold();
    auto it = s_.environment.find(upper(name));
    if (it == s_.environment.end()) return false;
    // Each entry holds the whole NAME=value text. The search for '=' starts at index 1 so that a
    // name beginning with '=' keeps it: "=C:=C:\x" gives "C:\x".
    value = it->second.substr(it->second.find('=', 1) + 1);
    return true;
}

bool SimEnvironment::set(const std::string& name, const std::string& value) {
    const auto held = s_.core.hold();
    // A call can be made to fail by its Win32 function name.
    if (s_.core.failing("SetEnvironmentVariableA")) return false;
    s_.setEnv(name, value);
    return true;
}

bool SimEnvironment::expand(const std::string& text, std::string& out) {
    const auto held = s_.core.hold();
    if (s_.core.failing("ExpandEnvironmentStringsA")) return false;
    out.clear();
    size_t i = 0;
    // Each %NAME% whose name is set is replaced: "a%X%b" with X set to 1 gives "a1b".
    while (i < text.size()) {
        const size_t open = text.find('%', i);
        if (open == std::string::npos) break;
        const size_t close = text.find('%', open + 1);
        if (close == std::string::npos) break;
        std::string value;
        // An empty pair, "%%", is never looked up and is copied as it stands.
        if (close > open + 1 && get(text.substr(open + 1, close - open - 1), value)) {
            out += text.substr(i, open - i) + value;
            i = close + 1;
        } else {
            // Not a variable: the first percent sign stays and the search resumes at the second.
            out += text.substr(i, close - i);
            i = close;
        }
    }
    // Whatever follows the last pair, including a percent sign without a partner, is copied
    // unchanged.
    out += text.substr(i);
    return true;
}

std::vector<std::string> SimEnvironment::initialBlock() {
    const auto held = s_.core.hold();
    return s_.initialEnvironment;
}

}  // namespace zep::sim
