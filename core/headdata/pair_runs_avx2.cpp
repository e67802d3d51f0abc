// The pair-run gather with 256-bit vectors: 8 planes by 16 pairs at a time.
#include "headdata/pair_runs_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {
namespace {

// 8 planes by 8 pairs in each 128-bit lane: row m of the result is pair m of
// every plane.
__attribute__((target("avx2"))) inline void Transpose8x8Pairs(__m256i r[8]) {
    __m256i a[8], b[8];
    for (int k = 0; k < 4; ++k) {
        a[2 * k] = _mm256_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
        a[2 * k + 1] = _mm256_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
    }
    for (int h = 0; h < 2; ++h) {  // b[4h + e]: pairs 2e, 2e + 1 of planes 4h .. 4h + 3
        b[4 * h] = _mm256_unpacklo_epi32(a[4 * h], a[4 * h + 2]);
        b[4 * h + 1] = _mm256_unpackhi_epi32(a[4 * h], a[4 * h + 2]);
        b[4 * h + 2] = _mm256_unpacklo_epi32(a[4 * h + 1], a[4 * h + 3]);
        b[4 * h + 3] = _mm256_unpackhi_epi32(a[4 * h + 1], a[4 * h + 3]);
    }
    for (int e = 0; e < 4; ++e) {
        r[2 * e] = _mm256_unpacklo_epi64(b[e], b[4 + e]);
        r[2 * e + 1] = _mm256_unpackhi_epi64(b[e], b[4 + e]);
    }
}

// 8 pairs of planes[0 .. 7] from byte `at` of each, their rows from `out`.
struct Chunk {
    int64_t at;
    uint8_t* out;
};

// One chunk in each lane; a missing high chunk leaves the high lane unused.
__attribute__((target("avx2"))) inline void TransposeChunks(const uint8_t* const* planes, const Chunk& lo,
                                                            const Chunk* hi, int count) {
    __m256i r[8];
    for (int m = 0; m < 8; ++m) {
        const auto* a = reinterpret_cast<const __m128i*>(planes[m] + lo.at);
        if (hi == nullptr) r[m] = _mm256_zextsi128_si256(_mm_loadu_si128(a));
        else if (hi->at == lo.at + 16) r[m] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
        else r[m] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(planes[m] + hi->at), a);
    }
    Transpose8x8Pairs(r);
    for (int m = 0; m < 8; ++m) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lo.out + 2 * m * count), _mm256_castsi256_si128(r[m]));
        if (hi != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(hi->out + 2 * m * count), _mm256_extracti128_si256(r[m], 1));
    }
}

}  // namespace

__attribute__((target("avx2"))) void TransposePairRunsAvx2(const uint8_t* const* planes, int count, const PairRun* runs,
                                                           int n) {
    int k0 = 0;
    for (; k0 + 8 <= count; k0 += 8) {
        const uint8_t* const* group = planes + k0;
        Chunk waiting{};  // a run's last 8 pairs, waiting for a partner
        bool isWaiting = false;
        for (int r = 0; r < n; ++r) {
            const PairRun& run = runs[r];
            auto chunk = [&](int64_t p) { return Chunk{run.offset + 2 * p, run.out + 2 * (p * count + k0)}; };
            int64_t p = 0;
            if (isWaiting && run.pairs >= 8) {
                const Chunk first = chunk(0);
                TransposeChunks(group, waiting, &first, count);
                isWaiting = false;
                p = 8;
            }
            for (; p + 16 <= run.pairs; p += 16) {
                const Chunk next = chunk(p + 8);
                TransposeChunks(group, chunk(p), &next, count);
            }
            if (p + 8 <= run.pairs) {
                if (isWaiting) TransposeChunks(group, waiting, nullptr, count);
                waiting = chunk(p);
                isWaiting = true;
                p += 8;
            }
            CopyPairs(planes, count, run, k0, k0 + 8, p, run.pairs);
        }
        if (isWaiting) TransposeChunks(group, waiting, nullptr, count);
    }
    for (int r = 0; r < n; ++r) CopyPairs(planes, count, runs[r], k0, count, 0, runs[r].pairs);
}

}  // namespace quorvel::kernels
#endif
