#include "headdata/bit_transpose.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_X86_KERNELS 1
#define QUORVEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#endif

#include "platform/cpu_features.h"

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

// Word indexes that take 8 pairs of planes 0 - 3 (a 128-bit lane each) and of
// planes 4 - 7 (the second source) to output vector h: pairs 4h .. 4h + 3,
// each with the words of planes 0 - 7 in turn.
constexpr std::array<std::array<uint16_t, 32>, 2> MakeChunkIndexes() {
    std::array<std::array<uint16_t, 32>, 2> index{};
    for (int h = 0; h < 2; ++h)
        for (int w = 0; w < 32; ++w) {
            const int plane = w % 8, pair = 4 * h + w / 8;
            index[h][w] = static_cast<uint16_t>(8 * plane + pair);
        }
    return index;
}

constexpr auto kChunkIndexes = MakeChunkIndexes();

// The 8 pairs of a plane at `at`, or its first `pairs` of them.
QUORVEL_AVX512 inline __m128i LoadChunk(const uint8_t* plane, int64_t at, int64_t pairs) {
    if (pairs == 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + at));
    return _mm_maskz_loadu_epi16(static_cast<__mmask8>((1u << pairs) - 1), plane + at);
}

// The chunks of 4 planes at `at`, one plane per 128-bit lane.
QUORVEL_AVX512 inline __m512i LoadLanes(const uint8_t* const* four, int64_t at, int64_t pairs) {
    __m512i v = _mm512_castsi128_si512(LoadChunk(four[0], at, pairs));
    for (int j = 1; j < 4; ++j)
        v = _mm512_mask_broadcast_i32x4(v, static_cast<__mmask16>(0xF << (4 * j)),
                                        LoadChunk(four[j], at, pairs));
    return v;
}

// Pairs [0, pairs) of 8 planes from `at` (8 at most) as 16 x pairs
// contiguous bytes at `out`. The loads put planes 0 - 3 in one vector and
// 4 - 7 in another, a plane per lane, so one word permute of the two makes
// each output vector.
QUORVEL_AVX512 inline void TransposeChunk512(const uint8_t* const* planes, const __m512i index[2],
                                             int64_t at, uint8_t* out, int64_t pairs) {
    const __m512i a = LoadLanes(planes, at, pairs), b = LoadLanes(planes + 4, at, pairs);
    const __m512i first = _mm512_permutex2var_epi16(a, index[0], b);
    const __m512i second = _mm512_permutex2var_epi16(a, index[1], b);
    if (pairs == 8) {
        _mm512_storeu_si512(out, first);
        _mm512_storeu_si512(out + 64, second);
        return;
    }
    const uint64_t words = (uint64_t{1} << (8 * pairs)) - 1;  // 8 words a pair
    _mm512_mask_storeu_epi16(out, static_cast<__mmask32>(words), first);
    _mm512_mask_storeu_epi16(out + 64, static_cast<__mmask32>(words >> 32), second);
}

// Bytes ahead of a run at which its planes are fetched into the cache: the
// 8 planes are 8 streams read a few dozen bytes at a time, which the
// hardware alone fetches too late (measured on 8 planes of 48-byte lines:
// an eighth to a sixth less time with it).
constexpr uintptr_t kFetchAhead = 512;

// 8 planes: a run's output is contiguous, so it goes in chunks of 8 pairs
// written as whole 64-byte vectors, its last chunk masked.
QUORVEL_AVX512 void TransposePairRuns8Avx512(const uint8_t* const* planes, const PairRun* runs,
                                             int n) {
    // A local copy, so the output stores cannot make the pointers reload.
    const uint8_t* const local[8] = {planes[0], planes[1], planes[2], planes[3],
                                     planes[4], planes[5], planes[6], planes[7]};
    const __m512i index[2] = {_mm512_loadu_si512(kChunkIndexes[0].data()),
                              _mm512_loadu_si512(kChunkIndexes[1].data())};
    for (int r = 0; r < n; ++r) {
        const PairRun& run = runs[r];
        for (const uint8_t* plane : local)  // a hint only: it may point past the plane
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(plane + run.offset) +
                                                       kFetchAhead),
                         _MM_HINT_T0);
        int64_t p = 0;
        for (; p + 8 <= run.pairs; p += 8)
            TransposeChunk512(local, index, run.offset + 2 * p, run.out + 16 * p, 8);
        if (p < run.pairs)
            TransposeChunk512(local, index, run.offset + 2 * p, run.out + 16 * p, run.pairs - p);
    }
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

bool PairKernelRuns(PairKernel kernel) {
#if QUORVEL_X86_KERNELS
    if (kernel == PairKernel::Avx2) return platform::Cpu().avx2;
    if (kernel == PairKernel::Avx512) return platform::Cpu().avx512vl;
#endif
    return kernel == PairKernel::Plain;
}

void TransposePairRuns(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
    static const PairKernel best = PairKernelRuns(PairKernel::Avx512) ? PairKernel::Avx512
                                   : PairKernelRuns(PairKernel::Avx2) ? PairKernel::Avx2
                                                                      : PairKernel::Plain;
    TransposePairRunsWith(best, planes, count, runs, n);
}

void TransposePairRunsWith(PairKernel kernel, const uint8_t* const* planes, int count,
                           const PairRun* runs, int n) {
#if QUORVEL_X86_KERNELS
    if (kernel == PairKernel::Avx512 && count == 8) return TransposePairRuns8Avx512(planes, runs, n);
    if (kernel != PairKernel::Plain) return TransposePairRunsAvx2(planes, count, runs, n);
#endif
    for (int r = 0; r < n; ++r) CopyPairs(planes, count, runs[r], 0, count, 0, runs[r].pairs);
}

}  // namespace quorvel
