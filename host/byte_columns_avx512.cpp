// The 512-bit kernel: 64 rows of eight lines are interleaved bytewise in
// three rounds, leaving each row's eight bytes in one 64-bit lane.
#include "host/byte_columns.h"
#include "host/interleave_avx512.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

namespace host {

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
        __m512i rowsOf[8];
        InterleaveBytes8(l, rowsOf);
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

}  // namespace host
#endif
