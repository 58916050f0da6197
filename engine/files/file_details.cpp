#include "engine/files/file_details.h"

#include <tinyxml.h>

#include <cstdio>

#include "engine/core/log_text.h"
#include "engine/core/system_error_text.h"
#include "engine/files/sha1.h"
#include "platform/civil_date.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace zep {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kDaysFrom1601To1970 = 134774;
constexpr size_t kReadSize = 1 << 20;
constexpr size_t kFixedVersionSize = 52;  // VS_FIXEDFILEINFO
constexpr uint16_t kEnglishLanguages[] = {0x409, 0x809};

uint32_t readLittle32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
    return value;
}

uint16_t readLittle16(const std::string& bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

void setTime(TiXmlElement* element, const char* name, uint64_t fileTime) {
    if (auto text = formatFileTime(fileTime)) element->SetAttribute(name, text->c_str());
}

}  // namespace

std::optional<std::string> formatFileTime(uint64_t fileTime) {
    if (fileTime >> 63) return std::nullopt;
    const uint64_t seconds = fileTime / kTicksPerSecond;
    const int64_t days = static_cast<int64_t>(seconds / 86400) - kDaysFrom1601To1970;
    const uint64_t secondOfDay = seconds % 86400;
    const CivilDate date = civilFromDays(days);
    char text[64];  // room for any int in every field, as the compiler counts
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", date.day, date.month, static_cast<int>(date.year),
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return std::string(text);
}

std::string lookupName(const std::string& path) {
    if (path.rfind("\\\\", 0) == 0) return path;
    return "\\\\?\\" + path;
}

bool lookUpEntry(const std::string& name, FindData& out) {
    if (!name.empty() && name.back() == '\\') {
        sys().setLastError(err::kFileNotFound);
        return false;
    }
    if (fs().pathInformation(name, out)) return true;
    // Files the system holds open, such as the page file, refuse the attribute query with a
    // sharing violation but still show in a search of their folder.
    if (sys().lastError() != err::kSharingViolation) return false;
    return static_cast<bool>(fs().findFirst(name, out));
}

void setDetailAttributes(TiXmlElement* element, const FindData& entry, bool isFile) {
    setTime(element, "CreationTime", entry.creationTime);
    setTime(element, "LastAccessTime", entry.lastAccessTime);
    setTime(element, "LastWriteTime", entry.lastWriteTime);
    if (isFile) {
        element->SetAttribute("SizeInBytes", std::to_string(static_cast<uint32_t>(entry.size)).c_str());
        const auto high = static_cast<uint32_t>(entry.size >> 32);
        if (high != 0) element->SetAttribute("SizeInBytesHigh", std::to_string(high).c_str());
    }
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%x", static_cast<unsigned>(entry.attributes));
    element->SetAttribute("Attributes", bits);
}

void setVersionAttributes(TiXmlElement* element, const std::vector<uint8_t>& block, bool withFileVersion) {
    std::string value;
    if (withFileVersion && fs().queryVersionValue(block, "\\", value) && value.size() >= kFixedVersionSize) {
        const uint32_t high = readLittle32(value, 8), low = readLittle32(value, 12);
        char text[48];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
        element->SetAttribute("FileVersion", text);
    }
    std::string translations;
    if (!fs().queryVersionValue(block, "\\VarFileInfo\\Translation", translations)) return;
    for (size_t at = 0; at + 4 <= translations.size(); at += 4) {
        const uint16_t language = readLittle16(translations, at), codePage = readLittle16(translations, at + 2);
        bool english = false;
        for (uint16_t wanted : kEnglishLanguages) english = english || language == wanted;
        if (!english) continue;
        char subBlock[64];
        std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04x%04x\\CompanyName", language, codePage);
        std::string company;
        if (fs().queryVersionValue(block, subBlock, company)) {
            element->SetAttribute("CompanyName", company.c_str());
            return;
        }
    }
}

void ContentDigest::update(const char* bytes, size_t count) {
    if (count == 0) return;
    if (seen_ == 0) {
        first_ = bytes[0];
        beginsAsImage_ = count >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
    } else if (seen_ == 1) {
        beginsAsImage_ = first_ == 'M' && bytes[0] == 'Z';
    }
    seen_ += count;
    if (withDigest_) sha1_.update(reinterpret_cast<const uint8_t*>(bytes), count);
}

FileContent ContentDigest::finish() {
    FileContent content;
    content.beginsAsImage = beginsAsImage_;
    if (withDigest_) {
        content.digest.emplace();
        sha1_.finalise(content.digest->data());
    }
    return content;
}

