// The parallel deflate stream: whatever the source does while it is read (gives short pieces,
// grows past its expected size, shrinks below it, runs past the limit, fails), the stream
// written inflates to exactly the bytes read, with their CRC.
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "qzip/deflate.h"
#include "qzip/part_workers.h"

namespace {

std::string inflateRaw(const std::string& stream) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::string out(1 << 20, '\0'), result;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        result.append(out.data(), out.size() - z.avail_out);
    }
    const bool complete = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return complete ? result : "<damaged stream>";
}

std::string logText(size_t size) {
    std::mt19937 rng(5);
    std::string s;
    while (s.size() < size)
        s += "10:" + std::to_string(rng() % 60) + " scan of C:\\Data\\" + std::to_string(rng() % 5000) + ".dat ok\r\n";
    s.resize(size);
    return s;
}

// Bytes no deflate can shrink, like a file already compressed.
std::string randomBytes(size_t size) {
    std::mt19937_64 rng(7);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

TEST(QzipDeflateStream, InflatesToTheBytesReadWhateverTheSourceDoes) {
    const size_t big = 3 * qzip::kMaxPart * qzip::coreCount() + 777;
    struct Case {
        const char* what;
        size_t size;         // bytes the source holds
        uint64_t sizeHint;   // bytes it was expected to hold
        size_t piece;        // most bytes one read gives
        size_t firstBytes;   // bytes handed over as already read
        uint64_t limit;
        size_t expected;     // bytes in the entry
    };
    const Case cases[] = {
        {"as expected", big, big, size_t{1} << 20, 0, UINT64_MAX, big},
        {"short reads", 300000, 300000, 4093, 0, UINT64_MAX, 300000},
        {"grown past the expected size", big, big / 3, size_t{1} << 20, 0, UINT64_MAX, big},
        {"grown by a little", 200001, 200000, size_t{1} << 20, 0, UINT64_MAX, 200001},
        {"shrunk below the expected size", 100000, big, size_t{1} << 20, 0, UINT64_MAX, 100000},
        {"emptied", 0, 500000, size_t{1} << 20, 0, UINT64_MAX, 0},
        {"cut at the limit", big, big, size_t{1} << 20, 0, 1000000, 1000000},
        {"cut at the limit after growing", 300000, 100000, size_t{1} << 20, 0, 150000, 150000},
        {"partly read before", 400000, 70000, size_t{1} << 20, 70000, UINT64_MAX, 400000},
        {"read before past a part", 200000, 200000, size_t{1} << 20, 150000, UINT64_MAX, 200000},
    };
    // Whatever the data: text, data that does not compress (its parts are stored), and both in
    // turn, so that stored and compressed parts follow each other in either order, and a part
    // that begins like the one and goes on like the other.
    const std::string random = randomBytes(big);
    std::string alternating;
    for (size_t at = 0; alternating.size() < big; at += 300000)
        alternating += (at / 300000 % 2 ? logText(300000) : random.substr(at, 300000));
    alternating.resize(big);
    const std::pair<const char*, const std::string> contents[] = {
        {"text", logText(big)}, {"random", random}, {"random and text in turn", alternating}};
    for (const auto& [kind, content] : contents) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + ", " + c.what);
            const std::string source = content.substr(0, c.size);
            size_t position = c.firstBytes;
            const qzip::ReadFn read = [&](char* buffer, size_t size, size_t& done) {
                done = std::min({size, c.piece, source.size() - position});
                std::copy_n(source.data() + position, done, buffer);
                position += done;
                return true;
            };
            std::string stream;
            const qzip::WriteFn write = [&](const char* data, size_t size) {
                stream.append(data, size);
                return true;
            };
            qzip::Compressed info;
            ASSERT_TRUE(qzip::compressStream(std::string_view(source).substr(0, c.firstBytes), read, c.sizeHint,
                                             c.limit, 6, write, info));
            const std::string expected = source.substr(0, c.expected);
            EXPECT_TRUE(inflateRaw(stream) == expected);
            EXPECT_EQ(info.size, expected.size());
            EXPECT_EQ(info.compressedSize, stream.size());
            EXPECT_EQ(info.crc,
                      crc32(0, reinterpret_cast<const Bytef*>(expected.data()), static_cast<uInt>(expected.size())));
        }
    }
}

// A large part is judged by its start: one that begins with bytes that do not compress is
// stored whole, text after them included, rather than searched for matches.
TEST(QzipDeflateStream, APartThatBeginsIncompressibleIsStored) {
    // Parts of at least 195 KiB on up to eight cores, so that the first one is judged.
    const std::string source = randomBytes(64 << 10) + logText(1500000);
    const qzip::ReadFn read = [](char*, size_t, size_t& done) {
        done = 0;
        return true;
    };
    std::string stream;
    const qzip::WriteFn write = [&](const char* data, size_t size) {
        stream.append(data, size);
        return true;
    };
    qzip::Compressed info;
    ASSERT_TRUE(qzip::compressStream(source, read, source.size(), source.size(), 6, write, info));
    EXPECT_TRUE(inflateRaw(stream) == source);
    // Text of the first part, within its second stored block, is in the stream as it is.
    EXPECT_NE(stream.find(source.substr(70000, 50000)), std::string::npos);
}

TEST(QzipDeflateStream, AFailedReadOrWriteFailsTheStream) {
    const size_t size = 4 * qzip::kMaxPart * qzip::coreCount();
    const std::string source = logText(size);
    for (const bool failRead : {true, false}) {
        SCOPED_TRACE(failRead ? "read fails" : "write fails");
        size_t position = 0;
        const qzip::ReadFn read = [&](char* buffer, size_t want, size_t& done) {
            if (failRead && position > size / 2) return false;
            done = std::min(want, source.size() - position);
            std::copy_n(source.data() + position, done, buffer);
            position += done;
            return true;
        };
        size_t written = 0;
        const qzip::WriteFn write = [&](const char*, size_t n) {
            written += n;
            return failRead || written < size / 20;
        };
        qzip::Compressed info;
        EXPECT_FALSE(qzip::compressStream({}, read, size, UINT64_MAX, 6, write, info));
    }
}

}  // namespace
