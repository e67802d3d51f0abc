#include "headdata/bit_transpose.h"

#include <array>

namespace quorvel {
namespace {

// For a byte x: its high nibble spread as x4 . x5 . x6 . x7 . (bits 7, 5, 3,
// 1 of the high result byte) and its low nibble likewise into the low byte.
// The partner's spread, shifted right by one, fills the gaps.
constexpr std::array<uint16_t, 256> MakeSpreadTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned first = 0, second = 0;
        for (unsigned t = 0; t < 4; ++t) {
            if (v & (0x10u << t)) first |= 0x80u >> (2 * t);
            if (v & (0x01u << t)) second |= 0x80u >> (2 * t);
        }
        table[v] = static_cast<uint16_t>((first << 8) | second);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kSpread = MakeSpreadTable();

inline uint16_t Interleave(uint8_t a, uint8_t b) {
    return static_cast<uint16_t>(kSpread[a] | (kSpread[b] >> 1));
}

}  // namespace

void InterleaveBits(uint8_t a, uint8_t b, uint8_t out[2]) {
    const uint16_t both = Interleave(a, b);
    out[0] = static_cast<uint8_t>(both >> 8);
    out[1] = static_cast<uint8_t>(both);
}

void InterleavePlanes(const uint8_t* a, const uint8_t* b, size_t count, uint8_t* out) {
    for (size_t x = 0; x < count; ++x) InterleaveBits(a[x], b[x], out + 2 * x);
}

}  // namespace quorvel
