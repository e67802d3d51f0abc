#include "reader/bit_runs.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/simd_level.h"

namespace quorvel {
namespace {

// The buffer's next 8 bytes as one word, the first byte in the top bits.
inline uint64_t LoadBE(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline void StoreBE(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

inline uint64_t LoadNative(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void StoreNative(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// True when `count` bits from `bit` on lie inside a buffer of `bytes`.
inline bool RunFits(size_t bytes, int64_t bit, int64_t count) {
    if (bit < 0 || count < 0) return false;
    const uint64_t total = uint64_t{bytes} * 8;
    return uint64_t(bit) <= total && uint64_t(count) <= total - uint64_t(bit);
}

// `n` (1 to 64) bits of `src` from `bit` on, placed in the top bits of the
// result; the bits below are 0. The caller has checked that the run fits.
inline uint64_t LoadBits(const uint8_t* src, size_t bytes, uint64_t bit, unsigned n) {
    const size_t at = bit >> 3;
    const unsigned shift = bit & 7;
    uint64_t v = 0;
    if (at + 8 <= bytes) {
        v = LoadBE(src + at);
    } else {
        for (size_t i = 0; at + i < bytes; ++i) v |= uint64_t{src[at + i]} << (56 - 8 * i);
    }
    if (shift != 0) {
        v <<= shift;
        // The run reaches into a ninth byte, which then exists.
        if (n > 64 - shift) v |= src[at + 8] >> (8 - shift);
    }
    return v & (~uint64_t{0} << (64 - n));
}

// ORs `n` bits (top bits of `v`) into `dst` at `bit`; n <= 64 - bit % 8, so
// they lie within the 8 bytes from bit / 8 on.
inline void OrBits(uint8_t* dst, size_t bytes, uint64_t bit, uint64_t v, unsigned n) {
    const size_t at = bit >> 3;
    const uint64_t w = v >> (bit & 7);
    if (at + 8 <= bytes) {
        StoreBE(dst + at, LoadBE(dst + at) | w);
        return;
    }
    const size_t last = (bit + n - 1) >> 3;
    for (size_t i = at; i <= last; ++i) dst[i] |= uint8_t(w >> (56 - 8 * (i - at)));
}

// Whole bytes ORed word by word, then the run's last partial byte.
void OrAlignedRun(uint8_t* dst, const uint8_t* src, uint64_t count) {
    const size_t whole = count >> 3;
    size_t i = 0;
    for (; i + 8 <= whole; i += 8) StoreNative(dst + i, LoadNative(dst + i) | LoadNative(src + i));
    for (; i < whole; ++i) dst[i] |= src[i];
    if (const unsigned tail = count & 7) dst[whole] |= uint8_t(src[whole] & (0xFF00u >> tail));
}

// ANDs the whole periods of `row` with the pattern, a fixed number of words
// each so that the compiler keeps them in registers; the bytes done.
template <size_t kPeriod>
size_t AndPeriods(uint8_t* row, size_t bytes, const uint8_t* pattern) {
    uint64_t words[kPeriod / 8];
    for (size_t w = 0; w < kPeriod / 8; ++w) words[w] = LoadNative(pattern + 8 * w);
    size_t k = 0;
    for (; k + kPeriod <= bytes; k += kPeriod)
        for (size_t w = 0; w < kPeriod / 8; ++w) StoreNative(row + k + 8 * w, LoadNative(row + k + 8 * w) & words[w]);
    return k;
}

constexpr std::array<uint8_t, 256> MakeTable(bool pixels2) {
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        if (pixels2) {
            for (unsigned p = 0; p < 4; ++p) r |= ((b >> (2 * p)) & 3u) << (6 - 2 * p);
        } else {
            for (unsigned i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
        }
        t[b] = uint8_t(r);
    }
    return t;
}

// Each byte of a word with its bits (or its 2-bit pixels) reversed in place.
inline uint64_t ReverseWithinBytes(uint64_t x, bool pixels2) {
    if (!pixels2) x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    return ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// The 8 bytes at p in reverse order, each reversed within itself.
inline uint64_t MirrorWord(const uint8_t* p, bool pixels2) {
    return ReverseWithinBytes(__builtin_bswap64(LoadNative(p)), pixels2);
}

#if defined(__x86_64__)
// Nibble tables for the byte-shuffle mirror: a byte's reversal is the
// reversal of its low nibble moved up, ORed with that of its high nibble.
constexpr std::array<uint8_t, 16> MakeNibbleTable(bool pixels2, bool moveUp) {
    std::array<uint8_t, 16> t{};
    for (unsigned n = 0; n < 16; ++n) {
        const unsigned r =
            pixels2 ? ((n & 3u) << 2) | (n >> 2) : ((n & 1u) << 3) | ((n & 2u) << 1) | ((n & 4u) >> 1) | (n >> 3);
        t[n] = uint8_t(moveUp ? r << 4 : r);
    }
    return t;
}

// The 8 x 8 bit matrix of the affine transform that moves bit `From(i)` of
// a byte to bit i: row 7 - i (byte 7 - i of the word) selects the source bit.
constexpr uint64_t MakeReverseAffine(bool pixels2) {
    uint64_t m = 0;
    for (unsigned i = 0; i < 8; ++i) {
        const unsigned from = pixels2 ? 6 - 2 * (i / 2) + i % 2 : 7 - i;
        m |= uint64_t{1u << from} << (8 * (7 - i));
    }
    return m;
}

constexpr uint64_t kReverseBitsAffine = MakeReverseAffine(false);
constexpr uint64_t kReversePixelsAffine = MakeReverseAffine(true);
static_assert(kReverseBitsAffine == 0x8040201008040201ull);

constexpr std::array<uint8_t, 16> kNibbleBitsUp = MakeNibbleTable(false, true);
constexpr std::array<uint8_t, 16> kNibbleBits = MakeNibbleTable(false, false);
constexpr std::array<uint8_t, 16> kNibblePixelsUp = MakeNibbleTable(true, true);
constexpr std::array<uint8_t, 16> kNibblePixels = MakeNibbleTable(true, false);

__attribute__((target("ssse3"))) inline __m128i MirrorBlock(__m128i v, __m128i up, __m128i down) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i reversed = _mm_or_si128(_mm_shuffle_epi8(up, _mm_and_si128(v, low)),
                                          _mm_shuffle_epi8(down, _mm_and_si128(_mm_srli_epi16(v, 4), low)));
    return _mm_shuffle_epi8(reversed, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

// Mirrors 16-byte blocks from both ends while 32 or more bytes remain
// between them; returns the bytes done at each end.
__attribute__((target("ssse3"))) size_t MirrorBlocksSsse3(uint8_t* row, size_t bytes, bool pixels2) {
    const __m128i up =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>((pixels2 ? kNibblePixelsUp : kNibbleBitsUp).data()));
    const __m128i down =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>((pixels2 ? kNibblePixels : kNibbleBits).data()));
    size_t i = 0;
    for (size_t j = bytes; j - i >= 32; i += 16, j -= 16) {
        __m128i* front = reinterpret_cast<__m128i*>(row + i);
        __m128i* back = reinterpret_cast<__m128i*>(row + j - 16);
        const __m128i a = _mm_loadu_si128(front), b = _mm_loadu_si128(back);
        _mm_storeu_si128(front, MirrorBlock(b, up, down));
        _mm_storeu_si128(back, MirrorBlock(a, up, down));
    }
    return i;
}

// Mirrors `src` into `dst` 16 bytes at a time while 16 or more remain;
// returns the bytes done. The source is read forward: it usually comes from
// memory, where a descending read is several times slower.
__attribute__((target("ssse3"))) size_t MirrorCopyBlocksSsse3(uint8_t* dst, const uint8_t* src, size_t bytes,
                                                              bool pixels2) {
    const __m128i up =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>((pixels2 ? kNibblePixelsUp : kNibbleBitsUp).data()));
    const __m128i down =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>((pixels2 ? kNibblePixels : kNibbleBits).data()));
    size_t j = 0;
    for (; bytes - j >= 16; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + bytes - j - 16), MirrorBlock(v, up, down));
    }
    return j;
}

// The same 32 bytes at a time: one affine transform over GF(2) reverses the
// bits (or the 2-bit pixels) of every byte, two shuffles the byte order.
__attribute__((target("avx2,gfni"))) size_t MirrorCopyBlocksGfni(uint8_t* dst, const uint8_t* src, size_t bytes,
                                                                 bool pixels2) {
    const __m256i matrix = _mm256_set1_epi64x(int64_t(pixels2 ? kReversePixelsAffine : kReverseBitsAffine));
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                                             10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    size_t j = 0;
    for (; bytes - j >= 32; j += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
        v = _mm256_gf2p8affine_epi64_epi8(v, matrix, 0);
        v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + bytes - j - 32), v);
    }
    return j;
}

