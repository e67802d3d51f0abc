// Inside the pass-mask application: the band loops that every level
// compiles and the kernel of each level (pass_mask.cpp plain,
// pass_mask_avx2.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "headdata/x86_kernels.h"

namespace quorvel::kernels {

// 32 bytes handled as one value: one instruction with wide vector units,
// two or four without.
using Block = uint64_t __attribute__((vector_size(32)));

// The loops below are inlined into one kernel per level, so their 32-byte
// values become single instructions where the level has 256-bit vectors.
#define QUORVEL_INLINE __attribute__((always_inline)) inline

template <typename Word>
QUORVEL_INLINE void AndWord(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
    Word d, w;
    std::memcpy(&d, dst, sizeof d);
    std::memcpy(&w, a, sizeof w);
    if (b) {
        Word v;
        std::memcpy(&v, b, sizeof v);
        w &= v;
    }
    d &= w;
    std::memcpy(dst, &d, sizeof d);
}

// dst[i] &= a[i] (& b[i] when b is given) for i below n.
QUORVEL_INLINE void AndBytes(uint8_t* dst, const uint8_t* a, const uint8_t* b, int64_t n) {
    int64_t i = 0;
    for (; i + 32 <= n; i += 32) AndWord<Block>(dst + i, a + i, b ? b + i : nullptr);
    for (; i + 8 <= n; i += 8) AndWord<uint64_t>(dst + i, a + i, b ? b + i : nullptr);
    for (; i < n; ++i) dst[i] &= b ? a[i] & b[i] : a[i];
}

QUORVEL_INLINE void AndRepeatedLoop(uint8_t* line, int64_t lineBytes, const uint8_t* a, const uint8_t* b,
                                    int64_t chunk) {
    for (int64_t at = 0; at < lineBytes; at += chunk) AndBytes(line + at, a, b, std::min(chunk, lineBytes - at));
}

// line &= a 32-byte tile repeated across it, the tile held in a register.
QUORVEL_INLINE void AndBroadcastLoop(uint8_t* line, int64_t lineBytes, const uint8_t* tile) {
    Block m;
    std::memcpy(&m, tile, sizeof m);
    int64_t i = 0;
    for (; i + 32 <= lineBytes; i += 32) {
        Block d;
        std::memcpy(&d, line + i, sizeof d);
        d &= m;
        std::memcpy(line + i, &d, sizeof d);
    }
    for (; i < lineBytes; ++i) line[i] &= tile[i % 32];
}

// The band loops by level: plain, and with 256-bit vectors.
void AndRepeatedPlain(uint8_t* line, int64_t lineBytes, const uint8_t* a, const uint8_t* b, int64_t chunk);
void AndBroadcastPlain(uint8_t* line, int64_t lineBytes, const uint8_t* tile);
#if QUORVEL_X86_KERNELS
void AndRepeatedAvx2(uint8_t* line, int64_t lineBytes, const uint8_t* a, const uint8_t* b, int64_t chunk);
void AndBroadcastAvx2(uint8_t* line, int64_t lineBytes, const uint8_t* tile);
#endif

}  // namespace quorvel::kernels
