// 512-bit byte levels: 16 bytes a step, each nibble's level from a table
// shuffle, widened to the 32-bit totals.
#include "host/byte_levels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace host {

// GCC's 512-bit widening intrinsics start from an undefined vector it then
// reports as maybe uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Each byte's level: its two nibbles' levels from the table, added.
__attribute__((target("avx512f,avx512bw,avx512vl"))) __m512i WidenedLevels(__m128i table, __m128i bytes) {
    const __m128i low = _mm_set1_epi8(0x0F);
    return _mm512_cvtepu8_epi32(_mm_add_epi8(_mm_shuffle_epi8(table, _mm_and_si128(bytes, low)),
                                             _mm_shuffle_epi8(table, _mm_and_si128(_mm_srli_epi16(bytes, 4), low))));
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vl"))) void AddByteLevelsAvx512(const uint8_t* bytes,
                                                                              const uint8_t* heads, size_t count,
                                                                              uint8_t keep, const NibbleLevels& levels,
                                                                              uint32_t weight, uint32_t* all,
                                                                              uint32_t* head) {
    if (count == 0) return;
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels.data()));
    const __m512i w = _mm512_set1_epi32(int(weight));
    // The last byte goes through `keep`: the vector steps stop before it.
    const size_t whole = count - 1;
    size_t i = 0;
    for (; i + 16 <= whole; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i h = _mm_and_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(heads + i)));
        const __m512i sumAll = _mm512_mullo_epi32(WidenedLevels(table, b), w);
        const __m512i sumHead = _mm512_mullo_epi32(WidenedLevels(table, h), w);
        _mm512_storeu_si512(all + i, _mm512_add_epi32(_mm512_loadu_si512(all + i), sumAll));
        _mm512_storeu_si512(head + i, _mm512_add_epi32(_mm512_loadu_si512(head + i), sumHead));
    }
    AddByteLevelsPlain(bytes + i, heads + i, count - i, keep, levels, weight, all + i, head + i);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace host
#endif