#endif

// Blocks that no vector kernel of the level takes: none.
size_t NoBlocks(uint8_t*, size_t, bool) { return 0; }
size_t NoCopyBlocks(uint8_t*, const uint8_t*, size_t, bool) { return 0; }

using MirrorFn = size_t (*)(uint8_t*, size_t, bool);
using MirrorCopyFn = size_t (*)(uint8_t*, const uint8_t*, size_t, bool);

// The row mirror's block kernels by level: each returns the bytes it did,
// the word loop the rest.
constexpr platform::LevelKernel<MirrorFn> kMirrorKernels[] = {
    {platform::SimdLevel::Plain, NoBlocks},
#if defined(__x86_64__)
    {platform::SimdLevel::Ssse3, MirrorBlocksSsse3},
#endif
};
constexpr platform::LevelKernel<MirrorCopyFn> kMirrorCopyWideKernels[] = {
    {platform::SimdLevel::Plain, NoCopyBlocks},
#if defined(__x86_64__)
    {platform::SimdLevel::Avx2Gfni, MirrorCopyBlocksGfni},
#endif
};
constexpr platform::LevelKernel<MirrorCopyFn> kMirrorCopyKernels[] = {
    {platform::SimdLevel::Plain, NoCopyBlocks},
#if defined(__x86_64__)
    {platform::SimdLevel::Ssse3, MirrorCopyBlocksSsse3},
#endif
};

}  // namespace

