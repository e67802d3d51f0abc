// Inside the 1-bit to 2-bit expansion: what the kernels of every level share
// and the kernel of each level (expand.cpp plain, expand_avx2.cpp,
// expand_avx512.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "headdata/x86_kernels.h"

namespace quorvel::kernels {

// The two bits of drop value `value` for each set pixel of a nibble, the
// nibble's first pixel in the top bits.
constexpr uint8_t ExpandNibble(int value, int nibble) {
    uint8_t out = 0;
    for (int k = 0; k < 4; ++k)
        if (nibble & (0x8 >> k)) out |= static_cast<uint8_t>(value << (6 - 2 * k));
    return out;
}

// The 16 expansions of a nibble, repeated in every 128-bit lane.
inline std::array<uint8_t, 64> NibbleLanes(int value) {
    std::array<uint8_t, 64> lanes{};
    for (int b = 0; b < 64; ++b) lanes[b] = ExpandNibble(value, b % 16);
    return lanes;
}

// Source bytes [from, full) of a line, then the partial last byte: only the
// pixels below the width count, the bits after them are padding.
void ExpandRest(const uint8_t* src, uint8_t* dst, int64_t from, int64_t width, int value);

void ExpandLineWords(const uint8_t* src, uint8_t* dst, int64_t width, int value);
#if QUORVEL_X86_KERNELS
void ExpandLineAvx2(const uint8_t* src, uint8_t* dst, int64_t width, int value);
void ExpandLineAvx512(const uint8_t* src, uint8_t* dst, int64_t width, int value);
#endif

}  // namespace quorvel::kernels
