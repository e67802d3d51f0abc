#include "headdata/bit_transpose.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_X86_KERNELS 1
#endif

namespace quorvel {
namespace {

// For a byte x: its high nibble spread as x4 . x5 . x6 . x7 . (bits 7, 5, 3,
// 1 of the high result byte) and its low nibble likewise into the low byte.
// The partner's spread, shifted right by one, fills the gaps.
constexpr std::array<uint16_t, 256> MakeSpreadTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned first = 0, second = 0;
        for (unsigned t = 0; t < 4; ++t) {
            if (v & (0x10u << t)) first |= 0x80u >> (2 * t);
            if (v & (0x01u << t)) second |= 0x80u >> (2 * t);
        }
        table[v] = static_cast<uint16_t>((first << 8) | second);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kSpread = MakeSpreadTable();

inline uint16_t Interleave(uint8_t a, uint8_t b) {
    return static_cast<uint16_t>(kSpread[a] | (kSpread[b] >> 1));
}

// Pairs [p0, p1) of planes [k0, k1) of a run.
void CopyPairs(const uint8_t* const* planes, int count, const PairRun& run, int k0, int k1,
               int64_t p0, int64_t p1) {
    for (int64_t p = p0; p < p1; ++p)
        for (int k = k0; k < k1; ++k)
            std::memcpy(run.out + 2 * (p * count + k), planes[k] + run.offset + 2 * p, 2);
}

#if QUORVEL_X86_KERNELS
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
__attribute__((target("avx2"))) inline void TransposeChunks(const uint8_t* const* planes,
                                                            const Chunk& lo, const Chunk* hi,
                                                            int count) {
    __m256i r[8];
    for (int m = 0; m < 8; ++m) {
        const auto* a = reinterpret_cast<const __m128i*>(planes[m] + lo.at);
        if (hi == nullptr)
            r[m] = _mm256_zextsi128_si256(_mm_loadu_si128(a));
        else if (hi->at == lo.at + 16)
            r[m] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
        else
            r[m] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(planes[m] + hi->at), a);
    }
    Transpose8x8Pairs(r);
    for (int m = 0; m < 8; ++m) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lo.out + 2 * m * count),
                         _mm256_castsi256_si128(r[m]));
        if (hi != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(hi->out + 2 * m * count),
                             _mm256_extracti128_si256(r[m], 1));
    }
}

__attribute__((target("avx2"))) void TransposePairRunsAvx2(const uint8_t* const* planes,
                                                           int count, const PairRun* runs, int n) {
    int k0 = 0;
    for (; k0 + 8 <= count; k0 += 8) {
        const uint8_t* const* group = planes + k0;
        Chunk waiting{};  // a run's last 8 pairs, waiting for a partner
        bool isWaiting = false;
        for (int r = 0; r < n; ++r) {
            const PairRun& run = runs[r];
            auto chunk = [&](int64_t p) {
                return Chunk{run.offset + 2 * p, run.out + 2 * (p * count + k0)};
            };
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
#endif

}  // namespace

void InterleaveBits(uint8_t a, uint8_t b, uint8_t out[2]) {
    const uint16_t both = Interleave(a, b);
    out[0] = static_cast<uint8_t>(both >> 8);
    out[1] = static_cast<uint8_t>(both);
}

void InterleavePlanes(const uint8_t* a, const uint8_t* b, size_t count, uint8_t* out) {
    for (size_t x = 0; x < count; ++x) InterleaveBits(a[x], b[x], out + 2 * x);
}

void TransposePairRuns(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
#if QUORVEL_X86_KERNELS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return TransposePairRunsAvx2(planes, count, runs, n);
#endif
    TransposePairRunsPlain(planes, count, runs, n);
}

void TransposePairRunsPlain(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
    for (int r = 0; r < n; ++r) CopyPairs(planes, count, runs[r], 0, count, 0, runs[r].pairs);
}

}  // namespace quorvel
