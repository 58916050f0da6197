#include "qzip/deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "qzip/block_scan.h"
#include "qzip/part_workers.h"

namespace qzip {
namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using CompressorPtr = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// The level libdeflate is asked for at each level of the library's scale. That scale is zlib's
// (what zip -6 gives at 6), and libdeflate packs tighter than zlib at the same level: at 6 its
// level 4 (greedy matching) gives 2.3 % more than zip -6 over a mix of logs and programs (its
// level 5, 1.6 % more, takes a tenth longer; its level 3, 3.2 % more, saves little besides).
int libdeflateLevel(int level) {
    static constexpr std::array<int, 10> kLevels = {0, 1, 2, 3, 4, 5, 4, 7, 8, 9};
    return kLevels[static_cast<size_t>(std::clamp(level, 0, 9))];
}

// A compressor with its input and output buffers. They outlive the entry: allocating and
// clearing them anew for every file costs more than compressing a small one. The buffers
// only grow (their sizes are not the lengths in use), so they are not filled again either.
struct Workspace {
    int level = -1;
    CompressorPtr compressor;
    CompressorPtr sampler;  // the fastest level, for the look at a large part
    std::string input;
    std::string output;

    libdeflate_compressor* compressorFor(int wanted) {
        if (level != wanted) {
            compressor.reset(libdeflate_alloc_compressor(libdeflateLevel(wanted)));
            level = compressor ? wanted : -1;
        }
        return compressor.get();
    }
    libdeflate_compressor* samplingCompressor() {
        if (!sampler) sampler.reset(libdeflate_alloc_compressor(1));
        return sampler.get();
    }
};

// Parts from kSampleFrom bytes on are looked at before they are compressed: data that deflate
// cannot shrink (files already compressed or encrypted) costs as long to search for matches
// as text, for nothing. Their first kSampleLength bytes stand for the part.
constexpr size_t kSampleFrom = size_t{128} << 10;
constexpr size_t kSampleLength = size_t{64} << 10;
// A sample counts as incompressible when its bytes are spread so evenly that coding them one
// by one could save at most about 1 % (entropy above this many bits a byte), and when a fast
// deflate of it, matches included, saves less than 1 %.
constexpr double kIncompressibleEntropy = 7.9;
constexpr size_t kIncompressibleShare = 99;  // per cent of the sample's length

bool looksIncompressible(const char* data, Workspace& ws) {
    std::array<uint32_t, 256> counts{};
    for (size_t i = 0; i < kSampleLength; ++i) ++counts[static_cast<uint8_t>(data[i])];
    double sum = 0;
    for (const uint32_t c : counts)
        if (c) sum += c * std::log2(static_cast<double>(c));
    const double entropy = std::log2(static_cast<double>(kSampleLength)) - sum / kSampleLength;
    if (entropy < kIncompressibleEntropy) return false;
    libdeflate_compressor* sampler = ws.samplingCompressor();
    if (!sampler) return false;
    // The output buffer is free until the part is compressed; a deflate that does not fit the
    // room given has not saved enough.
    const size_t room = kSampleLength * kIncompressibleShare / 100;
    if (ws.output.size() < room) ws.output.resize(room);
    return libdeflate_deflate_compress(sampler, data, kSampleLength, ws.output.data(), room) == 0;
}

// Stored blocks carry at most this many bytes each.
constexpr size_t kStoredBlock = 65535;

size_t storedBound(size_t length) { return length + 5 * (length / kStoredBlock + 1); }

// Writes the data as stored blocks, the last one final when the part ends the stream. A
// stored block ends on a byte boundary, so a part of them joins the next part as it is.
size_t storeBlocks(const char* data, size_t length, bool last, char* out) {
    char* at = out;
    size_t done = 0;
    do {
        const size_t n = std::min(length - done, kStoredBlock);
        const bool final = last && done + n == length;
        const auto len = static_cast<uint16_t>(n);
        const auto nlen = static_cast<uint16_t>(~len);
        const char header[5] = {static_cast<char>(final ? 1 : 0), static_cast<char>(len & 0xFF),
                                static_cast<char>(len >> 8), static_cast<char>(nlen & 0xFF),
                                static_cast<char>(nlen >> 8)};
        std::memcpy(at, header, sizeof header);
        std::memcpy(at + sizeof header, data + done, n);
        at += sizeof header + n;
        done += n;
    } while (done < length);
    return static_cast<size_t>(at - out);
}

std::mutex& poolLock() {
    static std::mutex m;
    return m;
}

std::vector<std::unique_ptr<Workspace>>& pool() {
    static std::vector<std::unique_ptr<Workspace>> spare;
    return spare;
}

// A workspace taken from the pool and given back when the part is done.
class PooledWorkspace {
public:
    PooledWorkspace() {
        std::lock_guard<std::mutex> guard(poolLock());
        if (pool().empty()) {
            ws_ = std::make_unique<Workspace>();
        } else {
            ws_ = std::move(pool().back());
            pool().pop_back();
        }
    }
    // Parts are at most kMaxPart long, so what is kept stays small.
    ~PooledWorkspace() {
        std::lock_guard<std::mutex> guard(poolLock());
        pool().push_back(std::move(ws_));
    }
    PooledWorkspace(const PooledWorkspace&) = delete;
    PooledWorkspace& operator=(const PooledWorkspace&) = delete;
    Workspace* operator->() const { return ws_.get(); }
    Workspace* get() const { return ws_.get(); }

private:
    std::unique_ptr<Workspace> ws_;
};

// One part of an entry's data and its compressed form, in the workspace's output buffer.
struct Part {
    const char* input = nullptr;
    size_t length = 0;
    bool last = false;  // ends the stream; any other part is made joinable
    PooledWorkspace workspace;
    size_t packed = 0;
    uint32_t crc = 0;
    bool ok = false;
    bool done = false;  // set by the worker that compressed it

