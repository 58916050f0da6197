#include "engine/core/helpers.h"

#include <tinyxml.h>

#include "platform/platform.h"

namespace zep {

std::string getTempFolder() {
    std::string path;
    const uint32_t length = sys().tempPath(path);
    if (length == 0) throw TempFolderError{sys().lastError()};
    if (length >= 261) throw TempFolderError{err::kPathNotFound};
    return path;
}

std::optional<std::string> expandEnvironment(const char* text) {
    if (!text) return std::nullopt;
    std::string out;
    if (!env().expand(text, out)) return std::nullopt;
    return out;
}

void setErrorMessage(TiXmlElement* element, MessageId message) { element->SetAttribute("Error", messageText(message)); }

bool isWindows9x() {
    OsVersion v;
    if (!sys().version(v, true) && !sys().version(v, false)) return true;
    return v.platformId == 1 && v.major == 4 && (v.minor == 0 || v.minor == 10 || v.minor == 90);
}

}  // namespace zep
