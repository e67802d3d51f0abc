// The bit interleave with 512-bit vectors and Galois-field affine steps, and
// the pair-byte interleave with 512-bit vectors.
#include <cstring>

#include "headdata/bit_transpose_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {
namespace {

// Bit matrices of the Galois-field affine step that spread a byte's bits
// into the interleaved bytes: output bit `to[t]` takes input bit `from[t]`.
constexpr uint64_t SpreadMatrix(int firstInput, int firstOutput) {
    uint64_t m = 0;
    for (int t = 0; t < 4; ++t)  // input bits rise as output bits fall by 2
        m |= uint64_t{1} << (firstInput + t) << (8 * (7 - (firstOutput - 2 * t)));
    return m;
}

// The byte order of InterleavePairBytes in each 16-byte lane.
alignas(64) constexpr uint8_t kPairByteOrder[64] = {
    0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15,
    0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15};

}  // namespace

// 32 byte pairs at a time: a's bits 4 - 7 go to bits 7, 5, 3, 1 of the first
// byte and b's to bits 6, 4, 2, 0; bits 0 - 3 likewise to the second byte.
// Widening the first bytes to 16-bit words and ORing in the second bytes
// shifted up puts each pair side by side. The last store of a line also
// writes the zeros after its pairs, as far as the vector reaches.
__attribute__((target("avx512f,avx512bw,avx512vl,gfni"))) void InterleaveLinesGfni(const InterleaveJob& job) {
    const __m256i aFirst = _mm256_set1_epi64x(static_cast<int64_t>(SpreadMatrix(4, 7)));
    const __m256i bFirst = _mm256_set1_epi64x(static_cast<int64_t>(SpreadMatrix(4, 6)));
    const __m256i aSecond = _mm256_set1_epi64x(static_cast<int64_t>(SpreadMatrix(0, 7)));
    const __m256i bSecond = _mm256_set1_epi64x(static_cast<int64_t>(SpreadMatrix(0, 6)));
    const int64_t count = job.count;
    for (int64_t i = 0; i < job.lines; ++i) {
        const uint8_t* a = job.a + i * job.inStride;
        const uint8_t* b = job.b + i * job.inStride;
        uint8_t* out = job.out + i * job.outStride;
        int64_t x = 0;
        do {
            const int64_t n = count - x < 32 ? count - x : 32;
            const int64_t reach = job.outStride - 2 * x < 64 ? job.outStride - 2 * x : 64;
            const auto in = static_cast<__mmask32>((uint64_t{1} << n) - 1);
            const __mmask64 store = reach == 64 ? ~__mmask64{0} : (__mmask64{1} << reach) - 1;
            const __m256i va = _mm256_maskz_loadu_epi8(in, a + x), vb = _mm256_maskz_loadu_epi8(in, b + x);
            const __m256i first = _mm256_or_si256(_mm256_gf2p8affine_epi64_epi8(va, aFirst, 0),
                                                  _mm256_gf2p8affine_epi64_epi8(vb, bFirst, 0));
            const __m256i second = _mm256_or_si256(_mm256_gf2p8affine_epi64_epi8(va, aSecond, 0),
                                                   _mm256_gf2p8affine_epi64_epi8(vb, bSecond, 0));
            const __m512i words =
                _mm512_or_si512(_mm512_cvtepu8_epi16(first), _mm512_slli_epi16(_mm512_cvtepu8_epi16(second), 8));
            _mm512_mask_storeu_epi8(out + 2 * x, store, words);
            x += 32;
        } while (x < count);
        if (job.outStride > 2 * x) std::memset(out + 2 * x, 0, static_cast<size_t>(job.outStride - 2 * x));
    }
}

__attribute__((target("avx512f,avx512bw"))) void InterleavePairBytesAvx512(uint8_t* bytes, int64_t words) {
    const __m512i order = _mm512_load_si512(kPairByteOrder);
    for (int64_t b = 0, total = 4 * words; b < total; b += 64) {
        const __mmask64 m = total - b >= 64 ? ~__mmask64{0} : (__mmask64{1} << (total - b)) - 1;
        _mm512_mask_storeu_epi8(bytes + b, m, _mm512_shuffle_epi8(_mm512_maskz_loadu_epi8(m, bytes + b), order));
    }
}

}  // namespace quorvel::kernels
#endif
