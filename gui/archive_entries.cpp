#include "gui/archive_entries.h"

namespace zepgui {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr uint16_t kEntriesInZip64 = 0xFFFF;

uint64_t little(const std::string& bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The end record whose comment reaches exactly to the end of the tail: a signature inside a
// comment or an entry's data is not taken for it.
std::optional<size_t> endRecord(const std::string& tail) {
    if (tail.size() < kEndSize) return std::nullopt;
    for (size_t at = tail.size() - kEndSize;; --at) {
        if (little(tail, at, 4) == kEndSignature && little(tail, at + 20, 2) == tail.size() - at - kEndSize)
            return at;
        if (at == 0) return std::nullopt;
    }
}

}  // namespace

std::optional<uint64_t> zipEntryCount(const std::string& tail, uint64_t fileSize) {
    if (tail.size() > fileSize) return std::nullopt;
    const std::optional<size_t> end = endRecord(tail);
    if (!end) return std::nullopt;
    const uint64_t entries = little(tail, *end + 10, 2);
    if (entries != kEntriesInZip64) return entries;

    // The count is in the ZIP64 end record that the locator before the end record points to;
    // 65535 itself when there is none.
    if (*end < kLocatorSize) return entries;
    const size_t locator = *end - kLocatorSize;
    if (little(tail, locator, 4) != kZip64LocatorSignature) return entries;
    const uint64_t recordOffset = little(tail, locator + 8, 8);
    const uint64_t tailStart = fileSize - tail.size();
    if (recordOffset < tailStart || recordOffset - tailStart + kZip64EndSize > locator) return std::nullopt;
    const auto record = static_cast<size_t>(recordOffset - tailStart);
    if (little(tail, record, 4) != kZip64EndSignature) return std::nullopt;
    return little(tail, record + 32, 8);
}

}  // namespace zepgui
