// 512-bit row comparisons: 64 fired bytes a step, the row's end by masked
// loads, which read nothing past it.
#include "host/row_compare_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace host {
namespace {

#define QUORVEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

QUORVEL_AVX512 __mmask64 FirstBytes(size_t count) {
    return count >= 64 ? ~__mmask64{0} : __mmask64((uint64_t{1} << count) - 1);
}

QUORVEL_AVX512 __mmask32 FirstBytes32(size_t count) {
    return count >= 32 ? ~__mmask32{0} : __mmask32((uint64_t{1} << count) - 1);
}

}  // namespace

QUORVEL_AVX512 bool MaskedRowEqualAvx512(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes) {
    __m512i differ = _mm512_setzero_si512();
    for (size_t i = 0; i < bytes; i += 64) {
        const __mmask64 take = FirstBytes(bytes - i);
        const __m512i f = _mm512_maskz_loadu_epi8(take, fired + i);
        const __m512i j = _mm512_maskz_loadu_epi8(take, job + i);
        const __m512i m = _mm512_maskz_loadu_epi8(take, mask + i);
        differ = _mm512_or_si512(differ, _mm512_xor_si512(f, _mm512_and_si512(j, m)));
    }
    return _mm512_test_epi64_mask(differ, differ) == 0;
}

// 32 job bytes a step: each widened to 16 bits, its high nibble's pixels in
// the first byte and its low nibble's in the second, by one table shuffle.
QUORVEL_AVX512 bool WidenedRowEqualAvx512(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes,
                                          const NibbleWidths& widths) {
    alignas(64) uint8_t table[64];
    for (size_t i = 0; i < 64; ++i) table[i] = widths[i % 16];
    const __m512i lookup = _mm512_load_si512(table);
    const __m512i nibble = _mm512_set1_epi16(0x000F);
    __m512i differ = _mm512_setzero_si512();
    for (size_t i = 0; i < bytes; i += 32) {
        const __mmask32 take = FirstBytes32(bytes - i);
        const __m256i kept =
            _mm256_and_si256(_mm256_maskz_loadu_epi8(take, job + i), _mm256_maskz_loadu_epi8(take, mask + i));
        const __m512i w = _mm512_cvtepu8_epi16(kept);
        const __m512i index = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi16(w, 4), nibble),
                                              _mm512_slli_epi16(_mm512_and_si512(w, nibble), 8));
        const __m512i expected = _mm512_shuffle_epi8(lookup, index);
        const __m512i f = _mm512_maskz_loadu_epi8(FirstBytes(2 * (bytes - i)), fired + 2 * i);
        differ = _mm512_or_si512(differ, _mm512_xor_si512(f, expected));
    }
    return _mm512_test_epi64_mask(differ, differ) == 0;
}

#undef QUORVEL_AVX512

}  // namespace host
#endif
