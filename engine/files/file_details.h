#pragma once
// The "File" or "Dir" element that describes one path in the result log: times, size,
// attribute bits, SHA-1 digest, file version and company name.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/owned_element.h"
#include "engine/files/sha1.h"
#include "platform/files.h"

namespace zep {

// A FILETIME in UTC as "%02d/%02d/%04d %02d:%02d:%02d" (day, month, year, hour, minute,
// second); nothing for a time that FileTimeToSystemTime refuses (2^63 and above).
std::optional<std::string> formatFileTime(uint64_t fileTime);

// The path with the long-path prefix \\?\ in front, unless it already begins with two
// backslashes (a network path, or one that carries the prefix).
std::string lookupName(const std::string& path);

// The details of exactly the entry named, as a directory search for that one name gives them:
// a name ending in a backslash finds no entry (error 2). They are read with the attribute query,
// which answers the same, since a search for one name costs a scan of its whole folder on some
// systems; the search is made only for a file that refuses the query as in use.
bool lookUpEntry(const std::string& name, FindData& out);

// Times, size (files only) and attribute bits of one directory entry.
void setDetailAttributes(TiXmlElement* element, const FindData& entry, bool isFile);

// "FileVersion" (when asked for) and "CompanyName" from a version resource block.
void setVersionAttributes(TiXmlElement* element, const std::vector<uint8_t>& block, bool withFileVersion);

// What a file's content tells: its SHA-1 digest (when asked for) and whether it begins as every
// executable image does, with "MZ" (only those can hold a version resource).
struct FileContent {
    std::optional<std::array<uint8_t, 20>> digest;
    bool beginsAsImage = false;
};

// Takes a file's content in order, as it is read once, and tells what it holds.
class ContentDigest {
public:
    explicit ContentDigest(bool withDigest) : withDigest_(withDigest) {}
    void update(const char* bytes, size_t count);
    FileContent finish();

private:
    bool withDigest_;
    Sha1Context sha1_;
    uint64_t seen_ = 0;
    char first_ = 0;
    bool beginsAsImage_ = false;
};

// Sets "SHA1" from the file's content; nothing when the file cannot be opened or read to its end,
// or when stop (the run's stop flag, when given) is set before the end is reached.
void addSha1Attribute(const std::string& lookupName, TiXmlElement* element,
                      const std::atomic<bool>* stop = nullptr);

// Never null. stop as for addSha1Attribute. known: the file's content as the caller has seen it
// read (into the archive): the digest and the image check come from it rather than from a read
// of their own. details: the file's entry as the caller has just looked it up (lookUpEntry).
OwnedElement describeFile(const std::string& path, bool isFile, bool withChecksum, bool withFileVersion,
                          bool truncated, const std::atomic<bool>* stop = nullptr,
                          const FileContent* known = nullptr, const FindData* details = nullptr);

}  // namespace zep
