#pragma once
// Finds the blocks of a raw deflate stream without inflating it: the symbols are decoded and
// skipped, nothing is written. A part compressed on its own ends with a final block; to join
// it to the next part, the final-block bit of that block has to be found and cleared.
#include <cstddef>
#include <cstdint>

namespace qzip {

// Bytes that must follow the stream in its buffer (any value): the scanner reads ahead this
// far rather than checking the end before every read.
constexpr size_t kScanSlack = 16;

struct LastBlock {
    uint64_t header = 0;  // the bit at which the final block begins (its final-block bit)
    uint64_t end = 0;     // the bit after the final block's end-of-block code
};

// False when the stream is not a complete, valid deflate stream within size bytes.
bool findLastBlock(const uint8_t* stream, size_t size, LastBlock& last);

}  // namespace qzip
