#pragma once
// Deflate compression of one entry's data: small inputs in one pass on the calling thread,
// larger ones as parts compressed on every core while the next parts are read, joined into
// one deflate stream.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qzip {

struct Compressed {
    uint16_t method = 0;  // stored or deflated
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
};

// Inputs from this size on are split into parts for the cores; below it a cut would cost
// more in thread hand-over and in matches lost across it than it gains.
constexpr size_t kSplitFrom = size_t{32} << 10;
// The largest part: with two parts per core in flight, this bounds the memory of an entry.
constexpr size_t kMaxPart = size_t{2} << 20;

// Compresses data at level 0-9 (0 stores) on the calling thread. Falls back to storing when
// deflate does not make the data smaller. out receives the entry's data.
void compressBuffer(const char* data, size_t size, int level, std::string& out, Compressed& info);

// Reads until read gives 0 bytes or limit bytes were read, and writes one deflate stream.
// first holds data already read; sizeHint is the size expected (it plans the parts and saves
// a read at the end). False when read or write fails.
using ReadFn = std::function<bool(char* buffer, size_t size, size_t& done)>;
using WriteFn = std::function<bool(const char* data, size_t size)>;
bool compressStream(std::string_view first, const ReadFn& read, uint64_t sizeHint, uint64_t limit, int level,
                    const WriteFn& write, Compressed& info);

// The most compressStream can write for at most size bytes of input (sizeHint and limit both
// size) at that level.
uint64_t streamBound(uint64_t size, int level);

}  // namespace qzip
