// The 1-bit to 2-bit expansion with 256-bit vectors.
#include "headdata/expand_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {

// Each source byte widened to a 16-bit word, then its high nibble as the
// word's first byte and its low nibble as the second: one byte shuffle gives
// both destination bytes.
__attribute__((target("avx2"))) void ExpandLineAvx2(const uint8_t* src, uint8_t* dst, int64_t width, int value) {
    const auto lanes = NibbleLanes(value);
    const __m256i table = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.data()));
    const __m256i low = _mm256_set1_epi16(0x000F);
    const int64_t full = width / 8;
    int64_t i = 0;
    for (; i + 16 <= full; i += 16) {
        const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        const __m256i index = _mm256_or_si256(_mm256_srli_epi16(x, 4), _mm256_slli_epi16(_mm256_and_si256(x, low), 8));
        auto* at = reinterpret_cast<__m256i*>(dst + 2 * i);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_loadu_si256(at), _mm256_shuffle_epi8(table, index)));
    }
    ExpandRest(src, dst, i, width, value);
}

}  // namespace quorvel::kernels
#endif
