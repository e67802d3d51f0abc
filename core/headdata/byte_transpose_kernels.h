// Inside the byte transposition: the 32 x 16 byte transpose in 256-bit
// registers, which the rotation's bit kernels gather their tiles with too,
// and the kernel of each level (byte_transpose.cpp plain,
// byte_transpose_avx2.cpp).
#pragma once

#include "headdata/byte_transpose.h"
#include "headdata/x86_kernels.h"

namespace quorvel::kernels {

void RunBytesPlain(const ByteJob& job);

#if QUORVEL_X86_KERNELS
// Rows t and t + 16 share a vector (one per 128-bit lane). A 16 x 16 byte
// transpose inside the lanes leaves byte i of all 32 rows in v[i]: rows 0 to
// 15 in the low lane, 16 to 31 in the high one, each 8 rows one 64-bit word.
// rowAt(t) gives the 16 bytes of tile row t.
template <class RowAt>
__attribute__((target("avx2"), always_inline)) inline void GatherByteColumns(RowAt rowAt, __m256i v[16]) {
    __m256i w[16];
    for (int t = 0; t < 16; ++t)
        v[t] =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowAt(t)))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowAt(t + 16))), 1);
    for (int k = 0; k < 8; ++k) {  // w[2k + h]: rows 2k, 2k + 1; bytes 8h .. 8h + 7
        w[2 * k] = _mm256_unpacklo_epi8(v[2 * k], v[2 * k + 1]);
        w[2 * k + 1] = _mm256_unpackhi_epi8(v[2 * k], v[2 * k + 1]);
    }
    for (int m = 0; m < 4; ++m)  // v[4m + s]: rows 4m .. 4m + 3; bytes 4s .. 4s + 3
        for (int h = 0; h < 2; ++h) {
            v[4 * m + 2 * h] = _mm256_unpacklo_epi16(w[4 * m + h], w[4 * m + 2 + h]);
            v[4 * m + 2 * h + 1] = _mm256_unpackhi_epi16(w[4 * m + h], w[4 * m + 2 + h]);
        }
    for (int o = 0; o < 2; ++o)  // w[8o + u]: rows 8o .. 8o + 7; bytes 2u, 2u + 1
        for (int s = 0; s < 4; ++s) {
            w[8 * o + 2 * s] = _mm256_unpacklo_epi32(v[8 * o + s], v[8 * o + 4 + s]);
            w[8 * o + 2 * s + 1] = _mm256_unpackhi_epi32(v[8 * o + s], v[8 * o + 4 + s]);
        }
    for (int u = 0; u < 8; ++u) {
        v[2 * u] = _mm256_unpacklo_epi64(w[u], w[8 + u]);
        v[2 * u + 1] = _mm256_unpackhi_epi64(w[u], w[8 + u]);
    }
}

void RunBytesAvx2(const ByteJob& job);
#endif

}  // namespace quorvel::kernels
