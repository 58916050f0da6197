#include "engine/files/sha1.h"

#include <cstring>

namespace zep {
namespace {

uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

void Sha1Context::initialise() {
    bitCountLow_ = bitCountHigh_ = 0;
    blockFill_ = 0;
    std::memset(block_, 0, sizeof block_);
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
}

void Sha1Context::update(const uint8_t* bytes, size_t count) {
    const uint64_t bits = (static_cast<uint64_t>(bitCountHigh_) << 32 | bitCountLow_) + static_cast<uint64_t>(count) * 8;
    bitCountLow_ = static_cast<uint32_t>(bits);
    bitCountHigh_ = static_cast<uint32_t>(bits >> 32);
    while (count > 0) {
        const size_t take = count < 64 - blockFill_ ? count : 64 - blockFill_;
        std::memcpy(block_ + blockFill_, bytes, take);
        blockFill_ += static_cast<uint32_t>(take);
        bytes += take;
        count -= take;
        if (blockFill_ == 64) {
            compress();
            blockFill_ = 0;
        }
    }
}

void Sha1Context::finalise(uint8_t digest[20]) {
    block_[blockFill_++] = 0x80;
    if (blockFill_ > 56) {
        std::memset(block_ + blockFill_, 0, 64 - blockFill_);
        compress();
        blockFill_ = 0;
    }
    std::memset(block_ + blockFill_, 0, 56 - blockFill_);
    for (int i = 0; i < 4; ++i) {
        block_[56 + i] = static_cast<uint8_t>(bitCountHigh_ >> (24 - 8 * i));
        block_[60 + i] = static_cast<uint8_t>(bitCountLow_ >> (24 - 8 * i));
    }
    compress();
    for (int word = 0; word < 5; ++word)
        for (int i = 0; i < 4; ++i) digest[word * 4 + i] = static_cast<uint8_t>(state_[word] >> (24 - 8 * i));
    initialise();
}

void Sha1Context::compress() {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = static_cast<uint32_t>(block_[4 * t]) << 24 | static_cast<uint32_t>(block_[4 * t + 1]) << 16 |
               static_cast<uint32_t>(block_[4 * t + 2]) << 8 | block_[4 * t + 3];
    for (int t = 16; t < 80; ++t) w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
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
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

}  // namespace zep
