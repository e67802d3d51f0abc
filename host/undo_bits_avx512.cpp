// The bit members' 512-bit transpose, 64 columns at a time: eight columns'
// window bytes are transposed bytewise, a Galois-field affine step turns
// each byte of eight columns into eight bytes of one bit each, and the eight
// column groups are interleaved into the table's entries.
#include "host/interleave_avx512.h"
#include "host/virtual_printer.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace host {

#define QUORVEL_AVX512_GFNI __attribute__((target("avx512f,avx512bw,gfni")))

namespace {

// Eight bytes of each of eight columns (one per 64-bit lane) as, per lane b,
// byte b of the eight columns in column order: byte pairs within 128-bit
// lanes, then words across them.
QUORVEL_AVX512_GFNI __m512i TransposeLaneBytes(__m512i columns) {
    const __m512i pairs =
        _mm512_set_epi64(0x0F070E060D050C04, 0x0B030A0209010800, 0x0F070E060D050C04, 0x0B030A0209010800,
                         0x0F070E060D050C04, 0x0B030A0209010800, 0x0F070E060D050C04, 0x0B030A0209010800);
    // Word 4b + L of the result is word 8L + b of the byte pairs.
    const __m512i words = _mm512_set_epi16(31, 23, 15, 7, 30, 22, 14, 6, 29, 21, 13, 5, 28, 20, 12, 4,  //
                                           27, 19, 11, 3, 26, 18, 10, 2, 25, 17, 9, 1, 24, 16, 8, 0);
    return _mm512_permutexvar_epi16(words, _mm512_shuffle_epi8(columns, pairs));
}

}  // namespace

QUORVEL_AVX512_GFNI void VirtualPrinter::TransposeWindowsAvx512(int j, int64_t first, const uint8_t* zeros,
                                                                uint8_t* bits) const {
    // Byte i of each lane picks bit i: the affine step's result byte i holds
    // bit i of the lane's eight bytes, the last byte in the lowest bit.
    const __m512i pickBits = _mm512_set1_epi64(int64_t(0x8040201008040201ull));
    for (int part = 0; part < kWideColumns / 64; ++part) {
        const uint8_t* from[64];
        ColumnWindows(j, first + 64 * part, zeros, from);
        ColumnWindows(j, first + 64 * part + 32, zeros, from + 32);
        for (int64_t q = 0; q < m_windowBytes; q += 8) {
            // byBit[m] byte 8b + i: bit i of window byte q + b of the columns
            // of group m, the first column in the highest bit.
            __m512i byBit[8];
            for (int m = 0; m < 8; ++m) {
                uint64_t lane[8];
                for (int c = 0; c < 8; ++c) std::memcpy(&lane[c], from[8 * m + c] + q, 8);
                const __m512i columns = _mm512_loadu_si512(lane);
                byBit[m] = _mm512_gf2p8affine_epi64_epi8(pickBits, TransposeLaneBytes(columns), 0);
            }
            // The eight groups' bytes of entry 8q + s side by side.
            __m512i rows[8];
            InterleaveBytes8(byBit, rows);
            alignas(64) uint64_t entries[8];
            uint8_t* table = bits + size_t(8 * q) * kWideEntryBytes + 8 * size_t(part);
            for (int g = 0; g < 8; ++g) {
                _mm512_store_si512(entries, rows[g]);
                for (size_t t = 0; t < 4; ++t)
                    for (size_t e = 0; e < 2; ++e)
                        std::memcpy(table + (16 * t + 2 * size_t(g) + e) * kWideEntryBytes, &entries[2 * t + e], 8);
            }
        }
    }
}

#undef QUORVEL_AVX512_GFNI

}  // namespace host
#endif
