/*
 * Builds and parses the little-endian byte records of a zip file. The put helpers append values
 * low byte first and get reads them back the same way. localHeader, centralRecord and endRecords
 * assemble records from an EntryInfo or from directory totals, switching to ZIP64 fields when a
 * value reaches the 32-bit (for counts, 16-bit) limit, and both header kinds carry the same NTFS
 * and UT time fields. findDirectory goes the other way: it scans a file's tail backwards for an
 * end record and follows a ZIP64 locator placed just before it.
 */
#include "qzip/zip_records.h"

#include <algorithm>

#include "platform/civil_date.h"

namespace qzip {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr size_t kEndSize = 22, kZip64EndSize = 56, kZip64LocatorSize = 20;
constexpr uint16_t kVersion20 = 20, kVersion45 = 45;
constexpr uint16_t kZip64Tag = 0x0001, kNtfsTag = 0x000a, kTimestampTag = 0x5455;
constexpr uint16_t kNtfsTimesTag = 0x0001;

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}
void put64(std::string& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v & kMax32));
    put32(out, static_cast<uint32_t>(v >> 32));
}
// Reads bytes bytes at at, the last byte being the most significant; at + bytes must lie within
// in, which is not checked here. Example: bytes 50 4b 05 06 give 0x06054b50.
uint64_t get(const std::string& in, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
    return v;
}

// A value of exactly 0xFFFFFFFF is also written as the marker, because readers then look for it in
// the ZIP64 field; centralRecord adds that field under the same >= test.
uint32_t clamp32(uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<uint32_t>(v); }

// The time fields that readers prefer to the local MS-DOS time:
// - the NTFS field with the exact time in 100 ns units (modification, access and creation: the
//   modification time stands for all three);
// - the "UT" field with the modification time in seconds since 1970 (UTC), only for a time that
//   every reader takes the same way: readers differ on whether its 32 bits are signed, so only
//   1970-01-01 to 2038-01-19 is written, and a time outside has none rather than a wrong one.
std::string timeExtras(const EntryInfo& e) {
    std::string x;
    put16(x, kNtfsTag);
    // 32 bytes of NTFS data follow: 4 reserved, the times attribute's tag and length (4), then
    // three 8-byte times (24).
    put16(x, 32);
    put32(x, 0);
    put16(x, kNtfsTimesTag);
    put16(x, 24);
    for (int i = 0; i < 3; ++i) put64(x, e.fileTime);
    const int64_t seconds = secondsSince1970(e.fileTime);
    if (seconds >= 0 && seconds <= INT32_MAX) {
        put16(x, kTimestampTag);
        // One flags byte, whose bit 0 says that only the modification time follows, then its 4
        // bytes.
        put16(x, 5);
        x += '\x01';
        put32(x, static_cast<uint32_t>(seconds));
    }
    return x;
}

uint16_t flags(const EntryInfo& e) { return e.utf8 ? kFlagUtf8Name : 0; }

}  // namespace

std::string localHeader(const EntryInfo& e, bool zip64) {
    std::string extra;
    // With zip64 both sizes are present even when small, so the header length does not depend on
    // the final sizes; the 32-bit fields then hold the marker.
    if (zip64) {
        put16(extra, kZip64Tag);
        put16(extra, 16);
        put64(extra, e.size);
        put64(extra, e.compressedSize);
    }
    extra += timeExtras(e);
    std::string out;
    put32(out, kLocalSignature);
    put16(out, zip64 ? kVersion45 : kVersion20);
    put16(out, flags(e));
    put16(out, e.method);
    put16(out, e.dosTime);
    put16(out, e.dosDate);
    put32(out, e.crc);
    put32(out, zip64 ? kMax32 : static_cast<uint32_t>(e.compressedSize));
    put32(out, zip64 ? kMax32 : static_cast<uint32_t>(e.size));
    put16(out, static_cast<uint16_t>(e.name.size()));
    put16(out, static_cast<uint16_t>(extra.size()));
    return out + e.name + extra;
}

std::string centralRecord(const EntryInfo& e) {
    std::string zip64;
    // Only values at or above the limit go into the field, in the order size, compressed size,
    // offset, matching the central fields that clamp32 turns into the marker.
    if (e.size >= kMax32) put64(zip64, e.size);
    if (e.compressedSize >= kMax32) put64(zip64, e.compressedSize);
    if (e.localHeaderOffset >= kMax32) put64(zip64, e.localHeaderOffset);
    std::string extra;
    if (!zip64.empty()) {
        put16(extra, kZip64Tag);
        put16(extra, static_cast<uint16_t>(zip64.size()));
        extra += zip64;
    }
    extra += timeExtras(e);
    // Version 45 is the one that announces ZIP64 fields.
    const uint16_t version = zip64.empty() ? kVersion20 : kVersion45;
    std::string out;
    put32(out, kCentralSignature);
    put16(out, version);  // made by: MS-DOS file attributes
    put16(out, version);
    put16(out, flags(e));
    put16(out, e.method);
    put16(out, e.dosTime);
    put16(out, e.dosDate);
    put32(out, e.crc);
    put32(out, clamp32(e.compressedSize));
    put32(out, clamp32(e.size));
    put16(out, static_cast<uint16_t>(e.name.size()));
    put16(out, static_cast<uint16_t>(extra.size()));
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, e.attributes);
    put32(out, clamp32(e.localHeaderOffset));
    return out + e.name + extra;
}

