#pragma once
// The central directory of a zip file as a reader finds it: the end records where the zip
// library looks for them (qzip::findDirectory), then one record per entry.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zep {

struct ZipDirectoryEntry {
    std::string name;  // as stored
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    uint32_t crc32 = 0;
};

// The entries of the zip at path in the order of its directory; nothing when the file cannot
// be read or its end records or directory are not consistent.
std::optional<std::vector<ZipDirectoryEntry>> readZipDirectory(const std::string& path);

// The same for the bytes of the file's tail (its last qzip::kMaxTail bytes or fewer) and its
// directory, read at the offset the tail gives (readAt).
std::optional<std::vector<ZipDirectoryEntry>> parseZipDirectory(
    const std::string& tail, uint64_t fileSize,
    const std::function<bool(uint64_t offset, size_t count, std::string& bytes)>& readAt);

}  // namespace zep
