// The pair-byte interleave with 256-bit vectors.
#include "headdata/bit_transpose_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {

// Bytes 1 and 2 of every 4 exchanged by one byte shuffle per vector.
__attribute__((target("avx2"))) void InterleavePairBytesAvx2(uint8_t* bytes, int64_t words) {
    const __m256i order = _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6, 5, 7,
                                           8, 10, 9, 11, 12, 14, 13, 15);
    int64_t w = 0;
    for (; w + 8 <= words; w += 8) {
        auto* at = reinterpret_cast<__m256i*>(bytes + 4 * w);
        _mm256_storeu_si256(at, _mm256_shuffle_epi8(_mm256_loadu_si256(at), order));
    }
    InterleavePairBytesPlain(bytes + 4 * w, words - w);
}

}  // namespace quorvel::kernels
#endif
