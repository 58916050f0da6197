// The block scanner against zlib, which inflates the same streams block by block: it must find
// the same final block in every kind of stream libdeflate writes (stored, fixed and dynamic
// blocks, long codes), and refuse damaged streams without reading past the buffer.
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "qzip/block_scan.h"

namespace {

// The final block as zlib finds it: inflate stops after every block and reports the bits it
// holds but has not used.
bool zlibLastBlock(const std::vector<uint8_t>& stream, qzip::LastBlock& last) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::vector<unsigned char> scratch(1 << 16);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    bool found = false;
    uint64_t header = 0;
    for (;;) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        if (inflate(&z, Z_BLOCK) != Z_OK) break;
        const uint64_t position = uint64_t{z.total_in} * 8 - (z.data_type & 63);
        if (!(z.data_type & 128)) continue;
        if (z.data_type & 64) {
            last = {header, position};
            found = true;
            break;
        }
        header = position;
    }
    inflateEnd(&z);
    return found;
}

std::vector<uint8_t> compress(const std::string& data, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, data.size()));
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// Text with a skewed alphabet (long codes), code-like bytes, noise and runs.
std::string sample(const std::string& kind, size_t size, uint32_t variant) {
    std::mt19937 rng(variant);
    std::string s;
    s.reserve(size);
    while (s.size() < size) {
        if (kind == "text") {
            s += "2012-10-03 12:" + std::to_string(rng() % 60) + " [scanagent] INFO queue " + std::to_string(rng() % 100000);
            if (rng() % 97 == 0) s += static_cast<char>(rng() % 256);  // rare symbols get long codes
            s += "\r\n";
        } else if (kind == "binary") {
            const uint32_t pattern = rng() % 64;
            for (int i = 0; i < 12; ++i) s += static_cast<char>((pattern * 37 + i * (pattern % 7)) & 0xFF);
            s += static_cast<char>(rng() % 256);
        } else if (kind == "noise") {
            s += static_cast<char>(rng() % 256);
        } else {
            s += std::string(rng() % 5000, static_cast<char>('a' + rng() % 3));
        }
    }
    s.resize(size);
    return s;
}

TEST(QzipBlockScan, FindsTheFinalBlockZlibFinds) {
    const std::vector<std::string> kinds = {"text", "binary", "noise", "runs"};
    const std::vector<size_t> sizes = {1, 200, 70000, 700000};
    const std::vector<int> levels = {0, 1, 6, 12};  // 0 writes stored blocks only
    for (const auto& kind : kinds)
        for (size_t size : sizes)
            for (int level : levels) {
                SCOPED_TRACE(kind + " " + std::to_string(size) + " bytes at level " + std::to_string(level));
                std::vector<uint8_t> stream = compress(sample(kind, size, static_cast<uint32_t>(size)), level);
                ASSERT_FALSE(stream.empty());
                qzip::LastBlock expected, found;
                ASSERT_TRUE(zlibLastBlock(stream, expected));
                stream.resize(stream.size() + qzip::kScanSlack);
                ASSERT_TRUE(qzip::findLastBlock(stream.data(), stream.size() - qzip::kScanSlack, found));
                EXPECT_EQ(found.header, expected.header);
                EXPECT_EQ(found.end, expected.end);
            }
}

TEST(QzipBlockScan, RefusesDamagedStreams) {
    const std::vector<uint8_t> good = compress(sample("text", 300000, 7), 6);
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
    };
    std::vector<Case> cases = {
        {"cut in half", {good.begin(), good.begin() + good.size() / 2}},
        {"cut before the end-of-block code", {good.begin(), good.end() - 1}},
        {"nothing", {}},
        {"reserved block type", {0x07, 0x00}},
        {"stored length without its complement", {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'}},
        {"stored block longer than the stream", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'}},
    };
    // Noise read as blocks: refused, or at most ends inside the bytes given.
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> noise(64);
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        noise[0] = static_cast<uint8_t>((noise[0] & ~6) | 4);  // a dynamic block header
        qzip::LastBlock last;
        noise.resize(noise.size() + qzip::kScanSlack);
        if (qzip::findLastBlock(noise.data(), 64, last)) {
            EXPECT_LE(last.end, 64u * 8);
        }
    }
    for (auto& c : cases) {
        const size_t size = c.stream.size();
        c.stream.resize(size + qzip::kScanSlack);
        qzip::LastBlock last;
        EXPECT_FALSE(qzip::findLastBlock(c.stream.data(), size, last)) << c.what;
    }
}

}  // namespace
