#pragma once
// SHA-1 (FIPS 180-1), for the digests of collected and listed files. Full blocks are compressed
// straight from the caller's bytes, with the processor's SHA instructions where it has them.
#include <cstddef>
#include <cstdint>

namespace zep {

// Compresses count 64-byte blocks into the five chaining words.
using Sha1Compress = void (*)(uint32_t state[5], const uint8_t* blocks, size_t count);

// The portable compression, and the one with the SHA instructions of x86 processors (null where
// the processor or the build has none).
void sha1CompressPortable(uint32_t state[5], const uint8_t* blocks, size_t count);
Sha1Compress sha1CompressWithShaInstructions();

class Sha1Context {
public:
    // The fastest compression this processor has, chosen once.
    Sha1Context();
    explicit Sha1Context(Sha1Compress compress) : compress_(compress) { initialise(); }

    void initialise();
    void update(const uint8_t* bytes, size_t count);
    // Writes the 20-byte digest and starts the context afresh.
    void finalise(uint8_t digest[20]);

private:
    Sha1Compress compress_;
    uint64_t bitCount_ = 0;
    uint8_t block_[64] = {};
    uint32_t blockFill_ = 0;
    uint32_t state_[5] = {};
};

}  // namespace zep