    const char* output() const { return workspace->output.data(); }
};

// Compresses one part as a complete stream with libdeflate. A part that is not the last is
// made joinable: its last block loses its final-block bit and an empty stored block follows,
// which ends the part on a byte boundary where the next part's stream begins.
void compressPart(Part& part, int level) {
    part.ok = false;
    part.crc = libdeflate_crc32(0, part.input, part.length);
    std::string& out = part.workspace->output;
    if (part.length >= kSampleFrom && looksIncompressible(part.input, *part.workspace.get())) {
        if (out.size() < storedBound(part.length)) out.resize(storedBound(part.length));
        part.packed = storeBlocks(part.input, part.length, part.last, out.data());
        part.ok = true;
        return;
    }
    libdeflate_compressor* compressor = part.workspace->compressorFor(level);
    if (!compressor) return;
    // Room for the joining bytes, and for the scanner's reading ahead, after the stream.
    const size_t room = libdeflate_deflate_compress_bound(compressor, part.length) + kScanSlack;
    if (out.size() < room) out.resize(room);
    part.packed = libdeflate_deflate_compress(compressor, part.input, part.length, out.data(), room - kScanSlack);
    if (part.packed == 0) return;
    if (part.last) {
        part.ok = true;
        return;
    }
    LastBlock block;
    if (!findLastBlock(reinterpret_cast<const uint8_t*>(out.data()), part.packed, block)) return;
    out[block.header / 8] = static_cast<char>(out[block.header / 8] & ~(1 << (block.header % 8)));
    // Three zero bits (not final, stored), padding to the byte, then LEN 0 and NLEN 0xFFFF.
    const size_t stored = static_cast<size_t>((block.end + 3 + 7) / 8);
    for (size_t i = part.packed; i < stored; ++i) out[i] = '\0';
    if (block.end % 8) out[block.end / 8] = static_cast<char>(out[block.end / 8] & ((1 << (block.end % 8)) - 1));
    std::memcpy(out.data() + stored, "\x00\x00\xFF\xFF", 4);
    part.packed = stored + 4;
    part.ok = true;
}

// The part length for an entry of about size bytes: equal parts, as many as fit kMaxPart and a
// multiple of the core count, so that the cores finish the entry together.
size_t partLength(uint64_t size, size_t cores) {
    uint64_t parts = std::max<uint64_t>(1, (size + kMaxPart - 1) / kMaxPart);
    parts = (parts + cores - 1) / cores * cores;
    const uint64_t length = (size + parts - 1) / parts;
    return static_cast<size_t>(std::clamp<uint64_t>(length, kSplitFrom / 2, kMaxPart));
}

// Reads an entry's data into parts: first the bytes already read, then the source.
class PartReader {
public:
    PartReader(std::string_view first, const ReadFn& read, uint64_t sizeHint, uint64_t limit)
        : pending_(first), read_(read), sizeHint_(sizeHint), limit_(limit) {}

    bool atEnd() const { return atEnd_; }

