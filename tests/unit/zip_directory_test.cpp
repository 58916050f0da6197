// The central directory as the engine reads it back: every entry's name, sizes (ZIP64 ones from
// the extra field) and CRC, and nothing from a file whose end records are not where they belong.
#include <gtest/gtest.h>

#include "engine/core/zip_directory.h"
#include "qzip/zip_records.h"

using namespace zep;

namespace {

// A zip of the given entries' records alone (no data), then the end records, then tail bytes.
std::optional<std::vector<ZipDirectoryEntry>> parse(const std::vector<qzip::EntryInfo>& entries, size_t junk,
                                                    std::string comment = {}) {
    std::string directory;
    for (const qzip::EntryInfo& e : entries) directory += qzip::centralRecord(e);
    std::string file = directory + qzip::endRecords(entries.size(), 0, directory.size());
    if (!comment.empty()) {
        file[file.size() - 2] = static_cast<char>(comment.size() & 0xFF);
        file[file.size() - 1] = static_cast<char>(comment.size() >> 8);
        file += comment;
    }
    file += std::string(junk, 'j');
    const size_t tailLength = std::min<size_t>(file.size(), qzip::kMaxTail);
    return parseZipDirectory(file.substr(file.size() - tailLength), file.size(),
                             [&](uint64_t offset, size_t count, std::string& bytes) {
                                 bytes = file.substr(static_cast<size_t>(offset), count);
                                 return bytes.size() == count;
                             });
}

qzip::EntryInfo entry(const char* name, uint64_t size, uint64_t compressed, uint32_t crc) {
    qzip::EntryInfo e;
    e.name = name;
    e.size = size;
    e.compressedSize = compressed;
    e.crc = crc;
    return e;
}

}  // namespace

TEST(ZipDirectoryTest, EntriesAreReadAsAReaderFindsThem) {
    const std::vector<qzip::EntryInfo> entries{entry("a/b.txt", 10, 7, 0x11223344),
                                               entry("big.bin", uint64_t{5} << 32, (uint64_t{5} << 32) + 9, 0xFFFFFFFF)};
    const auto read = parse(entries, 0);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].name, "a/b.txt");
    EXPECT_EQ((*read)[0].size, 10u);
    EXPECT_EQ((*read)[0].compressedSize, 7u);
    EXPECT_EQ((*read)[0].crc32, 0x11223344u);
    EXPECT_EQ((*read)[1].size, uint64_t{5} << 32);
    EXPECT_EQ((*read)[1].compressedSize, (uint64_t{5} << 32) + 9);

    EXPECT_TRUE(parse(entries, 0, std::string(0xFFFF, 'c')));
    // Bytes after the end record that its comment does not cover.
    EXPECT_FALSE(parse(entries, 100));
}
