// The pair-run gather with 512-bit vectors: any plane count, 8 pairs at a
// time.
#include <algorithm>
#include <array>
#include <utility>

#include "headdata/pair_runs_kernels.h"

#if QUORVEL_X86_KERNELS
#define QUORVEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace quorvel::kernels {
namespace {

// GCC's own 512-bit lane extracts start from an undefined vector, which its
// flow analysis reports as possibly uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Word indexes that take 8 pairs of `count` planes (planes 0 - 3 a 128-bit
// lane each of the first source, 4 - 7 of the second) to two output
// vectors: output word w is pair w / count of plane w % count, so the 8
// pairs of the planes follow one another as the stream has them. For 8
// planes, output vector h holds pairs 4h .. 4h + 3, a 128-bit lane each.
using ChunkIndexes = std::array<std::array<uint16_t, 32>, 2>;

constexpr ChunkIndexes MakeChunkIndexes(int count) {
    ChunkIndexes index{};
    for (int w = 0; w < 8 * count; ++w) {
        const int plane = w % count, pair = w / count;
        index[w / 32][w % 32] = static_cast<uint16_t>(8 * plane + pair);
    }
    return index;
}

constexpr std::array<ChunkIndexes, 9> MakeAllChunkIndexes() {
    std::array<ChunkIndexes, 9> all{};
    for (int count = 1; count <= 8; ++count) all[count] = MakeChunkIndexes(count);
    return all;
}

constexpr auto kChunkIndexes = MakeAllChunkIndexes();

// The 8 pairs of a plane at `at`, or its first `pairs` of them.
QUORVEL_AVX512 inline __m128i LoadChunk(const uint8_t* plane, int64_t at, int64_t pairs) {
    if (pairs == 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + at));
    return _mm_maskz_loadu_epi16(static_cast<__mmask8>((1u << pairs) - 1), plane + at);
}

// The chunks of up to 4 planes at `at`, one plane per 128-bit lane; lanes
// without a plane are left undefined (no index selects them).
QUORVEL_AVX512 inline __m512i LoadLanes(const uint8_t* const* planes, int lanes, int64_t at, int64_t pairs) {
    if (lanes <= 0) return _mm512_setzero_si512();
    __m512i v = _mm512_castsi128_si512(LoadChunk(planes[0], at, pairs));
    for (int j = 1; j < lanes && j < 4; ++j)
        v = _mm512_mask_broadcast_i32x4(v, static_cast<__mmask16>(0xF << (4 * j)), LoadChunk(planes[j], at, pairs));
    return v;
}

// A group of up to 8 planes from `at` as two vectors of permuted words.
struct GroupChunk {
    __m512i v[2];
};

QUORVEL_AVX512 inline GroupChunk PermuteGroup(const uint8_t* const* planes, int size, const __m512i index[2],
                                              int64_t at, int64_t pairs, bool both) {
    const __m512i a = LoadLanes(planes, size, at, pairs), b = LoadLanes(planes + 4, size - 4, at, pairs);
    GroupChunk g;
    g.v[0] = _mm512_permutex2var_epi16(a, index[0], b);
    g.v[1] = both ? _mm512_permutex2var_epi16(a, index[1], b) : _mm512_setzero_si512();
    return g;
}

inline __mmask32 WordMask(int64_t words) {
    return words >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((uint64_t{1} << words) - 1);
}

// Up to 8 planes: a chunk's output is 8 x count contiguous words, written as
// one or two vectors, masked where the chunk or the planes fall short.
QUORVEL_AVX512 inline void ChunkContiguous(const uint8_t* const* planes, int count, const __m512i index[2], int64_t at,
                                           uint8_t* out, int64_t pairs) {
    const int64_t words = pairs * count;
    const GroupChunk g = PermuteGroup(planes, count, index, at, pairs, words > 32);
    if (words >= 32) _mm512_storeu_si512(out, g.v[0]);
    else _mm512_mask_storeu_epi16(out, WordMask(words), g.v[0]);
    if (words >= 64) _mm512_storeu_si512(out + 64, g.v[1]);
    else if (words > 32) _mm512_mask_storeu_epi16(out + 64, WordMask(words - 32), g.v[1]);
}

