#pragma once
// Deflate compression of one entry's data: whole small inputs in one pass, large inputs as a
// stream of chunks compressed on every core and joined into one deflate stream.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qzip {

struct Compressed {
    uint16_t method = 0;  // stored or deflated
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
};

// Compresses data at level 0-9 (0 stores). Falls back to storing when deflate does not make
// the data smaller. out receives the entry's data.
void compressBuffer(const char* data, size_t size, int level, std::string& out, Compressed& info);

// Reads until read gives 0 bytes or limit bytes were read, and writes one deflate stream.
// first holds data already read. False when read or write fails.
using ReadFn = std::function<bool(char* buffer, size_t size, size_t& done)>;
using WriteFn = std::function<bool(const char* data, size_t size)>;
bool compressStream(std::string first, const ReadFn& read, uint64_t limit, int level, const WriteFn& write,
                    Compressed& info);

// compressStream reads this much per core before it compresses.
constexpr size_t kChunkSize = size_t{8} << 20;

}  // namespace qzip
