#include "qzip/block_scan.h"

#include <array>
#include <cstring>

namespace qzip {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit reader loads little-endian words");

constexpr int kMaxCodeLength = 15;
constexpr int kTableBits = 10;  // codes up to this long are found in one look-up

// Extra bits of the length symbols 257..285 and of the distance symbols 0..29.
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of the code-length code.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), limit_(uint64_t{size} * 8) {}

    // Up to 32 bits from the current position; the caller checks inBounds first.
    uint32_t peek(int count) const {
        uint64_t word;
        std::memcpy(&word, data_ + (pos_ >> 3), sizeof word);
        return static_cast<uint32_t>(word >> (pos_ & 7)) & ((uint32_t{1} << count) - 1);
    }
    uint32_t take(int count) {
        const uint32_t v = peek(count);
        pos_ += count;
        return v;
    }
    void skip(uint64_t count) { pos_ += count; }
    void alignToByte() { pos_ = (pos_ + 7) & ~uint64_t{7}; }
    // True while the position is inside the stream; reads past it land in the slack.
    bool inBounds() const { return pos_ <= limit_; }
    uint64_t position() const { return pos_; }
    void setPosition(uint64_t pos) { pos_ = pos; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return static_cast<size_t>(limit_ / 8); }

private:
    const uint8_t* data_;
    uint64_t limit_;
    uint64_t pos_ = 0;
};

// The next bits of the stream held in a register and topped up a word at a time, as inflaters
// do: a symbol then costs a table look-up and a shift, where reading its bits from memory
// each time would make every look-up wait for a load.
class BitBuffer {
public:
    BitBuffer(const uint8_t* data, size_t size, uint64_t pos)
        : start_(data), next_(data + (pos >> 3)), end_(data + size) {
        refill();
        drop(static_cast<int>(pos & 7));
    }

    // Tops the buffer up to at least 56 bits; false, and nothing read, once the symbols ran
    // so far past the end of the stream that a read would leave the slack.
    bool refill() {
        if (next_ > end_ + 8) return false;
        uint64_t word;
        std::memcpy(&word, next_, sizeof word);
        bits_ |= word << count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
        return true;
    }
    uint32_t peek(int count) const { return static_cast<uint32_t>(bits_) & ((uint32_t{1} << count) - 1); }
    void drop(int count) {
        bits_ >>= count;
        count_ -= count;
    }
    uint64_t position() const { return static_cast<uint64_t>(next_ - start_) * 8 - count_; }

private:
    const uint8_t* start_;
    const uint8_t* next_;
    const uint8_t* end_;
    uint64_t bits_ = 0;
    int count_ = 0;  // valid bits in bits_; the bits above them are the stream's next or 0
};

// A canonical Huffman code: codes up to kTableBits long in a table indexed by the next bits,
// longer ones (rare by construction) decoded bit by bit. A symbol may be followed by extra bits
// that the scan skips unread: the table holds how many bits the code and its extra bits take
// together, so that one look-up passes both.
class Code {
public:
    // False when the lengths over-subscribe the code. An incomplete code is accepted: its
    // unused bit patterns fail when met. extraBits(symbol) tells the extra bits after a symbol.
    using ExtraBits = int (*)(int symbol);
    bool build(const uint8_t* lengths, int symbols, ExtraBits extraBits = noExtraBits) {
        count_.fill(0);
        for (int s = 0; s < symbols; ++s) ++count_[lengths[s]];
        count_[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            left = (left << 1) - count_[len];
            if (left < 0) return false;
        }
        std::array<uint16_t, kMaxCodeLength + 2> offset{};
        for (int len = 1; len <= kMaxCodeLength; ++len) offset[len + 1] = offset[len] + count_[len];
        for (int s = 0; s < symbols; ++s)
            if (lengths[s]) sorted_[offset[lengths[s]]++] = static_cast<uint16_t>(s);

        table_.fill(0);
        uint32_t code = 0;
        int index = 0;
        for (int len = 1; len <= kTableBits; ++len, code <<= 1) {
            for (int n = 0; n < count_[len]; ++n, ++code, ++index) {
                // Codes are sent from their first bit on, so the table is indexed by the reversed code.
                uint32_t reversed = 0;
                for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
                const uint16_t symbol = sorted_[index];
                const int skipped = len + extraBits(symbol);
                for (uint32_t i = reversed; i < table_.size(); i += 1u << len)
                    table_[i] = static_cast<uint16_t>(symbol << kSkipBits | skipped);
            }
        }
        extraBits_ = extraBits;
        return true;
    }

    // The next symbol from the buffer, its extra bits dropped, when its code is in the table
    // (the buffer holds at least kTableBits + 13 bits); -1 when it is longer.
    int decodeShort(BitBuffer& bits) const {
        const uint16_t entry = table_[bits.peek(kTableBits)];
        if (!(entry & kSkipMask)) return -1;
        bits.drop(entry & kSkipMask);
        return entry >> kSkipBits;
    }

