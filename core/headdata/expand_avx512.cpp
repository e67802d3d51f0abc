// The 1-bit to 2-bit expansion with 512-bit vectors.
#include "headdata/expand_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {

// The same 32 source bytes at a time; the last whole bytes go through a
// masked load and store.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void ExpandLineAvx512(const uint8_t* src, uint8_t* dst,
                                                                           int64_t width, int value) {
    const auto lanes = NibbleLanes(value);
    const __m512i table = _mm512_loadu_si512(lanes.data());
    const __m512i low = _mm512_set1_epi16(0x000F);
    const int64_t full = width / 8;
    for (int64_t i = 0; i < full; i += 32) {
        const int64_t n = full - i < 32 ? full - i : 32;
        const __mmask32 in = n == 32 ? ~__mmask32{0} : (__mmask32{1} << n) - 1;
        const __mmask64 out = n == 32 ? ~__mmask64{0} : (__mmask64{1} << (2 * n)) - 1;
        const __m512i x = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(in, src + i));
        const __m512i index = _mm512_or_si512(_mm512_srli_epi16(x, 4), _mm512_slli_epi16(_mm512_and_si512(x, low), 8));
        const __m512i old = _mm512_maskz_loadu_epi8(out, dst + 2 * i);
        _mm512_mask_storeu_epi8(dst + 2 * i, out, _mm512_or_si512(old, _mm512_shuffle_epi8(table, index)));
    }
    ExpandRest(src, dst, full, width, value);
}

}  // namespace quorvel::kernels
#endif
