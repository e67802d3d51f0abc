// The 512-bit kernel: 64 rows of eight lines are interleaved bytewise in
// three rounds, leaving each row's eight bytes in one 64-bit lane.
#include "host/byte_columns.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

namespace host {

// GCC's 512-bit unpack intrinsics start from an undefined vector it then
// reports as maybe uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

void ByteColumnsToRowsPortable(const uint8_t* const* lines, size_t count, size_t rows, uint8_t* out, size_t rowBytes);

__attribute__((target("avx512f,avx512bw"))) void ByteColumnsToRowsAvx512(const uint8_t* const* lines, size_t count,
                                                                         size_t rows, uint8_t* out, size_t rowBytes) {
    if (count != 8) {
        ByteColumnsToRowsPortable(lines, count, rows, out, rowBytes);
        return;
    }
    for (size_t s0 = 0; s0 < rows; s0 += 64) {
        const size_t take = rows - s0 < 64 ? rows - s0 : 64;
        const __mmask64 mask = take == 64 ? ~__mmask64{0} : __mmask64((uint64_t{1} << take) - 1);
        __m512i l[8];
        for (int c = 0; c < 8; ++c) l[c] = _mm512_maskz_loadu_epi8(mask, lines[c] + s0);
        // Per 128-bit lane t (rows 16t .. 16t + 15): byte pairs, then
        // quadruples, then the eight bytes of a row.
        __m512i pairs[8], quads[8], rowsOf[8];
        for (int h = 0; h < 4; ++h) {
            pairs[h] = _mm512_unpacklo_epi8(l[2 * h], l[2 * h + 1]);      // rows 0-7 of the lane
            pairs[4 + h] = _mm512_unpackhi_epi8(l[2 * h], l[2 * h + 1]);  // rows 8-15
        }
        for (int half = 0; half < 2; ++half)
            for (int q = 0; q < 2; ++q) {
                const __m512i a = pairs[4 * half + 2 * q], b = pairs[4 * half + 2 * q + 1];
                quads[4 * half + 2 * q] = _mm512_unpacklo_epi16(a, b);
                quads[4 * half + 2 * q + 1] = _mm512_unpackhi_epi16(a, b);
            }
        // quads[4 half + 2 q + u]: lines 4q .. 4q + 3 of rows 8 half + 4u .. + 3.
        for (int half = 0; half < 2; ++half)
            for (int u = 0; u < 2; ++u) {
                const __m512i a = quads[4 * half + u], b = quads[4 * half + 2 + u];
                rowsOf[4 * half + 2 * u] = _mm512_unpacklo_epi32(a, b);      // rows 8 half + 4u, + 1
                rowsOf[4 * half + 2 * u + 1] = _mm512_unpackhi_epi32(a, b);  // rows 8 half + 4u + 2, + 3
            }
        alignas(64) uint64_t q[8];
        for (int g = 0; g < 8; ++g) {
            _mm512_store_si512(q, rowsOf[g]);
            // Lane t holds rows 16t + 2g and 16t + 2g + 1.
            for (size_t t = 0; t < 4; ++t)
                for (size_t e = 0; e < 2; ++e) {
                    const size_t s = s0 + 16 * t + 2 * size_t(g) + e;
                    if (s < rows) std::memcpy(out + s * rowBytes, &q[2 * t + e], 8);
                }
        }
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace host
#endif
