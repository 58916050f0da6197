#include "qzip/entry_name.h"

#include <vector>

#include "platform/platform.h"

namespace qzip {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The length of the root: "\\?\", "\\?\UNC\srv\share", "\\srv\share" or "C:".
size_t rootLength(const std::string& p) {
    size_t at = 0;
    std::string rest = p;
    if (p.rfind("\\\\?\\", 0) == 0 || p.rfind("//?/", 0) == 0) {
        at = 4;
        if (p.compare(4, 4, "UNC\\") == 0 || p.compare(4, 4, "UNC/") == 0) {
            at = 8;  // the server name follows
        } else {
            return p.size() >= at + 2 && p[at + 1] == ':' ? at + 2 : at;
        }
    } else if (p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1])) {
        at = 2;
    } else {
        return p.size() >= 2 && p[1] == ':' ? 2 : 0;
    }
    // Server and share.
    for (int part = 0; part < 2; ++part) {
        while (at < p.size() && !isSeparator(p[at])) ++at;
        if (part == 0 && at < p.size()) ++at;
    }
    return at;
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool toUtf8(const std::string& ansi, std::string& out) {
    std::u16string wide;
    if (!zep::sys().ansiToUtf16(ansi.data(), ansi.size(), wide)) return false;
    out.clear();
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        appendUtf8(out, c);
    }
    return true;
}

}  // namespace

EntryName entryName(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    const auto endPart = [&] {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (size_t i = rootLength(path); i < path.size(); ++i) {
        if (isSeparator(path[i])) {
            endPart();
        } else {
            part += path[i];
            // In double-byte code pages a trail byte may have the value of a backslash.
            if (zep::sys().isDbcsLeadByte(static_cast<uint8_t>(path[i])) && i + 1 < path.size()) part += path[++i];
        }
    }
    endPart();

    EntryName result;
    for (const auto& p : parts) result.name += (result.name.empty() ? "" : "/") + p;
    for (unsigned char c : result.name) {
        if (c < 0x80) continue;
        std::string utf8;
        if (toUtf8(result.name, utf8)) {
            result.name = utf8;
            result.utf8 = true;
        }
        break;
    }
    return result;
}

}  // namespace qzip
