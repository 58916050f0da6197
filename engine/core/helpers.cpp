#include "engine/core/helpers.h"

#include <tinyxml.h>

#include <cstring>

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

std::string fileNameSafe(std::string name) {
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || std::strchr("<>:\"/\\|?*", c)) c = '_';
    return name;
}

std::optional<OsVersion> readOsVersion() {
    OsVersion v;
    if (!sys().version(v, true) && !sys().version(v, false)) return std::nullopt;
    return v;
}

bool isWindows9x() {
    const std::optional<OsVersion> v = readOsVersion();
    if (!v) return true;
    return v->platformId == 1 && v->major == 4 && (v->minor == 0 || v->minor == 10 || v->minor == 90);
}

}  // namespace zep