    // The next symbol, its extra bits skipped, or -1 for a bit pattern the code does not use.
    int decode(BitReader& in) const {
        const uint16_t entry = table_[in.peek(kTableBits)];
        if (entry & kSkipMask) {
            in.skip(entry & kSkipMask);
            return entry >> kSkipBits;
        }
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            code |= static_cast<int>(in.take(1));
            const int count = count_[len];
            if (code - first < count) {
                const int symbol = sorted_[index + (code - first)];
                in.skip(static_cast<uint64_t>(extraBits_(symbol)));
                return symbol;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    // A table entry: the symbol above the bits to skip (a code of at most kTableBits and at most
    // 13 extra bits), 0 where a longer code begins.
    static constexpr int kSkipBits = 5;
    static constexpr uint16_t kSkipMask = (1u << kSkipBits) - 1;

    static int noExtraBits(int) { return 0; }

    ExtraBits extraBits_ = noExtraBits;
    std::array<uint16_t, kMaxCodeLength + 1> count_{};
    std::array<uint16_t, 288> sorted_{};
    std::array<uint16_t, 1u << kTableBits> table_{};
};

struct Codes {
    Code literals, distances;
};

int lengthExtraBits(int symbol) { return symbol >= 257 && symbol <= 285 ? kLengthExtra[symbol - 257] : 0; }
int distanceExtraBits(int symbol) { return symbol < 30 ? kDistanceExtra[symbol] : 0; }

const Codes& fixedCodes() {
    static const Codes codes = [] {
        Codes c;
        std::array<uint8_t, 288> lengths{};
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        c.literals.build(lengths.data(), 288, lengthExtraBits);
        lengths.fill(5);
        c.distances.build(lengths.data(), 30, distanceExtraBits);
        return c;
    }();
    return codes;
}

bool readDynamicCodes(BitReader& in, Codes& codes) {
    if (!in.inBounds()) return false;
    const int literalCount = static_cast<int>(in.take(5)) + 257;
    const int distanceCount = static_cast<int>(in.take(5)) + 1;
    const int lengthCodeCount = static_cast<int>(in.take(4)) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;
    std::array<uint8_t, 19> lengthCodeLengths{};
    for (int i = 0; i < lengthCodeCount; ++i) {
        if (!in.inBounds()) return false;
        lengthCodeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in.take(3));
    }
    Code lengthCode;
    if (!lengthCode.build(lengthCodeLengths.data(), 19)) return false;

    std::array<uint8_t, 286 + 30> lengths{};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        if (!in.inBounds()) return false;
        const int symbol = lengthCode.decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        int repeat = 0;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(in.take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(in.take(3));
        } else {
            repeat = 11 + static_cast<int>(in.take(7));
        }
        if (i + repeat > total) return false;
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // a block must be able to end
    return codes.literals.build(lengths.data(), literalCount, lengthExtraBits) &&
           codes.distances.build(lengths.data() + literalCount, distanceCount, distanceExtraBits);
}

// A symbol whose code is too long for the table, decoded bit by bit from the reader at
// position. Kept out of line, and given no reference to the buffer, so that the loop that
// calls it keeps the buffer in registers.
[[gnu::noinline]] int decodeLong(const Code& code, BitReader& in, uint64_t position) {
    in.setPosition(position);
    return in.inBounds() ? code.decode(in) : -1;
}

// The next symbol of code: from the buffer when its code is short, as it nearly always is;
// otherwise from the reader, and the buffer starts again behind it.
inline int decodeSymbol(const Code& code, BitBuffer& bits, BitReader& in) {
    int symbol = code.decodeShort(bits);
    if (symbol < 0) {
        symbol = decodeLong(code, in, bits.position());
        bits = BitBuffer(in.data(), in.size(), in.position());
    }
    return symbol;
}

// Skips the symbols of one compressed block up to and including its end-of-block code. A
// refill leaves at least 49 bits in the buffer, also after a long code: enough for a literal
// and then a length and a distance with their extra bits (at most 10 + 15 + 23 bits from the
// tables), so that a literal, and a length after a literal, cost no refill.
bool skipSymbols(BitReader& in, const Codes& codes) {
    BitBuffer bits(in.data(), in.size(), in.position());
    for (;;) {
        if (!bits.refill()) return false;
        int symbol = decodeSymbol(codes.literals, bits, in);
        if (symbol < 256) {
            if (symbol < 0) return false;
            symbol = decodeSymbol(codes.literals, bits, in);
            if (symbol < 256) {
                if (symbol < 0) return false;
                continue;
            }
        }
        if (symbol == 256) {
            in.setPosition(bits.position());
            return in.inBounds();
        }
        if (symbol > 285) return false;
        // The length's extra bits are skipped with its code, the distance's with its own.
        const int distance = decodeSymbol(codes.distances, bits, in);
        if (distance < 0 || distance > 29) return false;
    }
}

bool skipStored(BitReader& in) {
    in.alignToByte();
    if (!in.inBounds()) return false;
    const uint32_t length = in.take(16);
    const uint32_t check = in.take(16);
    if ((length ^ 0xFFFF) != check) return false;
    in.skip(uint64_t{length} * 8);
    return in.inBounds();
}

}  // namespace

bool findLastBlock(const uint8_t* stream, size_t size, LastBlock& last) {
    BitReader in(stream, size);
    Codes dynamic;
    for (;;) {
        const uint64_t header = in.position();
        if (header + 3 > uint64_t{size} * 8) return false;
        const bool final = in.take(1) != 0;
        bool ok = false;
        switch (in.take(2)) {
        case 0:
            ok = skipStored(in);
            break;
        case 1:
            ok = skipSymbols(in, fixedCodes());
            break;
        case 2:
            ok = readDynamicCodes(in, dynamic) && skipSymbols(in, dynamic);
            break;
        default:
            return false;
        }
        if (!ok) return false;
        if (final) {
            last.header = header;
            last.end = in.position();
            return true;
        }
    }
}

}  // namespace qzip
