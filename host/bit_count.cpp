/*
 * Counts set bits, or 2-bit pixels holding a drop, in a byte range, with one kernel per processor
 * level. Each kernel reads 8 or 64 bytes per step and hands what is left to a narrower loop, down
 * to single bytes. There is one kernel table for each kind of count. CountBits and CountDrops each
 * pick their kernel from the active level on their first call and reuse it after that.
 */
#include "host/bit_count.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace host {
namespace {

// The bits that count in a word: every bit, or one per 2-bit pixel with a
// drop (the pixel's high bit position).
template <bool kDrops>
constexpr uint64_t Counted(uint64_t w) {
    // For 2-bit pixels the shift puts each pixel's low bit under its high bit, so the mask keeps
    // one bit per nonzero pixel: 0b01, 0b10 and 0b11 leave one bit each, 0b00 leaves none. The
    // mask also drops the bit pushed into the next byte, so the count does not depend on byte
    // order.
    return kDrops ? (w | w << 1) & 0xAAAAAAAAAAAAAAAAull : w;
}

template <bool kDrops>
uint64_t CountTail(const uint8_t* bytes, size_t count) {
    uint64_t bits = 0;
    // Each byte is counted on its own, so a tail of any length up to 7 bytes works.
    for (size_t i = 0; i < count; ++i) bits += uint64_t(std::popcount(Counted<kDrops>(bytes[i]) & 0xFF));
    return bits;
}

template <bool kDrops>
uint64_t CountPlain(const uint8_t* bytes, size_t count) {
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        // The memcpy permits unaligned input, and the popcount is the same in either byte order.
        std::memcpy(&w, bytes + i, 8);
        bits += uint64_t(std::popcount(Counted<kDrops>(w)));
    }
    return bits + CountTail<kDrops>(bytes + i, count - i);
}

#if defined(__x86_64__)
// Every processor with 256-bit vectors has the population count instruction.
template <bool kDrops>
__attribute__((target("popcnt"))) uint64_t CountPopcnt(const uint8_t* bytes, size_t count) {
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        bits += uint64_t(__builtin_popcountll(Counted<kDrops>(w)));
    }
    return bits + CountTail<kDrops>(bytes + i, count - i);
}

// 64 bytes at a time: each nibble's count from a 16-entry table, summed per
// 8 bytes by the sum of absolute differences against zero.
template <bool kDrops>
__attribute__((target("avx512f,avx512bw"))) uint64_t CountAvx512(const uint8_t* bytes, size_t count) {
    // The 16 nibble counts repeat in each 128-bit lane because the byte shuffle looks up entries
    // only within its own lane.
    static constexpr uint8_t kNibbleBits[64] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                                0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                                0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                                0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const __m512i table = _mm512_loadu_si512(kNibbleBits);
    const __m512i low = _mm512_set1_epi8(0x0F);
    const __m512i high = _mm512_set1_epi8(char(0xAA));
    __m512i sums = _mm512_setzero_si512();
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        __m512i v = _mm512_loadu_si512(bytes + i);
        // Adding v to itself shifts each byte left with no carry into the next byte, which gives
        // the same per-pixel mask as Counted.
        if (kDrops) v = _mm512_and_si512(_mm512_or_si512(v, _mm512_add_epi8(v, v)), high);
        // The 16-bit shift leaks the neighbouring byte's bits into the top nibble, but the 0x0F
        // mask removes them before the lookup.
        const __m512i n = _mm512_add_epi8(_mm512_shuffle_epi8(table, _mm512_and_si512(v, low)),
                                          _mm512_shuffle_epi8(table, _mm512_and_si512(_mm512_srli_epi16(v, 4), low)));
        // Each byte holds at most 8, so each 64-bit lane gains at most 64 per step and cannot
        // overflow.
        sums = _mm512_add_epi64(sums, _mm512_sad_epu8(n, _mm512_setzero_si512()));
    }
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, sums);
    uint64_t bits = 0;
    for (const uint64_t lane : lanes) bits += lane;
    // The remaining fewer than 64 bytes go to the popcnt kernel.
    return bits + CountPopcnt<kDrops>(bytes + i, count - i);
}
#endif

template <bool kDrops>
constexpr platform::LevelKernel<CountBitsFn> kKernels[] = {
    {platform::SimdLevel::Plain, CountPlain<kDrops>},
#if defined(__x86_64__)
    {platform::SimdLevel::Avx2, CountPopcnt<kDrops>},
    {platform::SimdLevel::Avx512Gfni, CountAvx512<kDrops>},
#endif
};

}  // namespace

CountBitsFn CountBitsAt(platform::SimdLevel level) { return platform::PickKernel(kKernels<false>, level); }
CountBitsFn CountTwoBitDropsAt(platform::SimdLevel level) { return platform::PickKernel(kKernels<true>, level); }

uint64_t CountBits(const uint8_t* bytes, size_t count) {
    static const CountBitsFn kernel = CountBitsAt(platform::ActiveLevel());
    return kernel(bytes, count);
}

uint64_t CountDrops(const uint8_t* bytes, size_t count, uint32_t bits) {
    static const CountBitsFn twoBit = CountTwoBitDropsAt(platform::ActiveLevel());
    // A width of 1 is a plain bit count; any other width is taken as 2-bit pixels, so the byte
    // 0b11000110 counts 3 drops.
    return bits == 1 ? CountBits(bytes, count) : twoBit(bytes, count);
}

}  // namespace host
