#include "headdata/bit_transpose.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_X86_KERNELS 1
#define QUORVEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#endif

#include "platform/simd_level.h"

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
QUORVEL_AVX512 inline __m512i LoadLanes(const uint8_t* const* planes, int lanes, int64_t at,
                                        int64_t pairs) {
    if (lanes <= 0) return _mm512_setzero_si512();
    __m512i v = _mm512_castsi128_si512(LoadChunk(planes[0], at, pairs));
    for (int j = 1; j < lanes && j < 4; ++j)
        v = _mm512_mask_broadcast_i32x4(v, static_cast<__mmask16>(0xF << (4 * j)),
                                        LoadChunk(planes[j], at, pairs));
    return v;
}

// A group of up to 8 planes from `at` as two vectors of permuted words.
struct GroupChunk {
    __m512i v[2];
};

QUORVEL_AVX512 inline GroupChunk PermuteGroup(const uint8_t* const* planes, int size,
                                              const __m512i index[2], int64_t at, int64_t pairs,
                                              bool both) {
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
QUORVEL_AVX512 inline void ChunkContiguous(const uint8_t* const* planes, int count,
                                           const __m512i index[2], int64_t at, uint8_t* out,
                                           int64_t pairs) {
    const int64_t words = pairs * count;
    const GroupChunk g = PermuteGroup(planes, count, index, at, pairs, words > 32);
    if (words >= 32)
        _mm512_storeu_si512(out, g.v[0]);
    else
        _mm512_mask_storeu_epi16(out, WordMask(words), g.v[0]);
    if (words >= 64)
        _mm512_storeu_si512(out + 64, g.v[1]);
    else if (words > 32)
        _mm512_mask_storeu_epi16(out + 64, WordMask(words - 32), g.v[1]);
}

// Pair P of a transposed group of 8 planes (lane P mod 4 of vector P / 4):
// its first `size` words to `out` + P x `stride`.
template <int P>
QUORVEL_AVX512 inline void StorePair(const GroupChunk& g, int64_t pairs, __mmask8 mask,
                                     uint8_t* out, int64_t stride) {
    if (P < pairs) _mm_mask_storeu_epi16(out + P * stride, mask, _mm512_extracti32x4_epi32(g.v[P / 4], P % 4));
}

// More than 8 planes: each group of 8 (the last one possibly smaller) is
// transposed to pair-major words and every pair's words are stored at their
// place in the stream, `count` words apart.
QUORVEL_AVX512 inline void ChunkStrided(const uint8_t* const* planes, int count,
                                        const __m512i index[2], int64_t at, uint8_t* out,
                                        int64_t pairs) {
    const int64_t stride = 2 * int64_t{count};
    for (int k0 = 0; k0 < count; k0 += 8) {
        const int size = count - k0 < 8 ? count - k0 : 8;
        const GroupChunk g = PermuteGroup(planes + k0, size, index, at, pairs, pairs > 4);
        const auto mask = static_cast<__mmask8>((1u << size) - 1);
        uint8_t* first = out + 2 * k0;
        [&]<int... P>(std::integer_sequence<int, P...>) {
            (StorePair<P>(g, pairs, mask, first, stride), ...);
        }(std::make_integer_sequence<int, 8>{});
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
QUORVEL_AVX512 inline void RunChunks(const uint8_t* const* planes, int count, const PairRun& run,
                                     Chunk chunk) {
    for (int k = 0; k < count; ++k)  // a hint only: it may point past the plane
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(planes[k] + run.offset) +
                                                   kFetchAhead),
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

QUORVEL_AVX512 void PairRunsStrided(const uint8_t* const* planes, int count, const PairRun* runs,
                                    int n) {
    const uint8_t* local[32];
    std::copy(planes, planes + count, local);
    const ChunkIndexes& table = kChunkIndexes[8];
    const __m512i index[2] = {_mm512_loadu_si512(table[0].data()), _mm512_loadu_si512(table[1].data())};
    for (int r = 0; r < n; ++r)
        RunChunks(local, count, runs[r], [&](int64_t at, uint8_t* out, int64_t pairs) {
            ChunkStrided(local, count, index, at, out, pairs);
        });
}

// Any plane count up to 32.
void TransposePairRunsAvx512(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
    using Fn = void (*)(const uint8_t* const*, const PairRun*, int);
    static constexpr Fn kContiguous[9] = {
        nullptr,
        PairRunsContiguous<1>, PairRunsContiguous<2>, PairRunsContiguous<3>, PairRunsContiguous<4>,
        PairRunsContiguous<5>, PairRunsContiguous<6>, PairRunsContiguous<7>, PairRunsContiguous<8>,
    };
    if (count <= 0 || count > 32) return;
    if (count <= 8) return kContiguous[count](planes, runs, n);
    PairRunsStrided(planes, count, runs, n);
}
// Bit matrices of the Galois-field affine step that spread a byte's bits
// into the interleaved bytes: output bit `to[t]` takes input bit `from[t]`.
constexpr uint64_t SpreadMatrix(int firstInput, int firstOutput) {
    uint64_t m = 0;
    for (int t = 0; t < 4; ++t)  // input bits rise as output bits fall by 2
        m |= uint64_t{1} << (firstInput + t) << (8 * (7 - (firstOutput - 2 * t)));
    return m;
}

// 32 byte pairs at a time: a's bits 4 - 7 go to bits 7, 5, 3, 1 of the first
// byte and b's to bits 6, 4, 2, 0; bits 0 - 3 likewise to the second byte.
// Widening the first bytes to 16-bit words and ORing in the second bytes
// shifted up puts each pair side by side. The last store of a line also
// writes the zeros after its pairs, as far as the vector reaches.
__attribute__((target("avx512f,avx512bw,avx512vl,gfni"))) void InterleaveLinesGfni(
    const InterleaveJob& job) {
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
            const __m512i words = _mm512_or_si512(_mm512_cvtepu8_epi16(first),
                                                  _mm512_slli_epi16(_mm512_cvtepu8_epi16(second), 8));
            _mm512_mask_storeu_epi8(out + 2 * x, store, words);
            x += 32;
        } while (x < count);
        if (job.outStride > 2 * x) std::memset(out + 2 * x, 0, static_cast<size_t>(job.outStride - 2 * x));
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

void InterleavePairBytesPlain(uint8_t* bytes, int64_t words) {
    for (int64_t w = 0; w < words; ++w, bytes += 4) std::swap(bytes[1], bytes[2]);
}

#if QUORVEL_X86_KERNELS
// Bytes 1 and 2 of every 4 exchanged by one byte shuffle per vector.
__attribute__((target("avx2"))) void InterleavePairBytesAvx2(uint8_t* bytes, int64_t words) {
    const __m256i order = _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4,
                                           6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15);
    int64_t w = 0;
    for (; w + 8 <= words; w += 8) {
        auto* at = reinterpret_cast<__m256i*>(bytes + 4 * w);
        _mm256_storeu_si256(at, _mm256_shuffle_epi8(_mm256_loadu_si256(at), order));
    }
    InterleavePairBytesPlain(bytes + 4 * w, words - w);
}

// The byte order of InterleavePairBytes in each 16-byte lane.
alignas(64) constexpr uint8_t kPairByteOrder[64] = {
    0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15,
    0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15};

__attribute__((target("avx512f,avx512bw"))) void InterleavePairBytesAvx512(uint8_t* bytes, int64_t words) {
    const __m512i order = _mm512_load_si512(kPairByteOrder);
    for (int64_t b = 0, total = 4 * words; b < total; b += 64) {
        const __mmask64 m = total - b >= 64 ? ~__mmask64{0} : (__mmask64{1} << (total - b)) - 1;
        _mm512_mask_storeu_epi8(bytes + b, m, _mm512_shuffle_epi8(_mm512_maskz_loadu_epi8(m, bytes + b), order));
    }
}
#endif

void InterleaveLinesPlain(const InterleaveJob& job) {
    for (int64_t i = 0; i < job.lines; ++i) {
        uint8_t* out = job.out + i * job.outStride;
        for (int64_t x = 0; x < job.count; ++x)
            InterleaveBits(job.a[i * job.inStride + x], job.b[i * job.inStride + x], out + 2 * x);
        std::memset(out + 2 * job.count, 0, static_cast<size_t>(job.outStride - 2 * job.count));
    }
}

void TransposePairRunsPlain(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
    for (int r = 0; r < n; ++r) CopyPairs(planes, count, runs[r], 0, count, 0, runs[r].pairs);
}

using platform::LevelKernel;
using platform::SimdLevel;
using InterleaveFn = void (*)(const InterleaveJob&);
using PairRunsFn = void (*)(const uint8_t* const*, int, const PairRun*, int);
using PairBytesFn = void (*)(uint8_t*, int64_t);

constexpr LevelKernel<InterleaveFn> kInterleaveKernels[] = {
    {SimdLevel::Plain, InterleaveLinesPlain},
#if QUORVEL_X86_KERNELS
    {SimdLevel::Avx512Gfni, InterleaveLinesGfni},
#endif
};
constexpr LevelKernel<PairRunsFn> kPairRunKernels[] = {
    {SimdLevel::Plain, TransposePairRunsPlain},
#if QUORVEL_X86_KERNELS
    {SimdLevel::Avx2, TransposePairRunsAvx2},
    {SimdLevel::Avx512Gfni, TransposePairRunsAvx512},
#endif
};
constexpr LevelKernel<PairBytesFn> kPairByteKernels[] = {
    {SimdLevel::Plain, InterleavePairBytesPlain},
#if QUORVEL_X86_KERNELS
    {SimdLevel::Avx2, InterleavePairBytesAvx2},
    {SimdLevel::Avx512Gfni, InterleavePairBytesAvx512},
#endif
};

// The level asked for, held to what the processor runs.
SimdLevel Runnable(SimdLevel level) { return std::min(level, platform::ProcessorLevel()); }

}  // namespace

void InterleaveBits(uint8_t a, uint8_t b, uint8_t out[2]) {
    const uint16_t both = Interleave(a, b);
    out[0] = static_cast<uint8_t>(both >> 8);
    out[1] = static_cast<uint8_t>(both);
}

void InterleaveLines(const InterleaveJob& job) { InterleaveLinesAt(platform::ActiveLevel(), job); }

void InterleaveLinesAt(SimdLevel level, const InterleaveJob& job) {
    if (job.count <= 0 || job.outStride < 2 * job.count) return;
    platform::PickKernel(kInterleaveKernels, Runnable(level))(job);
}

void TransposePairRuns(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
    TransposePairRunsAt(platform::ActiveLevel(), planes, count, runs, n);
}

void TransposePairRunsAt(SimdLevel level, const uint8_t* const* planes, int count, const PairRun* runs,
                         int n) {
    platform::PickKernel(kPairRunKernels, Runnable(level))(planes, count, runs, n);
}

void InterleavePairBytes(uint8_t* bytes, int64_t words) {
    InterleavePairBytesAt(platform::ActiveLevel(), bytes, words);
}

void InterleavePairBytesAt(SimdLevel level, uint8_t* bytes, int64_t words) {
    platform::PickKernel(kPairByteKernels, Runnable(level))(bytes, words);
}

}  // namespace quorvel
