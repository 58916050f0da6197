/*
 * SHA-1 hashing: Sha1Context gathers the caller's bytes into 64-byte blocks and passes each full
 * block to a compression function that updates five chaining words. The function is picked once
 * per process: the x86 SHA-instruction version when the processor has it, otherwise
 * sha1CompressPortable. finalise pads the last block, writes the big-endian digest and resets the
 * context for reuse.
 */
#include "engine/files/sha1.h"

#include <cstring>

namespace zep {
namespace {

// bits must be from 1 to 31, because a shift by 32 is undefined for uint32_t; the callers pass 1,
// 5 and 30.
uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

Sha1Compress fastestCompress() {
    const Sha1Compress withShaInstructions = sha1CompressWithShaInstructions();
    // A null result from the instruction probe means the processor or the build lacks the SHA
    // extensions.
    return withShaInstructions ? withShaInstructions : sha1CompressPortable;
}

}  // namespace

void sha1CompressPortable(uint32_t state[5], const uint8_t* blocks, size_t count) {
    // Each pass consumes one 64-byte block, and a count of 0 leaves state unchanged.
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[80];
        // The message words are read big-endian: bytes 0..3 of a block form w[0] with byte 0 as
        // the high byte.
        for (int t = 0; t < 16; ++t)
            w[t] = static_cast<uint32_t>(blocks[4 * t]) << 24 | static_cast<uint32_t>(blocks[4 * t + 1]) << 16 |
                   static_cast<uint32_t>(blocks[4 * t + 2]) << 8 | blocks[4 * t + 3];
        for (int t = 16; t < 80; ++t) w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t next = rotateLeft(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = rotateLeft(b, 30);
            b = a;
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

Sha1Context::Sha1Context() {
    // The function-local static runs the processor probe on the first construction only, and C++
    // initialises it once even across threads.
    static const Sha1Compress fastest = fastestCompress();
    compress_ = fastest;
    initialise();
}

void Sha1Context::initialise() {
    bitCount_ = 0;
    blockFill_ = 0;
    std::memset(block_, 0, sizeof block_);
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
}

void Sha1Context::update(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    // The bit count wraps modulo 2^64, which is the width the padding records.
    bitCount_ += static_cast<uint64_t>(count) * 8;
    if (blockFill_ > 0) {
        // With 60 bytes pending and count 10, take is 4: the block is compressed, and the
        // remaining 6 bytes are kept below.
        const size_t take = count < 64 - blockFill_ ? count : 64 - blockFill_;
        std::memcpy(block_ + blockFill_, bytes, take);
        blockFill_ += static_cast<uint32_t>(take);
        bytes += take;
        count -= take;
        if (blockFill_ < 64) return;
        compress_(state_, block_, 1);
        blockFill_ = 0;
    }
    // Whole blocks straight from the caller's bytes; only a last partial block is kept.
    const size_t whole = count / 64;
    if (whole > 0) compress_(state_, bytes, whole);
    bytes += whole * 64;
    count -= whole * 64;
    std::memcpy(block_, bytes, count);
    blockFill_ = static_cast<uint32_t>(count);
}

void Sha1Context::finalise(uint8_t digest[20]) {
    // blockFill_ is at most 63 here, because update compresses a full block at once, so the 0x80
    // marker always fits.
    block_[blockFill_++] = 0x80;
    // The 8-byte length needs bytes 56..63. With 56 bytes pending the marker makes 57, which
    // forces an extra padding block; with 55 pending it makes 56, and the length still fits.
    if (blockFill_ > 56) {
        std::memset(block_ + blockFill_, 0, 64 - blockFill_);
        compress_(state_, block_, 1);
        blockFill_ = 0;
    }
    std::memset(block_ + blockFill_, 0, 56 - blockFill_);
    for (int i = 0; i < 8; ++i) block_[56 + i] = static_cast<uint8_t>(bitCount_ >> (56 - 8 * i));
    compress_(state_, block_, 1);
    for (int word = 0; word < 5; ++word)
        for (int i = 0; i < 4; ++i) digest[word * 4 + i] = static_cast<uint8_t>(state_[word] >> (24 - 8 * i));
    // Resetting lets the same context hash another message straight away.
    initialise();
}

}  // namespace zep
