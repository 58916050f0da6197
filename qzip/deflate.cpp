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

// Inputs are split for the cores only in parts at least this large: smaller parts cost more in
// thread start-up and in matches lost across the cut than they gain.
constexpr size_t kMinPart = size_t{128} << 10;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using CompressorPtr = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// One part of an entry's data and its compressed form.
struct Part {
    const char* input = nullptr;
    size_t length = 0;
    bool last = false;
    std::string output;
    uint32_t crc = 0;
    bool ok = false;
};

// The bit at which the last block of a complete raw deflate stream begins, and the bit after
// its end, found by inflating the stream one block at a time.
bool findLastBlock(const std::string& stream, uint64_t& lastHeader, uint64_t& end) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::vector<unsigned char> scratch(size_t{1} << 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    lastHeader = 0;
    bool ok = false;
    for (;;) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        const int rc = inflate(&z, Z_BLOCK);
        if (rc != Z_OK) break;
        // data_type: the bits taken from the input but not used yet, +64 when the block just
        // decoded was the last, +128 when a block has just ended.
        const uint64_t position = uint64_t{z.total_in} * 8 - (z.data_type & 63);
        if (!(z.data_type & 128)) continue;
        if (z.data_type & 64) {
            end = position;
            ok = true;
            break;
        }
        lastHeader = position;
    }
    inflateEnd(&z);
    return ok;
}

// Compresses one part as a complete stream with libdeflate. A part that is not the last is
// made joinable: its last block loses its final-block bit and an empty stored block follows,
// which ends the part on a byte boundary where the next part's stream begins.
void compressPart(Part& part, int level) {
    part.ok = false;
    part.crc = libdeflate_crc32(0, part.input, part.length);
    CompressorPtr compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return;
    part.output.resize(libdeflate_deflate_compress_bound(compressor.get(), part.length) + 8);
    const size_t packed =
        libdeflate_deflate_compress(compressor.get(), part.input, part.length, part.output.data(), part.output.size());
    if (packed == 0) return;
    part.output.resize(packed);
    if (part.last) {
        part.ok = true;
        return;
    }
    uint64_t header = 0, end = 0;
    if (!findLastBlock(part.output, header, end)) return;
    part.output[header / 8] = static_cast<char>(part.output[header / 8] & ~(1 << (header % 8)));
    // Three zero bits (not final, stored), padding to the byte, then LEN 0 and NLEN 0xFFFF.
    part.output.resize((end + 3 + 7) / 8, '\0');
    if (end % 8) part.output[end / 8] = static_cast<char>(part.output[end / 8] & ((1 << (end % 8)) - 1));
    part.output.append("\x00\x00\xFF\xFF", 4);
    part.ok = true;
}

void compressParts(std::vector<Part>& parts, int level) {
    std::vector<std::thread> workers;
    for (size_t i = 1; i < parts.size(); ++i) workers.emplace_back(compressPart, std::ref(parts[i]), level);
    compressPart(parts[0], level);
    for (auto& w : workers) w.join();
}

size_t coreCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp<size_t>(n, 1, 8);
}

// Splits data into at most `count` parts of at least kMinPart bytes.
std::vector<Part> split(const char* data, size_t size, size_t count, bool lastIsFinal) {
    count = std::max<size_t>(1, std::min(count, size / kMinPart));
    std::vector<Part> parts(count);
    const size_t each = size / count;
    for (size_t i = 0; i < count; ++i) {
        parts[i].input = data + i * each;
        parts[i].length = i + 1 == count ? size - i * each : each;
        parts[i].last = lastIsFinal && i + 1 == count;
    }
    return parts;
}

}  // namespace

void compressBuffer(const std::string& data, int level, std::string& out, Compressed& info) {
    info.size = data.size();
    info.method = 0;
    out.clear();
    if (level > 0 && !data.empty()) {
        std::vector<Part> parts = split(data.data(), data.size(), coreCount(), true);
        compressParts(parts, level);
        bool ok = true;
        for (const auto& p : parts) ok = ok && p.ok;
        if (ok) {
            info.crc = parts[0].crc;
            for (size_t i = 1; i < parts.size(); ++i)
                info.crc = static_cast<uint32_t>(crc32_combine(info.crc, parts[i].crc, static_cast<z_off_t>(parts[i].length)));
            size_t total = 0;
            for (const auto& p : parts) total += p.output.size();
            if (total < data.size()) {
                out.reserve(total);
                for (const auto& p : parts) out += p.output;
                info.method = 8;
            }
        }
    }
    if (info.method == 0) {
        info.crc = libdeflate_crc32(0, data.data(), data.size());
        out = data;
    }
    info.compressedSize = out.size();
}

bool compressStream(std::string first, const ReadFn& read, uint64_t limit, int level, const WriteFn& write,
                    Compressed& info) {
    info = Compressed{};
    info.method = 8;
    if (level < 1) level = 1;
    const size_t cores = coreCount();
    std::string buffer(kChunkSize * cores, '\0');
    size_t firstUsed = 0;
    bool atEnd = false;
    while (!atEnd) {
        // Fill the buffer: what was read before, then the file.
        size_t filled = std::min(first.size() - firstUsed, buffer.size());
        std::memcpy(buffer.data(), first.data() + firstUsed, filled);
        firstUsed += filled;
        while (filled < buffer.size()) {
            const uint64_t room = std::min<uint64_t>(buffer.size() - filled, limit - info.size - filled);
            size_t done = 0;
            if (room > 0 && !read(buffer.data() + filled, static_cast<size_t>(room), done)) return false;
            if (done == 0) {
                atEnd = true;
                break;
            }
            filled += done;
        }
        if (filled == 0) break;
        std::vector<Part> parts = split(buffer.data(), filled, cores, false);
        compressParts(parts, level);
        for (const auto& part : parts) {
            if (!part.ok || !write(part.output.data(), part.output.size())) return false;
            info.crc = static_cast<uint32_t>(crc32_combine(info.crc, part.crc, static_cast<z_off_t>(part.length)));
            info.compressedSize += part.output.size();
        }
        info.size += filled;
    }
    // A final empty block with fixed codes closes the stream after the last joinable part.
    static const char kFinalBlock[] = {0x03, 0x00};
    if (!write(kFinalBlock, sizeof kFinalBlock)) return false;
    info.compressedSize += sizeof kFinalBlock;
    return true;
}

}  // namespace qzip
