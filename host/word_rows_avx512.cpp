// The 512-bit kernel: the rows of up to 64 words are loaded into two
// registers and each slot's words permuted out of them at once.
#include "host/word_rows_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>

namespace host {
namespace {

// Rows per block: their words fill at most the two registers, a slot's
// words at most one.
constexpr size_t RowsPerBlock(size_t n) { return n == 1 ? 32 : 64 / n; }

// Per slot count n and slot k, the words of slot k in a block of rows.
struct PermuteTable {
    alignas(64) std::array<std::array<std::array<uint16_t, 32>, kWideSlots>, kWideSlots + 1> at{};
    constexpr PermuteTable() {
        for (size_t n = 1; n <= kWideSlots; ++n)
            for (size_t k = 0; k < n; ++k)
                for (size_t t = 0; t < RowsPerBlock(n); ++t) at[n][k][t] = uint16_t(t * n + k);
    }
};
constexpr PermuteTable kPermute;

}  // namespace

__attribute__((target("avx512f,avx512bw"))) void SplitWordRowsAvx512(const uint8_t* from, size_t n, size_t count,
                                                                     uint8_t* const* to) {
    if (n == 0 || n > kWideSlots) {
        SplitWordRowsPortable(from, n, count, to);
        return;
    }
    const size_t rows = RowsPerBlock(n);
    for (size_t t = 0; t < count; t += rows) {
        const size_t take = count - t < rows ? count - t : rows;
        const size_t words = take * n;
        const __mmask32 first = words >= 32 ? ~__mmask32{0} : __mmask32((uint64_t{1} << words) - 1);
        const __mmask32 second = words <= 32 ? 0 : __mmask32((uint64_t{1} << (words - 32)) - 1);
        const uint8_t* block = from + 2 * n * t;
        const __m512i a = _mm512_maskz_loadu_epi16(first, block);
        const __m512i b = _mm512_maskz_loadu_epi16(second, second ? block + 64 : block);
        const __mmask32 store = take >= 32 ? ~__mmask32{0} : __mmask32((uint64_t{1} << take) - 1);
        for (size_t k = 0; k < n; ++k)
            _mm512_mask_storeu_epi16(to[k] + 2 * t, store,
                                     _mm512_permutex2var_epi16(a, _mm512_load_si512(kPermute.at[n][k].data()), b));
    }
}

}  // namespace host
#endif
