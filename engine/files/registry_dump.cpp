#include "engine/files/registry_dump.h"

#include <tinyxml.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/log_text.h"
#include "engine/files/registry_path.h"
#include "engine/files/text_file.h"
#include "platform/platform.h"

namespace zep {
namespace {

const char kNotFound[] = "Key or value not found";

// Whether the dump reads on: a stop request cuts it short at the next value or subkey, and
// the cut is remembered for the result.
class DumpControl {
public:
    explicit DumpControl(const std::atomic<bool>* stop) : stop_(stop) {}
    bool stopped() {
        if (!cut_ && stop_ && *stop_) cut_ = true;
        return cut_;
    }

private:
    const std::atomic<bool>* stop_;
    bool cut_ = false;
};

std::string hexBytes(const uint8_t* data, size_t length) {
    std::string out;
    out.reserve(length * 3);
    char digits[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x ", data[i]);
        out += digits;
    }
    return out;
}

// The first `size` bytes as a number in lower-case hexadecimal, two digits per byte; a value
// shorter than that reads as if the missing bytes at its end were zero.
std::string numberText(const uint8_t* data, size_t length, size_t size, bool bigEndian) {
    unsigned long long number = 0;
    for (size_t i = 0; i < size && i < length; ++i)
        number |= static_cast<unsigned long long>(data[i]) << (8 * (bigEndian ? size - 1 - i : i));
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", static_cast<int>(2 * size), number);
    return text;
}

// The data, with two NUL bytes after it, read as NUL-terminated strings up to the first empty
// one; each string escaped for the log, joined with "; ".
//   "a\0b\0c\0\0"  ->  "a; b; c"
// A multi-string ends at its first two NUL bytes in a row, not at its first empty string: an
// empty string may come first.
//   "\0a\0b\0\0"  ->  "; a; b"
std::string multiStringText(const uint8_t* data, size_t length) {
    std::string bytes(data, data + length);
    bytes.append(2, '\0');
    const size_t end = bytes.find(std::string(2, '\0'));
    std::string joined;
    for (size_t at = 0; at < end; at += std::char_traits<char>::length(bytes.c_str() + at) + 1) {
        if (at != 0) joined += "; ";
        joined += escapeControlChars(bytes.c_str() + at);
    }
    return joined;
}

std::string stringsText(const uint8_t* data, size_t length) {
    std::string bytes(data, data + length);
    bytes.append(2, '\0');
    std::string joined;
    for (size_t at = 0; bytes[at] != '\0'; at += std::char_traits<char>::length(bytes.c_str() + at) + 1) {
        if (at != 0) joined += "; ";
        joined += escapeControlChars(bytes.c_str() + at);
    }
    return joined;
}

const char* typeName(uint32_t type) {
    switch (type) {
        case regtype::kNone: return "REG_NONE";
        case regtype::kSz: return "REG_SZ";
        case regtype::kExpandSz: return "REG_EXPAND_SZ";
        case regtype::kBinary: return "REG_BINARY";
        case regtype::kDword: return "REG_DWORD";
        case regtype::kDwordBigEndian: return "REG_DWORD_BIG_ENDIAN";
        case regtype::kLink: return "REG_LINK";
        case regtype::kMultiSz: return "REG_MULTI_SZ";
        case regtype::kResourceList: return "REG_RESOURCE_LIST";
        case regtype::kFullResourceDescriptor: return "REG_FULL_RESOURCE_DESCRIPTOR";
        case regtype::kResourceRequirementsList: return "REG_RESOURCE_REQUIREMENTS_LIST";
        case regtype::kQword: return "REG_QWORD";
        default: return "Warning: Unrecognised registry type";
    }
}

std::string errorText(uint32_t code, const std::string& message) {
    return "failed with error " + std::to_string(code) + ": " + escapeXmlText(message);
}

// Key and value names may hold any character but the backslash, NUL included (keys hide so from
// people and tools): control characters are written as %XX, as in the data.
std::string shownName(const std::string& name) { return escapeXmlText(escapeControlCharsWithNul(name)); }

RegView viewOf(const RegistryViewChoice& view) { return view.use64BitView ? RegView::View64 : RegView::Own; }

void writeEmptyKey(TextFileWriter& file, const std::string& keyStart, const std::string& reason) {
    file.line(keyStart + ">");
    file.line("  " + reason);
    file.line("  </Key>");
}

bool dumpOpenedKey(const std::string& path, uint32_t opened, const Registry::Key& key, TextFileWriter& file,
                   const RegistryViewChoice& view, DumpControl& control);

bool dumpKey(const std::string& path, TextFileWriter& file, const RegistryViewChoice& view, DumpControl& control);

void dumpValues(RawHandle key, const RegKeyInfo& info, TextFileWriter& file, DumpControl& control) {
    uint32_t count = info.values;
    if (count > kMaxRegistryEntries) {
        file.line("    <Warning>Too many Values requested, only collecting the first " +
                  std::to_string(kMaxRegistryEntries) + " Values</Warning>");
        count = kMaxRegistryEntries;
    }
    int failures = 0;
    for (uint32_t index = 0; index < count && !control.stopped(); ++index) {
        std::string name;
        RegValue value;
        const uint32_t rc = reg().enumValue(key, index, info.maxValueNameLength + 1, info.maxValueLength, name, value);
        if (rc == err::kSuccess) {
            file.line(formatRegistryValue(name, value.type, value.data.data(), value.data.size()));
            continue;
        }
        const std::string message = sys().errorMessage(rc);
        if (!message.empty())
            file.line("    <Value Name=\"" + shownName(name) + "\" Error=\"" + errorText(rc, message) + "\" />");
        if (++failures == kMaxRegistryFailures) {
            file.line("    <Error>Stopped collecting Values after " + std::to_string(kMaxRegistryFailures) +
                      " errors encountered</Error>");
            return;
        }
    }
}

void dumpSubKeys(const std::string& path, RawHandle key, const RegKeyInfo& info, TextFileWriter& file,
                 const RegistryViewChoice& view, DumpControl& control) {
    uint32_t count = info.subKeys;
    if (count > kMaxRegistryEntries) {
        count = kMaxRegistryEntries;
        file.line("    <Warning>Too many SubKeys requested, only collecting the first " +
                  std::to_string(kMaxRegistryEntries) + " SubKeys</Warning>");
    }
    int failures = 0;
    for (uint32_t index = 0; index < count && !control.stopped(); ++index) {
        std::string name;
        const uint32_t rc = reg().enumKey(key, index, name);
        if (rc == err::kSuccess) {
            // Opened from its parent: the system need not walk the whole path again.
            Registry::Key subKey;
            const uint32_t opened = reg().openSubKey(key, name, viewOf(view), regaccess::kRead, subKey);
            dumpOpenedKey(path + "\\" + name, opened, subKey, file, view, control);
            continue;
        }
        const std::string message = sys().errorMessage(rc);
        if (!message.empty())
            file.line("  <Key Name=\"" + shownName(path + "\\" + name) + "\" Error=\"" + errorText(rc, message) + "\" />");
        if (++failures == kMaxRegistryFailures) {
            file.line("  <Error>Stopped collecting SubKeys after " + std::to_string(kMaxRegistryFailures) +
                      " errors encountered</Error>");
            return;
        }
    }
}

// The lines of a key, once the attempt to open it has given its result.
bool dumpOpenedKey(const std::string& path, uint32_t opened, const Registry::Key& key, TextFileWriter& file,
                   const RegistryViewChoice& view, DumpControl& control) {
    std::string keyStart = "  <Key Name=\"" + registryViewName(path, view) + "\" ";
    if (opened != err::kSuccess) {
        writeEmptyKey(file, keyStart, "(failed to open: error " + std::to_string(opened) + ")");
        return false;
    }
    RegKeyInfo info;
    if (reg().queryInfo(key.get(), info) != err::kSuccess) info = RegKeyInfo{};
    if (info.values) keyStart += "ValueCount=\"" + std::to_string(info.values) + "\" ";
    if (info.subKeys) keyStart += "SubKeyCount=\"" + std::to_string(info.subKeys) + "\"";
    file.line(keyStart + ">");
    dumpValues(key.get(), info, file, control);
    file.line("  </Key>");
    dumpSubKeys(path, key.get(), info, file, view, control);
    return true;
}

bool dumpKey(const std::string& path, TextFileWriter& file, const RegistryViewChoice& view, DumpControl& control) {
    const std::optional<RegistryPath> location = parseRegistryPath(path);
    if (!location) {
        writeEmptyKey(file, "  <Key Name=\"" + registryViewName(path, view) + "\" ", "(not found)");
        return false;
    }
    Registry::Key key;
    const uint32_t opened = reg().open(location->root, location->subKey, viewOf(view), regaccess::kRead, key);
    return dumpOpenedKey(path, opened, key, file, view, control);
}

// Both calls of a pass take the same path: as a key, and as a value (the text after its last
// backslash being the value's name).
bool dumpPass(const std::string& path, TextFileWriter& file, const RegistryViewChoice& view, DumpControl& control) {
    file.line("<CollectReg Name=\"" + registryViewName(path, view) + "\">");
    const bool key = dumpKey(path, file, view, control);
    const bool value = !control.stopped() && dumpRegistryValue(path, file, view);
    file.line("</CollectReg>");
    return key || value;
}

}  // namespace

const char kRegistryDumpStopped[] = "The collection was stopped: this registry dump is incomplete.";

std::string registryViewName(const std::string& path, const RegistryViewChoice& view) {
    if (view.use64BitView || view.prefixIndex < 0) return shownName(path);
    return shownName(std::string(wow64Prefix(view.prefixIndex)) + "\\Wow6432Node" + path.substr(view.prefixLength));
}

std::string formatRegistryValue(const std::string& name, uint32_t type, const uint8_t* data, size_t length) {
    std::string text;
    switch (type) {
        case regtype::kSz:
        case regtype::kExpandSz: text = stringsText(data, length); break;
        case regtype::kMultiSz: text = multiStringText(data, length); break;
        case regtype::kDword: text = numberText(data, length, 4, false); break;
        case regtype::kDwordBigEndian: text = numberText(data, length, 4, true); break;
        case regtype::kQword: text = numberText(data, length, 8, false); break;
        default: text = hexBytes(data, length);
    }
    return "    <Value Name=\"" + shownName(name) + "\" Type=\"" + typeName(type) + "\" Data=\"" +
           escapeXmlText(text) + "\" />";
}

bool dumpRegistryKey(const std::string& path, TextFileWriter& file, const RegistryViewChoice& view) {
    DumpControl control(nullptr);
    return dumpKey(path, file, view, control);
}

bool dumpRegistryValue(const std::string& path, TextFileWriter& file, const RegistryViewChoice& view) {
    const std::optional<RegistryValuePath> location = parseRegistryValuePath(path);
    if (!location) return false;
    Registry::Key key;
    if (reg().open(location->root, location->subKey, viewOf(view), regaccess::kQueryValue, key) != err::kSuccess)
        return false;
    uint32_t size = 0;
    const uint32_t sized = reg().valueSize(key.get(), location->valueName, size);
    if (sized != err::kSuccess && sized != err::kMoreData) return false;
    RegValue value;
    if (reg().queryValue(key.get(), location->valueName, size, value) != err::kSuccess) return false;
    // Closed before the write: a key opened only to read has nothing to lose when its close fails.
    static_cast<void>(key.reset());
    file.line(formatRegistryValue(location->valueName, value.type, value.data.data(), value.data.size()));
    return true;
}

OwnedElement writeRegistryDump(const std::string& keyPath, bool isWow64, const std::string& path,
                               const std::string& encoding, bool first, bool last, const std::atomic<bool>* stop) {
    auto result = std::make_unique<TiXmlElement>("CollectReg");
    result->SetAttribute("Name", keyPath);
    TextFileWriter file;
    if (!file.open(path, !first)) {
        result->SetAttribute("Error", "Failed to create output file (error " + std::to_string(file.error()) + ")\n");
        result->SetAttribute("OutputFileFailed", path);
        // What the earlier tasks of the file wrote is no dump either, and nothing will archive it.
        if (last && !first) fs().deleteFile(path);
        return result;
    }
    RegistryViewChoice view;
    if (isWow64) view.prefixIndex = findWow64Prefix(keyPath, view.prefixLength);
    if (first) {
        file.line("<?xml version=\"1.0\" encoding=\"" + encoding + "\" ?>");
        file.line("<zeplog>");
        file.line("<Section>");
    }
    bool found = false;
    DumpControl control(stop);
    if (view.prefixIndex >= 0) {
        RegistryViewChoice view64 = view;
        view64.use64BitView = true;
        found = dumpPass(keyPath, file, view64, control);
    }
    if (!control.stopped()) found = dumpPass(keyPath, file, view, control) || found;
    if (control.stopped()) {
        // Said in the file as well, and the file is closed whole: no later task adds to it.
        file.line("<Error>" + std::string(kRegistryDumpStopped) + "</Error>");
        last = true;
    }
    if (last) {
        file.line("</Section>");
        file.line("</zeplog>");
    }
    if (!file.close()) {
        // A dump cut short is no dump: the task fails and the file is not archived.
        result->SetAttribute("Error", "Failed to write output file (error " + std::to_string(file.error()) + ")\n");
        result->SetAttribute("OutputFileFailed", path);
        // The last task of a file leaves no part of it behind in the log folder.
        if (last) fs().deleteFile(path);
        return result;
    }
    if (control.stopped()) {
        result->SetAttribute("Error", kRegistryDumpStopped);
        result->SetAttribute("OutputFile", path);
    } else if (found) {
        result->SetAttribute("OutputFile", path);
    } else {
        result->SetAttribute("Error", kNotFound);
    }
    return result;
}

}  // namespace zep
