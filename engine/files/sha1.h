#pragma once
// SHA-1 (FIPS 180-1), for the digests of collected and listed files.
#include <cstddef>
#include <cstdint>

namespace zep {

class Sha1Context {
public:
    Sha1Context() { initialise(); }

    void initialise();
    void update(const uint8_t* bytes, size_t count);
    // Writes the 20-byte digest and starts the context afresh.
    void finalise(uint8_t digest[20]);

private:
    void compress();

    uint32_t bitCountLow_ = 0;
    uint32_t bitCountHigh_ = 0;
    uint8_t block_[64] = {};
    uint32_t blockFill_ = 0;
    uint32_t state_[5] = {};
};

}  // namespace zep
