#pragma once
// The byte records of a zip file: local headers, central directory records and the end
// records, with the ZIP64 forms used when a size or an offset does not fit in 32 bits.
#include <cstdint>
#include <optional>
#include <string>

namespace qzip {

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagUtf8Name = 0x0800;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;

// What the zip stores about one entry.
struct EntryInfo {
    std::string name;  // as stored: slashes, UTF-8 when utf8 is set
    bool utf8 = false;
    uint16_t method = kMethodDeflated;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localHeaderOffset = 0;
    uint16_t dosTime = 0;  // local time
    uint16_t dosDate = 0;
    uint32_t attributes = 0;  // Windows file attributes
    uint64_t fileTime = 0;    // modification time, 100 ns since 1601-01-01 UTC (FILETIME)
};

// The local header. With zip64 the sizes are carried in a ZIP64 extra field; the header then
// has the same length whatever the final sizes, so it can be rewritten in place.
std::string localHeader(const EntryInfo& entry, bool zip64);
// The central directory record; ZIP64 fields are added for whichever values need them.
std::string centralRecord(const EntryInfo& entry);
// The length of the entry's central record once any of its sizes and its offset may need ZIP64.
size_t longestCentralRecord(const EntryInfo& entry);
// The end records after a central directory of count records and cdSize bytes at cdOffset:
// the ZIP64 end record and locator when any value needs them, then the end record.
std::string endRecords(uint64_t count, uint64_t cdOffset, uint64_t cdSize);

// The central directory's place as the end records of an existing zip describe it.
struct Directory {
    uint64_t count = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};
// tail: the last bytes of a file of fileSize bytes (at least the end record, up to 64 KiB +
// the end records). Nothing when no consistent end record is found.
std::optional<Directory> findDirectory(const std::string& tail, uint64_t fileSize);
// The longest end records: the ZIP64 end record and locator, then the end record.
constexpr size_t kLongestEndRecords = 56 + 20 + 22;
// The longest tail findDirectory may need.
constexpr uint64_t kMaxTail = 0xFFFF + kLongestEndRecords;

// MS-DOS date and time of a time in seconds since 1970 (as the clock shows it: the caller gives
// local time). Times outside the fields' range take its nearest end, 1980-01-01 00:00:00 or
// 2107-12-31 23:59:58, as a whole: a later time is never stored as an earlier one.
void dosDateTime(int64_t unixTime, uint16_t& date, uint16_t& time);

// Seconds since 1970 of a FILETIME (rounded down).
int64_t secondsSince1970(uint64_t fileTime);

}  // namespace qzip