    // Fills part with up to length bytes and marks it last when nothing follows. False when a
    // read fails.
    bool fill(Part& part, size_t length) {
        std::string& buffer = part.workspace->input;
        if (buffer.size() < length) buffer.resize(length);
        size_t filled = std::min(pending_.size(), length);
        if (filled > 0) std::memcpy(buffer.data(), pending_.data(), filled);
        pending_.remove_prefix(filled);
        while (filled < length && !atEnd_) {
            const size_t room = static_cast<size_t>(std::min<uint64_t>(length - filled, limit_ - total_ - filled));
            size_t done = 0;
            if (room > 0 && !read_(buffer.data() + filled, room, done)) return false;
            atEnd_ = done == 0;
            filled += done;
        }
        total_ += filled;
        // Where the source was expected to end, one more read tells whether it has grown; what
        // it brings begins the next part.
        if (!atEnd_ && pending_.empty() && total_ >= sizeHint_ && total_ < limit_) {
            probe_.resize(static_cast<size_t>(std::min<uint64_t>(kSplitFrom, limit_ - total_)));
            size_t done = 0;
            if (!read_(probe_.data(), probe_.size(), done)) return false;
            atEnd_ = done == 0;
            pending_ = std::string_view(probe_.data(), done);
        }
        atEnd_ = atEnd_ || total_ >= limit_;
        part.input = buffer.data();
        part.length = filled;
        part.last = atEnd_ && pending_.empty();
        return true;
    }

private:
    std::string_view pending_;
    const ReadFn& read_;
    uint64_t sizeHint_, limit_;
    uint64_t total_ = 0;
    bool atEnd_ = false;
    std::string probe_;
};

}  // namespace

void compressBuffer(const char* data, size_t size, int level, std::string& out, Compressed& info) {
    info.size = size;
    info.method = 0;
    out.clear();
    if (level > 0 && size > 0) {
        Part part;
        part.input = data;
        part.length = size;
        part.last = true;
        compressPart(part, level);
        if (part.ok && part.packed < size) {
            info.crc = part.crc;
            out.assign(part.output(), part.packed);
            info.method = 8;
        }
    }
    if (info.method == 0) {
        info.crc = libdeflate_crc32(0, data, size);
        out.assign(data, size);
    }
    info.compressedSize = out.size();
}

uint64_t streamBound(uint64_t size, int level) {
    const size_t length = partLength(size, coreCount());
    // One part more than the size fills, for the read that finds the end.
    const uint64_t parts = size / length + 2;
    PooledWorkspace workspace;
    libdeflate_compressor* compressor = workspace->compressorFor(std::max(level, 1));
    // Without a compressor now, a bound that no deflate output of the part reaches.
    const uint64_t partBound = std::max<uint64_t>(
        storedBound(length), compressor ? libdeflate_deflate_compress_bound(compressor, length) : length * 2 + 64);
    // Each part may grow by the empty stored block that joins it to the next; the final block.
    return parts * (partBound + 5) + 2;
}

bool compressStream(std::string_view first, const ReadFn& read, uint64_t sizeHint, uint64_t limit, int level,
                    const WriteFn& write, Compressed& info) {
    info = Compressed{};
    info.method = 8;
    if (level < 1) level = 1;
    const size_t cores = coreCount();
    const size_t length = partLength(std::max<uint64_t>(sizeHint, first.size()), cores);
    // Two parts per core: one being compressed, one read and waiting.
    const size_t window = 2 * cores;
    PartReader reader(first, read, sizeHint, limit);
    std::deque<std::unique_ptr<Part>> parts;  // in the stream's order
    JobGroup jobs;                            // declared after the parts: waited for before they go
    bool finalWritten = false;
    for (;;) {
        while (!reader.atEnd() && parts.size() < window) {
            auto part = std::make_unique<Part>();
            if (!reader.fill(*part, length)) return false;
            if (part->length == 0) break;
            Part* p = part.get();
            parts.push_back(std::move(part));
            if (p->last) {
                // Nothing is left to read: the calling thread compresses the last part itself
                // rather than wake another thread for it and wait.
                compressPart(*p, level);
                p->done = true;
            } else {
                jobs.submit([p, level] { compressPart(*p, level); }, p->done);
            }
        }
        if (parts.empty()) break;
        Part& head = *parts.front();
        // Once everything is read the calling thread has nothing else to do than compress too.
        jobs.wait(head.done, reader.atEnd());
        if (!head.ok || !write(head.output(), head.packed)) return false;
        info.crc = static_cast<uint32_t>(crc32_combine(info.crc, head.crc, static_cast<z_off_t>(head.length)));
        info.compressedSize += head.packed;
        info.size += head.length;
        finalWritten = head.last;
        parts.pop_front();
    }
    if (!finalWritten) {
        // A final empty block with fixed codes closes the stream after the last joinable part.
        static const char kFinalBlock[] = {0x03, 0x00};
        if (!write(kFinalBlock, sizeof kFinalBlock)) return false;
        info.compressedSize += sizeof kFinalBlock;
    }
    return true;
}

}  // namespace qzip
