#include "qzip/deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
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

// One chunk of a stream: its input, the 32 KiB before it as dictionary, and its output.
struct Chunk {
    std::string input;
    std::string dictionary;
    std::string output;
    uint32_t crc = 0;
    bool ok = false;
};

// Raw deflate of one chunk ending on a byte boundary (sync flush), so that chunks can be joined.
void deflateChunk(Chunk& chunk, int level) {
    chunk.crc = libdeflate_crc32(0, chunk.input.data(), chunk.input.size());
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    if (!chunk.dictionary.empty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(chunk.dictionary.data()),
                             static_cast<uInt>(chunk.dictionary.size()));
    chunk.output.resize(deflateBound(&z, chunk.input.size()) + 16);
    z.next_in = reinterpret_cast<Bytef*>(chunk.input.data());
    z.avail_in = static_cast<uInt>(chunk.input.size());
    z.next_out = reinterpret_cast<Bytef*>(chunk.output.data());
    z.avail_out = static_cast<uInt>(chunk.output.size());
    const int rc = deflate(&z, Z_SYNC_FLUSH);
    chunk.ok = rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;
    chunk.output.resize(chunk.output.size() - z.avail_out);
    deflateEnd(&z);
}

void compressBatch(std::vector<Chunk>& batch, int level) {
    std::vector<std::thread> workers;
    for (size_t i = 1; i < batch.size(); ++i) workers.emplace_back(deflateChunk, std::ref(batch[i]), level);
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
    const size_t cores = coreCount();
    std::string pending = std::move(first);
    std::string dictionary;
    bool atEnd = false;
    while (!atEnd) {
        std::vector<Chunk> batch;
        while (batch.size() < cores && !atEnd) {
            Chunk chunk;
            chunk.input = std::move(pending);
            pending.clear();
            while (chunk.input.size() < kChunkSize) {
                const uint64_t room = std::min<uint64_t>(kChunkSize - chunk.input.size(), limit - info.size - chunk.input.size());
                if (room == 0) {
                    atEnd = true;
                    break;
                }
                const size_t at = chunk.input.size();
                chunk.input.resize(at + room);
                size_t done = 0;
                if (!read(chunk.input.data() + at, static_cast<size_t>(room), done)) return false;
                chunk.input.resize(at + done);
                if (done == 0) {
                    atEnd = true;
                    break;
                }
            }
            if (chunk.input.size() > kChunkSize) {
                pending = chunk.input.substr(kChunkSize);
                chunk.input.resize(kChunkSize);
            }
            if (chunk.input.empty()) break;
            chunk.dictionary = dictionary;
            const size_t keep = std::min(kWindow, chunk.input.size());
            dictionary = chunk.input.substr(chunk.input.size() - keep);
            info.size += chunk.input.size();
            batch.push_back(std::move(chunk));
            if (!pending.empty()) atEnd = false;
        }
        if (batch.empty()) break;
        compressBatch(batch, level);
        for (const auto& chunk : batch) {
            if (!chunk.ok || !write(chunk.output.data(), chunk.output.size())) return false;
            info.crc = static_cast<uint32_t>(crc32_combine(info.crc, chunk.crc, static_cast<z_off_t>(chunk.input.size())));
            info.compressedSize += chunk.output.size();
        }
    }
    // A final empty block with fixed codes closes the stream after the last sync flush.
    static const char kFinalBlock[] = {0x03, 0x00};
    if (!write(kFinalBlock, sizeof kFinalBlock)) return false;
    info.compressedSize += sizeof kFinalBlock;
    return true;
}

}  // namespace qzip
