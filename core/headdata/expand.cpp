#include "headdata/expand.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_X86_KERNELS 1
#endif

#include "headdata/line_geometry.h"
#include "platform/simd_level.h"

namespace quorvel {
namespace {

// For each drop value 1..3 and each source byte, the two destination bytes
// that byte expands to, as the 16-bit word that holds them in memory order:
// pixel k (bit 7 - k of the source) lands in the two bits 6 - 2 (k mod 4)
// of destination byte k / 4.
using ExpandTable = std::array<std::array<uint16_t, 256>, 4>;

constexpr uint8_t ExpandNibble(int value, int nibble) {
    uint8_t out = 0;
    for (int k = 0; k < 4; ++k)
        if (nibble & (0x8 >> k)) out |= static_cast<uint8_t>(value << (6 - 2 * k));
    return out;
}

constexpr ExpandTable MakeExpandTable() {
    ExpandTable table{};
    for (int value = 1; value < 4; ++value)
        for (int byte = 0; byte < 256; ++byte) {
            const uint8_t first = ExpandNibble(value, byte >> 4), second = ExpandNibble(value, byte & 15);
            table[value][byte] = std::endian::native == std::endian::little
                                     ? static_cast<uint16_t>(first | second << 8)
                                     : static_cast<uint16_t>(first << 8 | second);
        }
    return table;
}

constexpr ExpandTable kExpand = MakeExpandTable();

// Four table words side by side in memory order: eight destination bytes.
inline uint64_t Join(uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3) {
    return std::endian::native == std::endian::little ? w0 | w1 << 16 | w2 << 32 | w3 << 48
                                                      : w0 << 48 | w1 << 32 | w2 << 16 | w3;
}

inline void OrWord(uint16_t word, uint8_t* dst, bool both) {
    uint8_t bytes[2];
    std::memcpy(bytes, &word, 2);
    dst[0] |= bytes[0];
    if (both) dst[1] |= bytes[1];
}

// Source bytes [from, full) of a line, then the partial last byte: only the
// pixels below the width count, the bits after them are padding.
void ExpandRest(const uint8_t* src, uint8_t* dst, int64_t from, int64_t width, int value) {
    const auto& table = kExpand[value];
    const int64_t full = width / 8;
    int64_t i = from;
    for (; i + 4 <= full; i += 4) {
        uint64_t d;
        std::memcpy(&d, dst + 2 * i, 8);
        d |= Join(table[src[i]], table[src[i + 1]], table[src[i + 2]], table[src[i + 3]]);
        std::memcpy(dst + 2 * i, &d, 8);
    }
    for (; i < full; ++i) OrWord(table[src[i]], dst + 2 * i, true);
    const int rest = static_cast<int>(width % 8);
    if (rest != 0) OrWord(table[src[full] & (0xFF00 >> rest) & 0xFF], dst + 2 * full, rest > 4);
}

using LineFn = void (*)(const uint8_t* src, uint8_t* dst, int64_t width, int value);

void ExpandLineWords(const uint8_t* src, uint8_t* dst, int64_t width, int value) {
    ExpandRest(src, dst, 0, width, value);
}

#if QUORVEL_X86_KERNELS
// The 16 expansions of a nibble, repeated in every 128-bit lane.
inline std::array<uint8_t, 64> NibbleLanes(int value) {
    std::array<uint8_t, 64> lanes{};
    for (int b = 0; b < 64; ++b) lanes[b] = ExpandNibble(value, b % 16);
    return lanes;
}

// Each source byte widened to a 16-bit word, then its high nibble as the
// word's first byte and its low nibble as the second: one byte shuffle gives
// both destination bytes.
__attribute__((target("avx2"))) void ExpandLineAvx2(const uint8_t* src, uint8_t* dst, int64_t width,
                                                    int value) {
    const auto lanes = NibbleLanes(value);
    const __m256i table = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.data()));
    const __m256i low = _mm256_set1_epi16(0x000F);
    const int64_t full = width / 8;
    int64_t i = 0;
    for (; i + 16 <= full; i += 16) {
        const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        const __m256i index = _mm256_or_si256(_mm256_srli_epi16(x, 4),
                                              _mm256_slli_epi16(_mm256_and_si256(x, low), 8));
        auto* at = reinterpret_cast<__m256i*>(dst + 2 * i);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_loadu_si256(at), _mm256_shuffle_epi8(table, index)));
    }
    ExpandRest(src, dst, i, width, value);
}

// The same 32 source bytes at a time; the last whole bytes go through a
// masked load and store.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void ExpandLineAvx512(const uint8_t* src, uint8_t* dst,
                                                                  int64_t width, int value) {
    const auto lanes = NibbleLanes(value);
    const __m512i table = _mm512_loadu_si512(lanes.data());
    const __m512i low = _mm512_set1_epi16(0x000F);
    const int64_t full = width / 8;
    for (int64_t i = 0; i < full; i += 32) {
        const int64_t n = full - i < 32 ? full - i : 32;
        const __mmask32 in = n == 32 ? ~__mmask32{0} : (__mmask32{1} << n) - 1;
        const __mmask64 out = n == 32 ? ~__mmask64{0} : (__mmask64{1} << (2 * n)) - 1;
        const __m512i x = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(in, src + i));
        const __m512i index = _mm512_or_si512(_mm512_srli_epi16(x, 4),
                                              _mm512_slli_epi16(_mm512_and_si512(x, low), 8));
        const __m512i old = _mm512_maskz_loadu_epi8(out, dst + 2 * i);
        _mm512_mask_storeu_epi8(dst + 2 * i, out, _mm512_or_si512(old, _mm512_shuffle_epi8(table, index)));
    }
    ExpandRest(src, dst, full, width, value);
}
#endif

constexpr platform::LevelKernel<LineFn> kLineKernels[] = {
    {platform::SimdLevel::Plain, ExpandLineWords},
#if QUORVEL_X86_KERNELS
    {platform::SimdLevel::Avx2, ExpandLineAvx2},
    {platform::SimdLevel::Avx512Gfni, ExpandLineAvx512},
#endif
};

}  // namespace

int ExpandTo2Bit(uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines,
                 int width) {
    return ExpandTo2BitAt(platform::ActiveLevel(), level, blocks, src, dst, lines, width);
}

int ExpandTo2BitAt(platform::SimdLevel simd, uint8_t level, int blocks, const uint8_t* src,
                   uint8_t* dst, int lines, int width) {
    if (level > 3) return 1;
    if (src == nullptr || dst == nullptr || blocks < 0 || lines < 0 || width < 0) return 0;
    const int64_t count = CheckedProduct(blocks, lines);
    const int64_t srcLine = PackedLineBytes(width, 1);
    const int64_t dstLine = PackedLineBytes(width, 2);
    if (count < 0 || CheckedProduct(count, dstLine) < 0) return 0;

    const LineFn expand = platform::PickKernel(kLineKernels, std::min(simd, platform::ProcessorLevel()));
    const int value = level == 0 ? 1 : level;
    for (int64_t t = 0; t < count; ++t) expand(src + t * srcLine, dst + t * dstLine, width, value);
    return 1;
}

}  // namespace quorvel
