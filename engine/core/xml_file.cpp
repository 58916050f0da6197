#include "engine/core/xml_file.h"

#include <tinyxml.h>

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

}  // namespace

bool loadXmlFile(TiXmlDocument& document, const std::string& path) {
    document.Clear();
    std::string content;
    File file = fs().open(path, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
    const bool read = file && readToEnd(file.get(), kReadBlock, [&](const char* bytes, size_t count) {
        content.append(bytes, count);
    });
    if (!read) {
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    if (content.empty()) {
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    document.Parse(normaliseLineBreaks(content).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}

std::string printXml(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\r\n");
    document.Accept(&printer);
    return printer.Str();
}

uint32_t saveXmlFile(const TiXmlDocument& document, const std::string& path) {
    const std::string text = printXml(document);
    File file = fs().open(path, access::kWrite, share::kRead, Disposition::CreateAlways);
    if (!file) return sys().lastError();
    if (!writeAll(file.get(), text.data(), text.size())) return sys().lastError();
    if (!file.reset()) return sys().lastError();
    return err::kSuccess;
}

}  // namespace zep