const std::array<uint8_t, 256> kReverseBits = MakeTable(false);
const std::array<uint8_t, 256> kReversePixels2 = MakeTable(true);

bool OrBitRun(uint8_t* dst, size_t dstBytes, int64_t dstBit, const uint8_t* src, size_t srcBytes, int64_t srcBit,
              int64_t count) {
    if (dst == nullptr || src == nullptr || !RunFits(dstBytes, dstBit, count) || !RunFits(srcBytes, srcBit, count))
        return false;
    if (((dstBit | srcBit) & 7) == 0) {
        OrAlignedRun(dst + (dstBit >> 3), src + (srcBit >> 3), uint64_t(count));
        return true;
    }
    uint64_t d = uint64_t(dstBit), s = uint64_t(srcBit), left = uint64_t(count);
    while (left > 0) {
        // The first chunk brings the destination to a byte boundary; after
        // that each chunk fills 8 destination bytes.
        const unsigned room = 64 - unsigned(d & 7);
        const unsigned n = left < room ? unsigned(left) : room;
        OrBits(dst, dstBytes, d, LoadBits(src, srcBytes, s, n), n);
        d += n, s += n, left -= n;
    }
    return true;
}

bool ClearBitRun(uint8_t* buf, size_t bytes, int64_t bit, int64_t count) {
    if (buf == nullptr || !RunFits(bytes, bit, count)) return false;
    if (count == 0) return true;
    const uint64_t first = uint64_t(bit) >> 3;
    const uint64_t lastBit = uint64_t(bit) + uint64_t(count) - 1;
    const uint64_t last = lastBit >> 3;
    const uint8_t head = uint8_t(0xFFu >> (bit & 7));              // bits from `bit` to the byte's end
    const uint8_t tail = uint8_t(0xFF00u >> ((lastBit & 7) + 1));  // bits up to lastBit
    if (first == last) {
        buf[first] &= uint8_t(~(head & tail));
        return true;
    }
    buf[first] &= uint8_t(~head);
    std::memset(buf + first + 1, 0, last - first - 1);
    buf[last] &= uint8_t(~tail);
    return true;
}

void MirrorBytes(uint8_t* row, size_t bytes, int bitsPerPixel) {
    const bool pixels2 = bitsPerPixel != 1;
    const std::array<uint8_t, 256>& table = pixels2 ? kReversePixels2 : kReverseBits;
    size_t i = 0, j = bytes;
    i = platform::PickKernel(kMirrorKernels)(row, bytes, pixels2);
    j = bytes - i;
    for (; j - i >= 16; i += 8, j -= 8) {
        const uint64_t front = MirrorWord(row + i, pixels2);
        const uint64_t back = MirrorWord(row + j - 8, pixels2);
        StoreNative(row + i, back);
        StoreNative(row + j - 8, front);
    }
    for (; j - i >= 2; ++i, --j) {
        const uint8_t front = row[i];
        row[i] = table[row[j - 1]];
        row[j - 1] = table[front];
    }
    if (j - i == 1) row[i] = table[row[i]];
}

void MirrorCopy(uint8_t* dst, const uint8_t* src, size_t bytes, int bitsPerPixel) {
    const bool pixels2 = bitsPerPixel != 1;
    const std::array<uint8_t, 256>& table = pixels2 ? kReversePixels2 : kReverseBits;
    // The bytes short of whole 16-byte blocks go first, to the end of `dst`:
    // the blocks then land on 16-byte offsets, where the density pass reads
    // them back at once (a load across two fresh stores waits for both).
    const size_t head = bytes % 16;
    for (size_t j = 0; j < head; ++j) dst[bytes - 1 - j] = table[src[j]];
    src += head;
    bytes -= head;
    size_t j = 0;
    // The 32-byte blocks leave at most one 16-byte block for the 128-bit
    // kernel.
    const platform::SimdLevel level = platform::ActiveLevel();
    j = platform::PickKernel(kMirrorCopyWideKernels, level)(dst, src, bytes, pixels2);
    j += platform::PickKernel(kMirrorCopyKernels, level)(dst, src + j, bytes - j, pixels2);
    for (; j < bytes; j += 8) StoreNative(dst + bytes - j - 8, MirrorWord(src + j, pixels2));
}

void AndRepeating(uint8_t* row, size_t bytes, const uint8_t* pattern, size_t period) {
    if (period == 32 || period == 64) {
        const size_t k = period == 32 ? AndPeriods<32>(row, bytes, pattern) : AndPeriods<64>(row, bytes, pattern);
        for (size_t i = 0; k + i < bytes; ++i) row[k + i] &= pattern[i];
        return;
    }
    for (size_t k = 0; period != 0 && k < bytes; ++k) row[k] &= pattern[k % period];
}

}  // namespace quorvel
