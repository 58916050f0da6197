// SHA-1 compression with the SHA extensions of x86 processors (SHA-NI), used when the processor
// reports them. Each group of four rounds takes one message vector; the schedule of later
// vectors (sha1msg1, xor, sha1msg2) runs three groups ahead of its use.
#include "engine/files/sha1.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

#include <utility>

#define ZEP_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace zep {
namespace {

struct ShaRegisters {
    __m128i abcd, e0, e1;
    __m128i message[4];
};

// Rounds 4G to 4G+3; the group's message vector is message[G % 4].
template <int G>
ZEP_SHA_TARGET inline __attribute__((always_inline)) void roundGroup(ShaRegisters& r, const uint8_t* block,
                                                                    __m128i byteSwap) {
    __m128i& current = r.message[G % 4];
    if constexpr (G < 4)
        current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * G)), byteSwap);
    // E alternates between two registers: the one not used by this group takes A for the next.
    __m128i& e = G % 2 == 0 ? r.e0 : r.e1;
    __m128i& next = G % 2 == 0 ? r.e1 : r.e0;
    if constexpr (G == 0)
        e = _mm_add_epi32(e, current);
    else
        e = _mm_sha1nexte_epu32(e, current);
    next = r.abcd;
    if constexpr (G >= 3 && G <= 18) r.message[(G + 1) % 4] = _mm_sha1msg2_epu32(r.message[(G + 1) % 4], current);
    r.abcd = _mm_sha1rnds4_epu32(r.abcd, e, G / 5);
    if constexpr (G >= 1 && G <= 16) r.message[(G + 3) % 4] = _mm_sha1msg1_epu32(r.message[(G + 3) % 4], current);
    if constexpr (G >= 2 && G <= 17) r.message[(G + 2) % 4] = _mm_xor_si128(r.message[(G + 2) % 4], current);
}

template <int... G>
ZEP_SHA_TARGET inline __attribute__((always_inline)) void allRounds(ShaRegisters& r, const uint8_t* block,
                                                                   __m128i byteSwap, std::integer_sequence<int, G...>) {
    (roundGroup<G>(r, block, byteSwap), ...);
}

ZEP_SHA_TARGET void compressWithShaInstructions(uint32_t state[5], const uint8_t* blocks, size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    ShaRegisters r;
    r.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    r.e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i savedAbcd = r.abcd, savedE = r.e0;
        allRounds(r, blocks, byteSwap, std::make_integer_sequence<int, 20>());
        r.e0 = _mm_sha1nexte_epu32(r.e0, savedE);
        r.abcd = _mm_add_epi32(r.abcd, savedAbcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(r.abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(r.e0, 3));
}

bool processorHasShaInstructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    if (!(ecx & bit_SSSE3) || !(ecx & bit_SSE4_1)) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & bit_SHA) != 0;
}

}  // namespace

Sha1Compress sha1CompressWithShaInstructions() {
    return processorHasShaInstructions() ? compressWithShaInstructions : nullptr;
}

}  // namespace zep

#else

namespace zep {
Sha1Compress sha1CompressWithShaInstructions() { return nullptr; }
}  // namespace zep

#endif
