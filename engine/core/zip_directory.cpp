/*
 * Reads the central directory of a zip file into a list of entries. readZipDirectory opens the
 * file and reads its tail, at most qzip::kMaxTail bytes. It passes that tail and a seek-and-read
 * callback to parseZipDirectory. That function asks qzip::findDirectory for the directory's
 * offset, size and record count, reads the directory in one piece, and walks its records. A record
 * that runs past the bytes read, lacks the signature, or lacks a required ZIP64 size makes the
 * whole result nullopt.
 */
#include "engine/core/zip_directory.h"

#include <algorithm>

#include "platform/file_io.h"
#include "platform/platform.h"
#include "qzip/zip_records.h"

namespace zep {
namespace {

constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kCentralLength = 46;
constexpr uint16_t kZip64ExtraField = 0x0001;
constexpr uint32_t kMax32 = 0xFFFFFFFF;

// Little-endian: the bytes from at+count-1 down to at are shifted in, so the bytes 50 4B 01 02
// give 0x02014b50. Callers keep at+count within bytes.
uint64_t little(const std::string& bytes, size_t at, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Reads the sizes that the record left to its ZIP64 extra field, in the field's order.
bool readZip64Sizes(const std::string& extra, ZipDirectoryEntry& entry, bool sizeInExtra, bool compressedInExtra) {
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint64_t id = little(extra, at, 2);
        const auto length = static_cast<size_t>(little(extra, at + 2, 2));
        // An extra field whose declared length runs past the extra data makes the record
        // inconsistent.
        if (at + 4 + length > extra.size()) return false;
        if (id == kZip64ExtraField) {
            size_t field = at + 4;
            const size_t end = field + length;
            // Only the sizes whose 32-bit fields were saturated appear, the uncompressed size
            // first.
            if (sizeInExtra) {
                if (field + 8 > end) return false;
                entry.size = little(extra, field, 8);
                field += 8;
            }
            if (compressedInExtra) {
                if (field + 8 > end) return false;
                entry.compressedSize = little(extra, field, 8);
            }
            return true;
        }
        at += 4 + length;
    }
    // A record with no ZIP64 field is accepted only when neither size was deferred to it.
    return !sizeInExtra && !compressedInExtra;
}

}  // namespace

std::optional<std::vector<ZipDirectoryEntry>> parseZipDirectory(
    const std::string& tail, uint64_t fileSize,
    const std::function<bool(uint64_t offset, size_t count, std::string& bytes)>& readAt) {
    const std::optional<qzip::Directory> directory = qzip::findDirectory(tail, fileSize);
    if (!directory) return std::nullopt;
    std::string records;
    if (!readAt(directory->offset, static_cast<size_t>(directory->size), records)) return std::nullopt;
    std::vector<ZipDirectoryEntry> entries;
    size_t at = 0;
    for (uint64_t i = 0; i < directory->count; ++i) {
        // Checked before any fixed field is read, so the reads at offsets 16 to 33 stay in range.
        if (at + kCentralLength > records.size() || little(records, at, 4) != kCentralSignature) return std::nullopt;
        const auto nameLength = static_cast<size_t>(little(records, at + 28, 2));
        const auto extraLength = static_cast<size_t>(little(records, at + 30, 2));
        const auto commentLength = static_cast<size_t>(little(records, at + 32, 2));
        // With a name of 8 bytes, extra of 20 and no comment, the next record starts at at+74.
        const size_t next = at + kCentralLength + nameLength + extraLength + commentLength;
        if (next > records.size()) return std::nullopt;
        ZipDirectoryEntry entry;
        entry.crc32 = static_cast<uint32_t>(little(records, at + 16, 4));
        entry.compressedSize = little(records, at + 20, 4);
        entry.size = little(records, at + 24, 4);
        entry.name = records.substr(at + kCentralLength, nameLength);
        const std::string extra = records.substr(at + kCentralLength + nameLength, extraLength);
        // A 32-bit size of 0xFFFFFFFF means the real value sits in the ZIP64 field.
        if (!readZip64Sizes(extra, entry, entry.size == kMax32, entry.compressedSize == kMax32)) return std::nullopt;
        entries.push_back(std::move(entry));
        at = next;
    }
    return entries;
}

std::optional<std::vector<ZipDirectoryEntry>> readZipDirectory(const std::string& path) {
    File file = fs().open(path, access::kRead, share::kRead | share::kWrite | share::kDelete, Disposition::OpenExisting);
    uint64_t size = 0;
    if (!file || !fs().size(file.get(), size)) return std::nullopt;
    const auto readAt = [&](uint64_t offset, size_t count, std::string& bytes) {
        bytes.assign(count, '\0');
        return fs().seek(file.get(), static_cast<int64_t>(offset), Seek::Begin) &&
               readExactly(file.get(), bytes.data(), count);
    };
    std::string tail;
    // A file shorter than kMaxTail is read whole, from offset 0.
    const uint64_t tailLength = std::min(size, qzip::kMaxTail);
    if (!readAt(size - tailLength, static_cast<size_t>(tailLength), tail)) return std::nullopt;
    return parseZipDirectory(tail, size, readAt);
}

}  // namespace zep
