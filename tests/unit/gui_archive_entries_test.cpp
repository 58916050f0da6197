/*
 * Checks zipEntryCount against archives built byte by byte in memory. Each archive is a run of
 * filler followed by an end record, or by zip64 records and then an end record. The function is
 * given only the archive's tail and the full size, the way a caller reads just the end of a file.
 * Each case names the count it expects, or an empty optional when the tail holds no usable record.
 */
#include "gui/archive_entries.h"

#include <gtest/gtest.h>

#include <algorithm>

using zepgui::zipEntryCount;

namespace {

// Writes the low `width` bytes of `value`, least significant first, so little(0x1234, 2) gives the
// bytes 0x34 then 0x12.
std::string little(uint64_t value, size_t width) {
    std::string out;
    for (size_t i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Builds an end record of 22 bytes plus the comment, with the entry count written twice and the
// comment's length just before the comment.
std::string endRecord(uint16_t entries, const std::string& comment = "") {
    return little(0x06054b50, 4) + little(0, 4) + little(entries, 2) + little(entries, 2) + little(0, 4) +
           little(0, 4) + little(comment.size(), 2) + comment;
}

// Builds a 56-byte zip64 record, a 20-byte locator pointing at `recordOffset`, and an end record
// whose count of 0xFFFF sends the reader to the zip64 count.
std::string zip64Records(uint64_t entries, uint64_t recordOffset) {
    const std::string record = little(0x06064b50, 4) + little(44, 8) + little(45, 2) + little(45, 2) + little(0, 4) +
                               little(0, 4) + little(entries, 8) + little(entries, 8) + little(0, 8) + little(0, 8);
    const std::string locator = little(0x07064b50, 4) + little(0, 4) + little(recordOffset, 8) + little(1, 4);
    return record + locator + endRecord(0xFFFF);
}

}  // namespace

TEST(GuiArchiveEntriesTest, CountComesFromTheRecordThatEndsTheArchive) {
    const std::string data(300, 'x');  // entries and central directory, as far as the count goes
    // A comment that holds an end record's signature: only the record reaching the end counts.
    const std::string trickyComment = endRecord(99) + "!";
    // The zip64 archive is 300 + 56 + 20 + 22 = 398 bytes, so a 60-byte tail starts at 338 and
    // misses the record at 300.
    const std::string zip64 = data + zip64Records(70000, data.size());
    struct Case {
        const char* name;
        std::string archive;
        size_t tailSize;
        std::optional<uint64_t> entries;
    } cases[] = {
        {"plain", data + endRecord(9), 4096, 9},
        {"empty archive", endRecord(0), 4096, 0},
        {"comment", data + endRecord(11, "made by us"), 4096, 11},
        {"signature in the comment", data + endRecord(3, trickyComment), 4096, 3},
        {"tail shorter than the file", data + endRecord(7), 40, 7},
        {"zip64", zip64, 4096, 70000},
        {"zip64 record before the tail", zip64, 60, std::nullopt},
        {"65535 without zip64 records", data + endRecord(0xFFFF), 4096, 65535},
        {"cut short", (data + endRecord(9)).substr(0, 310), 4096, std::nullopt},
        {"not an archive", data, 4096, std::nullopt},
        {"nothing", "", 4096, std::nullopt},
    };
    for (const Case& c : cases) {
        // A tail larger than the archive is clipped, so "nothing" passes an empty tail and a size
        // of zero.
        const size_t size = std::min(c.tailSize, c.archive.size());
        EXPECT_EQ(zipEntryCount(c.archive.substr(c.archive.size() - size), c.archive.size()), c.entries) << c.name;
    }
}