size_t longestCentralRecord(const EntryInfo& entry) {
    EntryInfo largest = entry;
    // With all three at the marker, every ZIP64 value is present (24 bytes plus the 4-byte tag and
    // length), so no later sizes or offset can make the record longer.
    largest.size = largest.compressedSize = largest.localHeaderOffset = kMax32;
    return centralRecord(largest).size();
}

std::string endRecords(uint64_t count, uint64_t cdOffset, uint64_t cdSize) {
    std::string out;
    // A count of exactly 0xFFFF also needs ZIP64, since the 16-bit fields then hold it as the
    // marker.
    const bool zip64 = count >= kMax16 || cdOffset >= kMax32 || cdSize >= kMax32;
    if (zip64) {
        put32(out, kZip64EndSignature);
        // The record's size field leaves out its signature and itself: 56 - 12 = 44.
        put64(out, kZip64EndSize - 12);
        put16(out, kVersion45);
        put16(out, kVersion45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, cdSize);
        put64(out, cdOffset);
        // The locator gives disk 0, the ZIP64 end record's offset (right after the central
        // directory) and one disk in all.
        put32(out, kZip64LocatorSignature);
        put32(out, 0);
        put64(out, cdOffset + cdSize);
        put32(out, 1);
    }
    const uint16_t count16 = count >= kMax16 ? kMax16 : static_cast<uint16_t>(count);
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, count16);
    put16(out, count16);
    put32(out, clamp32(cdSize));
    put32(out, clamp32(cdOffset));
    put16(out, 0);
    return out;
}

std::optional<Directory> findDirectory(const std::string& tail, uint64_t fileSize) {
    if (tail.size() < kEndSize || tail.size() > fileSize) return std::nullopt;
    const uint64_t tailStart = fileSize - tail.size();
    // Scans backwards from the last place an end record fits, so the record nearest the file's end
    // wins; a candidate counts only when its comment length (at +20) reaches exactly to the tail's
    // end. A 22-byte tail is tried only at 0.
    for (size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (get(tail, at, 4) != kEndSignature || at + kEndSize + get(tail, at + 20, 2) != tail.size()) continue;
        // Total entries at +10, directory size at +12, offset at +16.
        Directory d{get(tail, at + 10, 2), get(tail, at + 16, 4), get(tail, at + 12, 4)};
        uint64_t directoryEnd = tailStart + at;
        // The locator must lie right before the end record, and the ZIP64 record it names must lie
        // within the tail and end before the locator; otherwise the tail is refused.
        if (at >= kZip64LocatorSize && get(tail, at - kZip64LocatorSize, 4) == kZip64LocatorSignature) {
            const uint64_t record = get(tail, at - kZip64LocatorSize + 8, 8);
            if (record < tailStart || record + kZip64EndSize > tailStart + at - kZip64LocatorSize) return std::nullopt;
            const size_t r = static_cast<size_t>(record - tailStart);
            if (get(tail, r, 4) != kZip64EndSignature) return std::nullopt;
            // Total entries at +32, directory size at +40, offset at +48.
            d = Directory{get(tail, r + 32, 8), get(tail, r + 48, 8), get(tail, r + 40, 8)};
            directoryEnd = record;
        }
        // The directory must end where the end records begin or earlier; the subtraction avoids
        // overflow in offset + size.
        if (d.offset > directoryEnd || d.size > directoryEnd - d.offset) return std::nullopt;
        return d;
    }
    return std::nullopt;
}

int64_t secondsSince1970(uint64_t fileTime) {
    constexpr int64_t kFileTimeTo1970 = 11644473600;
    // A FILETIME before 1970 gives a negative result, which timeExtras uses to leave out the UT
    // field.
    return static_cast<int64_t>(fileTime / 10000000) - kFileTimeTo1970;
}

void dosDateTime(int64_t unixTime, uint16_t& date, uint16_t& time) {
    constexpr int64_t kFirst = 315532800;   // 1980-01-01 00:00:00
    constexpr int64_t kLast = 4354819198;   // 2107-12-31 23:59:58
    unixTime = std::clamp(unixTime, kFirst, kLast);
    // After the clamp unixTime is positive, so the remainder and the day count are never negative.
    const int64_t seconds = unixTime % 86400;
    const zep::CivilDate civil = zep::civilFromDays(unixTime / 86400);
    const int64_t year = civil.year, month = civil.month, day = civil.day;
    date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are halved, because the field counts two-second steps. Example: 1980-01-01 12:34:56
    // gives date 33 and time (12<<11)|(34<<5)|28 = 25692.
    time = static_cast<uint16_t>(((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) | ((seconds % 60) / 2));
}

}  // namespace qzip
