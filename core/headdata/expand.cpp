/*
 * Widens 1-bit pass lines to 2 bits per pixel by ORing one drop value into each set pixel. A
 * compile-time table gives the two destination bytes of every source byte for each value. The
 * plain kernel ORs four table words into the destination 64 bits at a time, and the vector kernels
 * hand the bytes they leave to ExpandRest. ExpandTo2BitAt checks sizes, picks the kernel for the
 * lower of the requested and processor levels, and widens blocks x lines lines one after another.
 */
#include "headdata/expand.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "headdata/expand_kernels.h"
#include "headdata/line_geometry.h"
#include "platform/simd_level.h"

namespace quorvel {
namespace kernels {
namespace {

// For each drop value 1..3 and each source byte, the two destination bytes
// that byte expands to, as the 16-bit word that holds them in memory order:
// pixel k (bit 7 - k of the source) lands in the two bits 6 - 2 (k mod 4)
// of destination byte k / 4.
using ExpandTable = std::array<std::array<uint16_t, 256>, 4>;

// Row 0 stays all zeros; it is never read, because ExpandTo2BitAt turns level 0 into value 1.
constexpr ExpandTable MakeExpandTable() {
    ExpandTable table{};
    for (int value = 1; value < 4; ++value)
        for (int byte = 0; byte < 256; ++byte) {
            const uint8_t first = ExpandNibble(value, byte >> 4), second = ExpandNibble(value, byte & 15);
            // The first destination byte (high nibble, pixels 0 to 3) is placed where it lands at
            // the lower address when the word is copied to memory, whatever the byte order.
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

}  // namespace

void ExpandRest(const uint8_t* src, uint8_t* dst, int64_t from, int64_t width, int value) {
    const auto& table = kExpand[value];
    const int64_t full = width / 8;
    int64_t i = from;
    // Read, OR, write: bits already in the destination are kept.
    for (; i + 4 <= full; i += 4) {
        uint64_t d;
        std::memcpy(&d, dst + 2 * i, 8);
        d |= Join(table[src[i]], table[src[i + 1]], table[src[i + 2]], table[src[i + 3]]);
        std::memcpy(dst + 2 * i, &d, 8);
    }
    for (; i < full; ++i) OrWord(table[src[i]], dst + 2 * i, true);
    const int rest = static_cast<int>(width % 8);
    // For width 13, full is 1 and rest is 5, so the mask 0xF8 keeps pixels 8 to 12. Pixels 4 and
    // above fall in the second byte, so that byte is touched only when rest exceeds 4.
    if (rest != 0) OrWord(table[src[full] & (0xFF00 >> rest) & 0xFF], dst + 2 * full, rest > 4);
}

void ExpandLineWords(const uint8_t* src, uint8_t* dst, int64_t width, int value) {
    ExpandRest(src, dst, 0, width, value);
}

}  // namespace kernels

namespace {

using LineFn = void (*)(const uint8_t* src, uint8_t* dst, int64_t width, int value);

constexpr platform::LevelKernel<LineFn> kLineKernels[] = {
    {platform::SimdLevel::Plain, kernels::ExpandLineWords},
#if QUORVEL_X86_KERNELS
    {platform::SimdLevel::Avx2, kernels::ExpandLineAvx2},
    {platform::SimdLevel::Avx512Gfni, kernels::ExpandLineAvx512},
#endif
};

}  // namespace

int ExpandTo2Bit(uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines, int width) {
    return ExpandTo2BitAt(platform::ActiveLevel(), level, blocks, src, dst, lines, width);
}

int ExpandTo2BitAt(platform::SimdLevel simd, uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines,
                   int width) {
    // This test comes before the null and size checks, so a level above 3 returns 1 even for null
    // buffers.
    if (level > 3) return 1;
    if (src == nullptr || dst == nullptr || blocks < 0 || lines < 0 || width < 0) return 0;
    const int64_t count = CheckedProduct(blocks, lines);
    const int64_t srcLine = PackedLineBytes(width, 1);
    const int64_t dstLine = PackedLineBytes(width, 2);
    // The source lines are half as long, so bounding the destination total also bounds the source.
    if (count < 0 || CheckedProduct(count, dstLine) < 0) return 0;

    // Taking the minimum means a requested level the processor lacks falls back to one it runs.
    const LineFn expand = platform::PickKernel(kLineKernels, std::min(simd, platform::ProcessorLevel()));
    const int value = level == 0 ? 1 : level;
    for (int64_t t = 0; t < count; ++t) expand(src + t * srcLine, dst + t * dstLine, width, value);
    return 1;
}

}  // namespace quorvel
