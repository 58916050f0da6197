#include "qzip/deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace qzip {
namespace {

constexpr size_t kWindow = 32768;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using CompressorPtr = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// One chunk of a stream: its input, the 32 KiB before it as dictionary, and its output. The
// buffers are kept from chunk to chunk.
struct Chunk {
    std::string input;
    size_t length = 0;
    std::string dictionary;
    std::string output;
    size_t outputLength = 0;
    uint32_t crc = 0;
    bool ok = false;
};

// Raw deflate of one chunk ending on a byte boundary (sync flush), so that chunks can be joined.
void deflateChunk(Chunk& chunk, int level) {
    chunk.ok = false;
    chunk.outputLength = 0;
    chunk.crc = libdeflate_crc32(0, chunk.input.data(), chunk.length);
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    if (!chunk.dictionary.empty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(chunk.dictionary.data()),
                             static_cast<uInt>(chunk.dictionary.size()));
    const size_t bound = deflateBound(&z, chunk.length) + 16;
    if (chunk.output.size() < bound) chunk.output.resize(bound);
    z.next_in = reinterpret_cast<Bytef*>(chunk.input.data());
    z.avail_in = static_cast<uInt>(chunk.length);
    z.next_out = reinterpret_cast<Bytef*>(chunk.output.data());
    z.avail_out = static_cast<uInt>(chunk.output.size());
    const int rc = deflate(&z, Z_SYNC_FLUSH);
    chunk.ok = rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;
    chunk.outputLength = chunk.output.size() - z.avail_out;
    deflateEnd(&z);
}

void compressBatch(std::vector<Chunk>& batch, size_t count, int level) {
    std::vector<std::thread> workers;
    for (size_t i = 1; i < count; ++i) workers.emplace_back(deflateChunk, std::ref(batch[i]), level);
    deflateChunk(batch[0], level);
    for (auto& w : workers) w.join();
}

size_t coreCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp<size_t>(n, 1, 8);
}

}  // namespace

void compressBuffer(const std::string& data, int level, std::string& out, Compressed& info) {
    info.size = data.size();
    info.crc = libdeflate_crc32(0, data.data(), data.size());
    size_t packed = 0;
    if (level > 0 && !data.empty()) {
        CompressorPtr compressor(libdeflate_alloc_compressor(level));
        if (compressor) {
            out.resize(data.size());
            // An output buffer no larger than the input: 0 means deflate would not make it smaller.
            packed = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
        }
    }
    if (packed > 0) {
        out.resize(packed);
        info.method = 8;
    } else {
        out = data;
        info.method = 0;
    }
    info.compressedSize = out.size();
}

bool compressStream(std::string first, const ReadFn& read, uint64_t limit, int level, const WriteFn& write,
                    Compressed& info) {
    info = Compressed{};
    info.method = 8;
    if (level < 1) level = 1;
    std::vector<Chunk> batch(coreCount());
    size_t firstUsed = 0;
    std::string dictionary;
    bool atEnd = false;
    while (!atEnd) {
        size_t filled = 0;
        for (; filled < batch.size() && !atEnd; ++filled) {
            Chunk& chunk = batch[filled];
            chunk.input.resize(kChunkSize);
            chunk.length = std::min(first.size() - firstUsed, kChunkSize);
            std::memcpy(chunk.input.data(), first.data() + firstUsed, chunk.length);
            firstUsed += chunk.length;
            while (chunk.length < kChunkSize) {
                const uint64_t room = std::min<uint64_t>(kChunkSize - chunk.length, limit - info.size - chunk.length);
                size_t done = 0;
                if (room > 0 && !read(chunk.input.data() + chunk.length, static_cast<size_t>(room), done)) return false;
                if (done == 0) {
                    atEnd = true;
                    break;
                }
                chunk.length += done;
            }
            if (chunk.length == 0) break;
            chunk.dictionary = dictionary;
            const size_t keep = std::min(kWindow, chunk.length);
            dictionary.assign(chunk.input.data() + chunk.length - keep, keep);
            info.size += chunk.length;
        }
        if (filled == 0) break;
        compressBatch(batch, filled, level);
        for (size_t i = 0; i < filled; ++i) {
            const Chunk& chunk = batch[i];
            if (!chunk.ok || !write(chunk.output.data(), chunk.outputLength)) return false;
            info.crc = static_cast<uint32_t>(crc32_combine(info.crc, chunk.crc, static_cast<z_off_t>(chunk.length)));
            info.compressedSize += chunk.outputLength;
        }
    }
    // A final empty block with fixed codes closes the stream after the last sync flush.
    static const char kFinalBlock[] = {0x03, 0x00};
    if (!write(kFinalBlock, sizeof kFinalBlock)) return false;
    info.compressedSize += sizeof kFinalBlock;
    return true;
}

}  // namespace qzip
