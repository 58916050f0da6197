#include "engine/files/sha1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log_text.h"

using namespace zep;

namespace {

std::string digestOf(const std::string& data, size_t pieceSize, Sha1Compress compress) {
    Sha1Context context(compress);
    for (size_t at = 0; at < data.size(); at += pieceSize) {
        const size_t n = std::min(pieceSize, data.size() - at);
        context.update(reinterpret_cast<const uint8_t*>(data.data() + at), n);
    }
    uint8_t digest[20];
    context.finalise(digest);
    return toHexString(digest, sizeof digest);
}

std::string byteRamp(size_t count) {
    std::string s(count, '\0');
    for (size_t i = 0; i < count; ++i) s[i] = static_cast<char>(i & 0xFF);
    return s;
}

}  // namespace

struct Compression {
    const char* name;
    Sha1Compress compress;
};

// The portable compression and, where the processor has them, the SHA instructions.
std::vector<Compression> compressions() {
    std::vector<Compression> list{{"portable", sha1CompressPortable}};
    if (Sha1Compress fast = sha1CompressWithShaInstructions()) list.push_back({"SHA instructions", fast});
    return list;
}

// Known digests (FIPS 180-1 examples and padding boundaries: 55 bytes fit one final block,
// 56 and 64 need an extra one), each fed whole and in awkward pieces, through every compression.
TEST(Sha1Test, KnownDigestsWhateverThePieceSizes) {
    struct Case {
        std::string data;
        const char* digest;
    } cases[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {std::string(55, 'a'), "C1C8BBDC22796E28C0E15163D20899B65621D65A"},
        {std::string(56, 'a'), "C2DB330F6083854C99D4B5BFB6E8F29F201BE699"},
        {std::string(64, 'a'), "0098BA824B5C16427BD7A1122A5A442A25EC644D"},
        {byteRamp(5120), "D647A462D5DE1CAA4D73A5E6B465AB5124C1CDDC"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const Compression& compression : compressions()) {
        for (const Case& c : cases) {
            for (size_t piece : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{4096}, c.data.size()}) {
                if (c.data.size() > 100000 && piece < 64) continue;  // a million single-byte calls add nothing
                EXPECT_EQ(digestOf(c.data, piece, compression.compress), c.digest)
                    << compression.name << ": " << c.data.size() << " bytes in pieces of " << piece;
            }
        }
    }
}

// Where the processor has SHA instructions, both compressions agree on varied input of every
// length around the block boundaries; without them the fast path cannot be checked here.
TEST(Sha1Test, ShaInstructionsAgreeWithThePortableCompression) {
    const Sha1Compress fast = sha1CompressWithShaInstructions();
    if (!fast) GTEST_SKIP() << "this processor has no SHA instructions";
    std::string data(300, '\0');
    uint32_t x = 12345;
    for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    for (size_t length = 0; length <= data.size(); ++length) {
        const std::string part = data.substr(0, length);
        EXPECT_EQ(digestOf(part, 64, fast), digestOf(part, 64, sha1CompressPortable)) << length << " bytes";
    }
}

TEST(Sha1Test, ContextStartsAfreshAfterFinalise) {
    Sha1Context context;
    uint8_t digest[20];
    context.update(reinterpret_cast<const uint8_t*>("xyz"), 3);
    context.finalise(digest);
    context.update(reinterpret_cast<const uint8_t*>("abc"), 3);
    context.finalise(digest);
    EXPECT_EQ(toHexString(digest, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}