// Pair P of a transposed group of 8 planes (lane P mod 4 of vector P / 4):
// its first `size` words to `out` + P x `stride`.
template <int P>
QUORVEL_AVX512 inline void StorePair(const GroupChunk& g, int64_t pairs, __mmask8 mask, uint8_t* out, int64_t stride) {
    if (P < pairs) _mm_mask_storeu_epi16(out + P * stride, mask, _mm512_extracti32x4_epi32(g.v[P / 4], P % 4));
}

// More than 8 planes: each group of 8 (the last one possibly smaller) is
// transposed to pair-major words and every pair's words are stored at their
// place in the stream, `count` words apart.
QUORVEL_AVX512 inline void ChunkStrided(const uint8_t* const* planes, int count, const __m512i index[2], int64_t at,
                                        uint8_t* out, int64_t pairs) {
    const int64_t stride = 2 * int64_t{count};
    for (int k0 = 0; k0 < count; k0 += 8) {
        const int size = count - k0 < 8 ? count - k0 : 8;
        const GroupChunk g = PermuteGroup(planes + k0, size, index, at, pairs, pairs > 4);
        const auto mask = static_cast<__mmask8>((1u << size) - 1);
        uint8_t* first = out + 2 * k0;
        [&]<int... P>(std::integer_sequence<int, P...>) { (StorePair<P>(g, pairs, mask, first, stride), ...); }
        (std::make_integer_sequence<int, 8>{});
    }
}

// Bytes ahead of a run at which its planes are fetched into the cache: the
// planes are streams read a few dozen bytes at a time, which the hardware
// alone fetches too late (measured on 8 planes of 48-byte lines: an eighth
// to a sixth less time with it).
constexpr uintptr_t kFetchAhead = 512;

// A run's chunks of 8 pairs, its last chunk masked. Whole chunks come first,
// so their masks are constants.
template <class Chunk>
QUORVEL_AVX512 inline void RunChunks(const uint8_t* const* planes, int count, const PairRun& run, Chunk chunk) {
    for (int k = 0; k < count; ++k)  // a hint only: it may point past the plane
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(planes[k] + run.offset) + kFetchAhead),
                     _MM_HINT_T0);
    int64_t p = 0;
    for (; p + 8 <= run.pairs; p += 8) chunk(run.offset + 2 * p, run.out + 2 * p * count, 8);
    if (p < run.pairs) chunk(run.offset + 2 * p, run.out + 2 * p * count, run.pairs - p);
}

// Up to 8 planes, their count a constant of the loop.
template <int kCount>
QUORVEL_AVX512 void PairRunsContiguous(const uint8_t* const* planes, const PairRun* runs, int n) {
    // A local copy, so the output stores cannot make the pointers reload.
    const uint8_t* local[kCount];
    std::copy(planes, planes + kCount, local);
    const ChunkIndexes& table = kChunkIndexes[kCount];
    const __m512i index[2] = {_mm512_loadu_si512(table[0].data()), _mm512_loadu_si512(table[1].data())};
    for (int r = 0; r < n; ++r)
        RunChunks(local, kCount, runs[r], [&](int64_t at, uint8_t* out, int64_t pairs) {
            ChunkContiguous(local, kCount, index, at, out, pairs);
        });
}

QUORVEL_AVX512 void PairRunsStrided(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
    const uint8_t* local[32];
    std::copy(planes, planes + count, local);
    const ChunkIndexes& table = kChunkIndexes[8];
    const __m512i index[2] = {_mm512_loadu_si512(table[0].data()), _mm512_loadu_si512(table[1].data())};
    for (int r = 0; r < n; ++r)
        RunChunks(local, count, runs[r],
                  [&](int64_t at, uint8_t* out, int64_t pairs) { ChunkStrided(local, count, index, at, out, pairs); });
}

}  // namespace

// Any plane count up to 32.
void TransposePairRunsAvx512(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
    using Fn = void (*)(const uint8_t* const*, const PairRun*, int);
    static constexpr Fn kContiguous[9] = {
        nullptr,
        PairRunsContiguous<1>,
        PairRunsContiguous<2>,
        PairRunsContiguous<3>,
        PairRunsContiguous<4>,
        PairRunsContiguous<5>,
        PairRunsContiguous<6>,
        PairRunsContiguous<7>,
        PairRunsContiguous<8>,
    };
    if (count <= 0 || count > 32) return;
    if (count <= 8) return kContiguous[count](planes, runs, n);
    PairRunsStrided(planes, count, runs, n);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace quorvel::kernels
#endif
