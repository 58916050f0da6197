#include "engine/core/xml_file.h"

#include <tinyxml.h>

#include "engine/core/output_file.h"
#include "engine/core/xml_encoding.h"
#include "engine/core/xml_printer.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace zep {
namespace {

constexpr size_t kReadBlock = 64 * 1024;

// CR LF and a lone CR become LF, as the XML library does for the files it opens itself.
std::string normaliseLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

bool startsWith(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The position after the end of the tag that begins at `at`; quoted attribute values may hold '>'.
size_t afterTag(const std::string& text, size_t at) {
    char quote = 0;
    for (size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return text.size();
}

size_t after(const std::string& text, size_t at, const char* end) {
    const size_t found = text.find(end, at);
    return found == std::string::npos ? text.size() : found + std::char_traits<char>::length(end);
}

}  // namespace

size_t nestingDepth(const std::string& text, size_t limit) {
    size_t depth = 0, deepest = 0;
    size_t i = text.find('<');
    while (i != std::string::npos && i < text.size()) {
        if (startsWith(text, i, "<!--")) {
            i = after(text, i + 4, "-->");
        } else if (startsWith(text, i, "<![CDATA[")) {
            i = after(text, i + 9, "]]>");
        } else if (startsWith(text, i, "<?")) {
            i = after(text, i + 2, "?>");
        } else if (startsWith(text, i, "<!")) {
            i = afterTag(text, i);
        } else if (startsWith(text, i, "</")) {
            if (depth > 0) --depth;
            i = afterTag(text, i);
        } else {
            const size_t end = afterTag(text, i);
            const bool empty = end >= 2 && text[end - 1] == '>' && text[end - 2] == '/';
            if (!empty && ++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return deepest;
            }
            i = end;
        }
        i = text.find('<', i);
    }
    return deepest;
}

bool loadXmlFile(TiXmlDocument& document, const std::string& path, std::string& errorText) {
    document.Clear();
    std::string content;
    File file = fs().open(path, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
    const bool read = file && readToEnd(file.get(), kReadBlock, [&](const char* bytes, size_t count) {
        content.append(bytes, count);
    });
    if (!read) {
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        errorText = document.ErrorDesc();
        return false;
    }
    if (content.empty()) {
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        errorText = document.ErrorDesc();
        return false;
    }
    std::string text;
    if (!decodeXmlText(content, text, errorText)) return false;
    content = std::string();
    if (nestingDepth(text, kDeepestNesting) > kDeepestNesting) {
        errorText = "Elements are nested deeper than " + std::to_string(kDeepestNesting) + " levels.";
        return false;
    }
    document.Parse(normaliseLineBreaks(text).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (!document.Error()) return true;
    errorText = document.ErrorDesc();
    return false;
}

std::string printXml(const TiXmlDocument& document) {
    std::string text;
    XmlPrinter([&](const std::string& piece) {
        text += piece;
        return true;
    }).print(document);
    return text;
}

uint32_t saveXmlFile(const TiXmlDocument& document, const std::string& path) {
    // Printed into a new file beside the old one, which it replaces only once it is whole: a
    // process ended during the save (a kill, a second Ctrl+C) leaves the last whole version.
    std::string saving;
    File file = createNewFileNamed(path, ".new", saving);
    if (!file) return sys().lastError();
    // Written piece by piece as it is printed: a log that holds a long command output is not
    // held a second time as text.
    uint32_t error = err::kSuccess;
    const bool printed = XmlPrinter([&](const std::string& piece) {
        if (writeAll(file.get(), piece.data(), piece.size())) return true;
        error = sys().lastError();
        return false;
    }).print(document);
    // On the disk before it takes the old one's place, so that a power loss cannot leave the name
    // leading to a file whose bytes were never written. It is moved while still open, so that no
    // one can take it away from its name before.
    if (printed && !fs().flush(file.get())) error = sys().lastError();
    if (error == err::kSuccess && !moveIntoPlace(saving, path)) error = sys().lastError();
    if (!file.reset() && error == err::kSuccess) error = sys().lastError();
    if (error != err::kSuccess) {
        fs().deleteFile(saving);
        sys().setLastError(error);
    }
    return error;
}

}  // namespace zep