namespace {

// The digest of the file's content, read in large sequential blocks digested in place, into a
// buffer that each thread keeps: a listing of many files would otherwise have the system give
// and take back a megabyte for each. Nothing when the file cannot be opened, or when a read
// fails part way (one of the bytes read so far would be wrong), or when stop is set before the
// end. error: the system's code of a failed open or read, 0 after a stop.
std::optional<FileContent> readContent(const std::string& name, const std::atomic<bool>* stop, uint32_t& error) {
    File file = fs().open(name, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
    if (!file) {
        error = sys().lastError();
        return std::nullopt;
    }
    thread_local std::vector<char> buffer(kReadSize);
    ContentDigest content(true);
    for (;;) {
        // A stop gives up the digest between blocks: a file of gigabytes must not hold the run.
        if (stop && *stop) return std::nullopt;
        uint32_t done = 0;
        if (!fs().read(file.get(), buffer.data(), static_cast<uint32_t>(buffer.size()), done)) {
            error = sys().lastError();
            return std::nullopt;
        }
        if (done == 0) break;
        content.update(buffer.data(), done);
    }
    return content.finish();
}

// Version resources live only in executable images. Asking the version library about any
// other file costs a mapping of it; two bytes tell. A file that cannot be read is left to the
// library.
bool mayHoldVersionResource(const std::string& name) {
    File file = fs().open(name, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
    char start[2] = {};
    uint32_t done = 0;
    if (!file || !fs().read(file.get(), start, sizeof start, done)) return true;
    ContentDigest content(false);
    content.update(start, done);
    return content.finish().beginsAsImage;
}

void setSha1(TiXmlElement* element, const std::array<uint8_t, 20>& digest) {
    element->SetAttribute("SHA1", toHexString(digest.data(), digest.size()).c_str());
}

// A listed directory ends with a backslash, under which the system finds no entry: it is looked
// up without it, except for a drive's root, which is nothing without it.
std::string directoryLookupName(const std::string& name) {
    if (name.size() < 2 || name.back() != '\\' || name[name.size() - 2] == ':') return name;
    return name.substr(0, name.size() - 1);
}

}  // namespace

void addSha1Attribute(const std::string& lookupName, TiXmlElement* element, const std::atomic<bool>* stop) {
    uint32_t error = 0;
    if (const auto content = readContent(lookupName, stop, error)) setSha1(element, *content->digest);
}

OwnedElement describeFile(const std::string& path, bool isFile, bool withChecksum, bool withFileVersion,
                          bool truncated, const std::atomic<bool>* stop, const FileContent* known,
                          const FindData* details) {
    auto element = std::make_unique<TiXmlElement>(isFile ? "File" : "Dir");
    const std::string name = lookupName(path);
    element->SetAttribute("Name", escapeControlChars(name.c_str()).c_str());

    FindData entry;
    const std::string lookup = isFile ? name : directoryLookupName(name);
    // A drive's root is no entry of any folder: only the attribute query knows it.
    if (details) {
        setDetailAttributes(element.get(), *details, isFile);
    } else if (lookup.back() == '\\' ? fs().pathInformation(lookup, entry) : lookUpEntry(lookup, entry)) {
        setDetailAttributes(element.get(), entry, isFile);
    } else {
        const std::string error = "could not get file details (error " + std::to_string(sys().lastError()) + ")";
        element->SetAttribute("Error", error.c_str());
    }

    if (isFile) {
        std::optional<bool> image;  // known once the content has been read
        if (known) image = known->beginsAsImage;
        if (withChecksum && known && known->digest) {
            setSha1(element.get(), *known->digest);
        } else if (withChecksum) {
            uint32_t error = 0;
            if (const auto content = readContent(name, stop, error)) {
                setSha1(element.get(), *content->digest);
                image = content->beginsAsImage;
            } else if (error != 0) {
                // A file another process holds open without sharing it: say so, rather than
                // leave the digest out without a word.
                element->SetAttribute("SHA1Error", "could not read the file (" + systemErrorText(error) + ")");
            }
        }
        std::vector<uint8_t> block;
        const bool stopped = stop && *stop;  // the run ends: no further read of this file
        if (!stopped && (image ? *image : mayHoldVersionResource(name)) && fs().versionInfo(name, block))
            setVersionAttributes(element.get(), block, withFileVersion);
    }
    if (truncated) element->SetAttribute("Name", escapeControlChars((name + "(trunc)").c_str()).c_str());
    return element;
}

}  // namespace zep
