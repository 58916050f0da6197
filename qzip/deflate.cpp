#include "qzip/deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "qzip/block_scan.h"

namespace qzip {
namespace {

// Inputs are split for the cores only in parts at least this large: smaller parts cost more in
// thread start-up and in matches lost across the cut than they gain.
constexpr size_t kMinPart = size_t{32} << 10;

// Output buffers larger than this are given back after use.
constexpr size_t kKeptBufferLimit = size_t{16} << 20;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using CompressorPtr = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// A compressor and an output buffer. They outlive the entry: allocating and clearing them
// anew for every file costs more than compressing a small one. The buffer only grows, so
// it is not filled again either.
struct Workspace {
    int level = -1;
    CompressorPtr compressor;
    std::string buffer;

    libdeflate_compressor* compressorFor(int wanted) {
        if (level != wanted) {
            compressor.reset(libdeflate_alloc_compressor(wanted));
            level = compressor ? wanted : -1;
        }
        return compressor.get();
    }
};

std::mutex& poolLock() {
    static std::mutex m;
    return m;
}

std::vector<std::unique_ptr<Workspace>>& pool() {
    static std::vector<std::unique_ptr<Workspace>> spare;
    return spare;
}

// A workspace taken from the pool for one part and given back when the part is done.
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
    ~PooledWorkspace() {
        if (!ws_) return;
        if (ws_->buffer.size() > kKeptBufferLimit) std::string().swap(ws_->buffer);
        std::lock_guard<std::mutex> guard(poolLock());
        pool().push_back(std::move(ws_));
    }
    PooledWorkspace(PooledWorkspace&&) = default;
    PooledWorkspace& operator=(PooledWorkspace&&) = default;
    Workspace* operator->() const { return ws_.get(); }

private:
    std::unique_ptr<Workspace> ws_;
};

// One part of an entry's data and its compressed form, in the workspace's buffer.
struct Part {
    const char* input = nullptr;
    size_t length = 0;
    bool last = false;
    PooledWorkspace workspace;
    size_t packed = 0;
    uint32_t crc = 0;
    bool ok = false;

    const char* output() const { return workspace->buffer.data(); }
};

// Compresses one part as a complete stream with libdeflate. A part that is not the last is
// made joinable: its last block loses its final-block bit and an empty stored block follows,
// which ends the part on a byte boundary where the next part's stream begins.
void compressPart(Part& part, int level) {
    part.ok = false;
    part.crc = libdeflate_crc32(0, part.input, part.length);
    libdeflate_compressor* compressor = part.workspace->compressorFor(level);
    if (!compressor) return;
    std::string& out = part.workspace->buffer;
    // Room for the joining bytes, and for the scanner's reading ahead, after the stream.
    const size_t room = libdeflate_deflate_compress_bound(compressor, part.length) + kScanSlack;
    if (out.size() < room) out.resize(room);
    part.packed = libdeflate_deflate_compress(compressor, part.input, part.length, out.data(), room - kScanSlack);
    if (part.packed == 0) return;
    if (part.last) {
        part.ok = true;
        return;
    }
    LastBlock last;
    if (!findLastBlock(reinterpret_cast<const uint8_t*>(out.data()), part.packed, last)) return;
    const uint64_t header = last.header, end = last.end;
    out[header / 8] = static_cast<char>(out[header / 8] & ~(1 << (header % 8)));
    // Three zero bits (not final, stored), padding to the byte, then LEN 0 and NLEN 0xFFFF.
    const size_t stored = static_cast<size_t>((end + 3 + 7) / 8);
    for (size_t i = part.packed; i < stored; ++i) out[i] = '\0';
    if (end % 8) out[end / 8] = static_cast<char>(out[end / 8] & ((1 << (end % 8)) - 1));
    std::memcpy(out.data() + stored, "\x00\x00\xFF\xFF", 4);
    part.packed = stored + 4;
    part.ok = true;
}

// Asked once: the count comes from the process's affinity, a system call each time.
size_t coreCount() {
    static const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    return cores;
}

// Threads that compress parts beside the calling thread. Starting threads for every entry
// costs more than compressing a small file, so they are started once and wait for work for
// the rest of the process; the library pins itself so that it is never unloaded under them.
class PartWorkers {
public:
    static PartWorkers& instance() {
        static PartWorkers* workers = new PartWorkers(coreCount() - 1);  // never destroyed: see above
        return *workers;
    }

    // Runs job(0) .. job(count - 1), the caller taking its share; returns when all are done.
    void run(size_t count, const std::function<void(size_t)>& job) {
        std::unique_lock<std::mutex> lock(m_);
        job_ = &job;
        next_ = 0;
        count_ = count;
        unfinished_ = count;
        work_.notify_all();
        while (next_ < count_) {
            const size_t i = next_++;
            lock.unlock();
            job(i);
            lock.lock();
            --unfinished_;
        }
        finished_.wait(lock, [this] { return unfinished_ == 0; });
        job_ = nullptr;
        count_ = 0;
    }

private:
    explicit PartWorkers(size_t threads) {
        if (threads > 0) zep::libs().pinLibraryOf(reinterpret_cast<const void*>(&coreCount));
        for (size_t t = 0; t < threads; ++t) std::thread([this] { serve(); }).detach();
    }

    void serve() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            work_.wait(lock, [this] { return next_ < count_; });
            const size_t i = next_++;
            const std::function<void(size_t)>& job = *job_;
            lock.unlock();
            job(i);
            lock.lock();
            if (--unfinished_ == 0) finished_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable work_, finished_;
    const std::function<void(size_t)>* job_ = nullptr;
    size_t next_ = 0, count_ = 0, unfinished_ = 0;
};

void compressParts(std::vector<Part>& parts, int level) {
    if (parts.size() == 1) {
        compressPart(parts[0], level);
        return;
    }
    PartWorkers::instance().run(parts.size(), [&](size_t i) { compressPart(parts[i], level); });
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

void compressBuffer(const char* data, size_t size, int level, std::string& out, Compressed& info) {
    info.size = size;
    info.method = 0;
    out.clear();
    if (level > 0 && size > 0) {
        std::vector<Part> parts = split(data, size, coreCount(), true);
        compressParts(parts, level);
        bool ok = true;
        for (const auto& p : parts) ok = ok && p.ok;
        if (ok) {
            info.crc = parts[0].crc;
            for (size_t i = 1; i < parts.size(); ++i)
                info.crc = static_cast<uint32_t>(crc32_combine(info.crc, parts[i].crc, static_cast<z_off_t>(parts[i].length)));
            size_t total = 0;
            for (const auto& p : parts) total += p.packed;
            if (total < size) {
                out.reserve(total);
                for (const auto& p : parts) out.append(p.output(), p.packed);
                info.method = 8;
            }
        }
    }
    if (info.method == 0) {
        info.crc = libdeflate_crc32(0, data, size);
        out.assign(data, size);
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
            if (!part.ok || !write(part.output(), part.packed)) return false;
            info.crc = static_cast<uint32_t>(crc32_combine(info.crc, part.crc, static_cast<z_off_t>(part.length)));
            info.compressedSize += part.packed;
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
