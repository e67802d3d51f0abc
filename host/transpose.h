// Word loads and transposes of small matrices held in 64-bit words, shared
// by the portable kernels of the virtual printer.
#pragma once

#include <cstdint>
#include <cstring>

namespace host {

// A word of eight bytes from anywhere, in memory order.
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Transposes an 8 x 8 byte matrix held one row per word (byte b of word r is
// element (r, b)).
[[gnu::always_inline]] inline void TransposeBytes(uint64_t w[8]) {
    for (int r = 0; r < 8; r += 2) {
        const uint64_t t = ((w[r] >> 8) ^ w[r + 1]) & 0x00FF00FF00FF00FFull;
        w[r + 1] ^= t;
        w[r] ^= t << 8;
    }
    for (int r : {0, 1, 4, 5}) {
        const uint64_t t = ((w[r] >> 16) ^ w[r + 2]) & 0x0000FFFF0000FFFFull;
        w[r + 2] ^= t;
        w[r] ^= t << 16;
    }
    for (int r = 0; r < 4; ++r) {
        const uint64_t t = ((w[r] >> 32) ^ w[r + 4]) & 0x00000000FFFFFFFFull;
        w[r + 4] ^= t;
        w[r] ^= t << 32;
    }
}

// Transposes a 4 x 4 matrix of 16-bit words held one row per word.
[[gnu::always_inline]] inline void TransposeWords16(uint64_t w[4]) {
    for (int r : {0, 2}) {
        const uint64_t t = ((w[r] >> 16) ^ w[r + 1]) & 0x0000FFFF0000FFFFull;
        w[r + 1] ^= t;
        w[r] ^= t << 16;
    }
    for (int r : {0, 1}) {
        const uint64_t t = ((w[r] >> 32) ^ w[r + 2]) & 0x00000000FFFFFFFFull;
        w[r + 2] ^= t;
        w[r] ^= t << 32;
    }
}

}  // namespace host
