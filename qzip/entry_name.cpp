/*
 * Turns a Windows path into an entry name. pathRootLength skips the drive, or the server and
 * share. entryName then splits the rest at either slash, drops "." and empty components, lets ".."
 * remove the one before it, and joins what is left with "/". An ASCII result is returned as it is.
 * A name from a well-formed UTF-8 path gets its unpaired surrogates replaced. Any other name is
 * converted from the ANSI code page.
 */
#include "qzip/entry_name.h"

#include <vector>

#include "platform/platform.h"
#include "platform/unicode.h"

namespace qzip {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// For "\\?\UNC\srv\share\a", at starts at 8, the loop passes "srv" and its separator (12), then
// "share", and stops before the next separator at 17.
size_t pathRootLength(const std::string& p) {
    size_t at = 0;
    if (p.rfind("\\\\?\\", 0) == 0 || p.rfind("//?/", 0) == 0) {
        at = 4;
        if (p.compare(4, 4, "UNC\\") == 0 || p.compare(4, 4, "UNC/") == 0) {
            at = 8;  // the server name follows
        } else {
            // "\\?\C:\a" gives 6, past the drive letter and colon; a "\\?\" path without a drive
            // gives 4.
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
        // Only the separator after the server is passed; the one after the share stays and
        // entryName drops it as an empty component.
        if (part == 0 && at < p.size()) ++at;
    }
    return at;
}

namespace {

// Paths come in UTF-8 from the engine; another caller's path that is not well-formed UTF-8 is
// taken as text in the ANSI code page.
bool isUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        uint32_t c;
        size_t length;
        if (!zep::unicode::decodeUtf8(text.data(), text.size(), at, c, length)) return false;
        at += length;
    }
    return true;
}

// The text with every unpaired surrogate replaced by U+FFFD; replaced tells whether any was.
std::string withoutSurrogates(const std::string& text, bool& replaced) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t c;
        size_t length;
        zep::unicode::decodeUtf8(text.data(), text.size(), at, c, length);
        // Code points D800 to DFFF are the surrogates; each one becomes the replacement character,
        // and every other character is copied as its original bytes.
        if (c >= 0xD800 && c < 0xE000) {
            zep::unicode::appendUtf8(out, zep::unicode::kReplacement);
            replaced = true;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

bool ansiToUtf8(const std::string& ansi, std::string& out) {
    std::u16string wide;
    if (!zep::sys().ansiToUtf16(ansi.data(), ansi.size(), wide)) return false;
    out = zep::unicode::toUtf8(wide);
    return true;
}

}  // namespace

EntryName entryName(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    // A ".." with nothing before it is dropped rather than kept, so "a/../../b" ends as "b" and
    // the name never climbs above the root.
    const auto endPart = [&] {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    // Decided once for the whole path, so the double-byte lead check below runs only for paths
    // that are not UTF-8.
    const bool utf8 = isUtf8(path);
    for (size_t i = pathRootLength(path); i < path.size(); ++i) {
        if (isSeparator(path[i])) {
            endPart();
        } else {
            part += path[i];
            // In double-byte code pages a trail byte may have the value of a backslash.
            if (!utf8 && zep::sys().isDbcsLeadByte(static_cast<uint8_t>(path[i])) && i + 1 < path.size())
                part += path[++i];
        }
    }
    // The last component has no separator after it.
    endPart();

    EntryName result;
    for (const auto& p : parts) result.name += (result.name.empty() ? "" : "/") + p;
    if (zep::unicode::isAscii(result.name)) return result;
    if (utf8) {
        result.utf8 = true;
        result.name = withoutSurrogates(result.name, result.replaced);
    } else {
        std::string converted;
        // When the conversion fails, the name keeps its ANSI bytes and utf8 stays false.
        if (ansiToUtf8(result.name, converted)) {
            result.name = converted;
            result.utf8 = true;
        }
    }
    return result;
}

EntryName givenEntryName(const std::string& name) {
    EntryName result;
    // No separators are changed and no "." or ".." removed: the name is stored as given.
    result.utf8 = !zep::unicode::isAscii(name);
    result.name = result.utf8 ? withoutSurrogates(name, result.replaced) : name;
    return result;
}

}  // namespace qzip
