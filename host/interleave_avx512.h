// Eight 64-byte registers interleaved bytewise: byte s of each, in register
// order, become the eight bytes of 64-bit lane s. Lane s ends in register
// (s mod 16) / 2, 128-bit lane s / 16, half s mod 2. Only for files built
// for 512-bit vectors.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

namespace host {

// GCC's 512-bit unpack intrinsics start from an undefined vector it then
// reports as maybe uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

__attribute__((target("avx512f,avx512bw"), always_inline)) inline void InterleaveBytes8(const __m512i in[8],
                                                                                        __m512i out[8]) {
    // Byte pairs, then quadruples, then eight bytes, each within 128-bit
    // lanes: pairs[h] and pairs[4 + h] hold bytes 0-7 and 8-15 of a lane.
    __m512i pairs[8], quads[8];
    for (int h = 0; h < 4; ++h) {
        pairs[h] = _mm512_unpacklo_epi8(in[2 * h], in[2 * h + 1]);
        pairs[4 + h] = _mm512_unpackhi_epi8(in[2 * h], in[2 * h + 1]);
    }
    // quads[4 half + 2 q + u]: registers 4q .. 4q + 3 of bytes 8 half + 4u .. + 3.
    for (int half = 0; half < 2; ++half)
        for (int q = 0; q < 2; ++q) {
            const __m512i a = pairs[4 * half + 2 * q], b = pairs[4 * half + 2 * q + 1];
            quads[4 * half + 2 * q] = _mm512_unpacklo_epi16(a, b);
            quads[4 * half + 2 * q + 1] = _mm512_unpackhi_epi16(a, b);
        }
    for (int half = 0; half < 2; ++half)
        for (int u = 0; u < 2; ++u) {
            const __m512i a = quads[4 * half + u], b = quads[4 * half + 2 + u];
            out[4 * half + 2 * u] = _mm512_unpacklo_epi32(a, b);
            out[4 * half + 2 * u + 1] = _mm512_unpackhi_epi32(a, b);
        }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace host
#endif
