// The bit members' vector kernels, 256 columns at a time: the windows of
// the columns' lines are transposed into a table with, per bit position of
// the window, 32 bytes of one bit per column; every row then takes the
// entries of its bit(s). The AVX2 transpose and the row stage live here.
#include "host/virtual_printer.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace host {

void VirtualPrinter::UndoBitsWide(int j, uint8_t* dots) const {
    const std::vector<uint8_t> zeroLine(size_t(m_windowBytes), 0);
    // 32 bytes (256 columns) per bit position of the window, and a zero entry.
    std::vector<uint8_t> bits(size_t(8 * m_windowBytes + 1) * kWideEntryBytes, 0);
    for (int64_t first = 0; first < m_width; first += kWideColumns) {
        if (m_bitsKernel == BitsKernel::kAvx512Gfni) TransposeWindowsAvx512(j, first, zeroLine.data(), bits.data());
        else TransposeWindowsAvx2(j, first, zeroLine.data(), bits.data());
        EmitRowsAvx2(bits.data(), first, dots);
    }
}

// The windows of 32 columns are byte-transposed in four 64-bit lanes, and
// each bit of a byte becomes a 32-bit mask of columns.
__attribute__((target("avx2"))) void VirtualPrinter::TransposeWindowsAvx2(int j, int64_t first, const uint8_t* zeros,
                                                                          uint8_t* bits) const {
    for (int part = 0; part < kWideColumns / 32; ++part) {
        const uint8_t* from[32];
        ColumnWindows(j, first + 32 * part, zeros, from);
        for (int64_t q = 0; q < m_windowBytes; q += 8) {
            __m256i w[8];
            for (int c = 0; c < 8; ++c) {
                uint64_t lane[4];
                for (int l = 0; l < 4; ++l) std::memcpy(&lane[l], from[8 * l + c] + q, 8);
                w[7 - c] = _mm256_set_epi64x(int64_t(lane[3]), int64_t(lane[2]), int64_t(lane[1]), int64_t(lane[0]));
            }
            for (int r = 0; r < 8; r += 2) {
                const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(w[r], 8), w[r + 1]),
                                                   _mm256_set1_epi64x(0x00FF00FF00FF00FFll));
                w[r + 1] = _mm256_xor_si256(w[r + 1], t);
                w[r] = _mm256_xor_si256(w[r], _mm256_slli_epi64(t, 8));
            }
            for (int r : {0, 1, 4, 5}) {
                const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(w[r], 16), w[r + 2]),
                                                   _mm256_set1_epi64x(0x0000FFFF0000FFFFll));
                w[r + 2] = _mm256_xor_si256(w[r + 2], t);
                w[r] = _mm256_xor_si256(w[r], _mm256_slli_epi64(t, 16));
            }
            for (int r = 0; r < 4; ++r) {
                const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(w[r], 32), w[r + 4]),
                                                   _mm256_set1_epi64x(0x00000000FFFFFFFFll));
                w[r + 4] = _mm256_xor_si256(w[r + 4], t);
                w[r] = _mm256_xor_si256(w[r], _mm256_slli_epi64(t, 32));
            }
            for (int b = 0; b < 8; ++b) {
                __m256i v = w[b];
                uint8_t* to = bits + size_t(8 * (q + b)) * kWideEntryBytes + 4 * size_t(part);
                for (int bit = 7; bit >= 0; --bit, v = _mm256_add_epi8(v, v)) {
                    const uint32_t mask = uint32_t(_mm256_movemask_epi8(v));
                    std::memcpy(to + kWideEntryBytes * bit, &mask, 4);
                }
            }
        }
    }
}

// A row takes the entries of its bits and, with 2-bit drops, interleaves
// high and low bits through a nibble table.
__attribute__((target("avx2"))) void VirtualPrinter::EmitRowsAvx2(const uint8_t* bits, int64_t first,
                                                                  uint8_t* dots) const {
    const __m256i spread = _mm256_setr_epi8(0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,  //
                                            0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55,  //
                                            0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,  //
                                            0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const size_t blockBytes = size_t(m_bits * kWideColumns / 8);
    const size_t at = size_t(first / kWideColumns) * blockBytes;
    const size_t count = std::min(blockBytes, m_rowBytes - at);
    uint8_t* out = dots + at;
    const auto entry = [&](int index) {
        return reinterpret_cast<const __m256i*>(bits + kWideEntryBytes * size_t(index));
    };
    for (int s = 0; s < m_rows; ++s, out += m_rowBytes) {
        const __m256i h = _mm256_loadu_si256(entry(m_high[size_t(s)]));
        alignas(32) uint8_t row[64];
        if (m_bits == 1) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(row), h);
        } else {
            const __m256i l = _mm256_loadu_si256(entry(m_low[size_t(s)]));
            const __m256i hHigh = _mm256_shuffle_epi8(spread, _mm256_and_si256(_mm256_srli_epi16(h, 4), nibble));
            const __m256i lHigh = _mm256_shuffle_epi8(spread, _mm256_and_si256(_mm256_srli_epi16(l, 4), nibble));
            const __m256i hLow = _mm256_shuffle_epi8(spread, _mm256_and_si256(h, nibble));
            const __m256i lLow = _mm256_shuffle_epi8(spread, _mm256_and_si256(l, nibble));
            // Bytes 2g (pixels of a byte's high nibble) and 2g + 1.
            const __m256i first4 = _mm256_or_si256(_mm256_slli_epi16(hHigh, 1), lHigh);
            const __m256i last4 = _mm256_or_si256(_mm256_slli_epi16(hLow, 1), lLow);
            const __m256i lo = _mm256_unpacklo_epi8(first4, last4), hi = _mm256_unpackhi_epi8(first4, last4);
            _mm256_store_si256(reinterpret_cast<__m256i*>(row), _mm256_permute2x128_si256(lo, hi, 0x20));
            _mm256_store_si256(reinterpret_cast<__m256i*>(row + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
        }
        // Whole blocks with fixed-size copies: they become plain stores.
        if (count == 64) std::memcpy(out, row, 64);
        else if (count == 32) std::memcpy(out, row, 32);
        else std::memcpy(out, row, count);
    }
}

}  // namespace host
#endif
