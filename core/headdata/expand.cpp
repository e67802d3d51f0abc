#include "headdata/expand.h"

#include <array>
#include <bit>
#include <cstring>

#include "headdata/line_geometry.h"

namespace quorvel {
namespace {

// For each drop value 1..3 and each source byte, the two destination bytes
// that byte expands to, as the 16-bit word that holds them in memory order:
// pixel k (bit 7 - k of the source) lands in the two bits 6 - 2 (k mod 4)
// of destination byte k / 4.
using ExpandTable = std::array<std::array<uint16_t, 256>, 4>;

constexpr ExpandTable MakeExpandTable() {
    ExpandTable table{};
    for (int value = 1; value < 4; ++value)
        for (int byte = 0; byte < 256; ++byte) {
            uint8_t out[2] = {0, 0};
            for (int k = 0; k < 8; ++k)
                if (byte & (0x80 >> k)) out[k / 4] |= static_cast<uint8_t>(value << (6 - 2 * (k % 4)));
            table[value][byte] = std::endian::native == std::endian::little
                                     ? static_cast<uint16_t>(out[0] | out[1] << 8)
                                     : static_cast<uint16_t>(out[0] << 8 | out[1]);
        }
    return table;
}

constexpr ExpandTable kExpand = MakeExpandTable();

// Four table words side by side in memory order: eight destination bytes.
inline uint64_t Join(uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3) {
    return std::endian::native == std::endian::little ? w0 | w1 << 16 | w2 << 32 | w3 << 48
                                                      : w0 << 48 | w1 << 32 | w2 << 16 | w3;
}

void ExpandLine(const uint8_t* src, uint8_t* dst, int64_t width, const std::array<uint16_t, 256>& table) {
    const int64_t full = width / 8;
    int64_t i = 0;
    for (; i + 4 <= full; i += 4) {
        uint64_t d;
        std::memcpy(&d, dst + 2 * i, 8);
        d |= Join(table[src[i]], table[src[i + 1]], table[src[i + 2]], table[src[i + 3]]);
        std::memcpy(dst + 2 * i, &d, 8);
    }
    for (; i < full; ++i) {
        const uint16_t word = table[src[i]];
        uint8_t bytes[2];
        std::memcpy(bytes, &word, 2);
        dst[2 * i] |= bytes[0];
        dst[2 * i + 1] |= bytes[1];
    }
    const int rest = static_cast<int>(width % 8);
    if (rest == 0) return;
    // Only the pixels below the width count; the bits after them are padding.
    const uint16_t word = table[src[full] & (0xFF00 >> rest) & 0xFF];
    uint8_t bytes[2];
    std::memcpy(bytes, &word, 2);
    dst[2 * full] |= bytes[0];
    if (rest > 4) dst[2 * full + 1] |= bytes[1];
}

}  // namespace

int ExpandTo2Bit(uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines,
                 int width) {
    if (level > 3) return 1;
    if (src == nullptr || dst == nullptr || blocks < 0 || lines < 0 || width < 0) return 0;
    const int64_t count = CheckedProduct(blocks, lines);
    const int64_t srcLine = PackedLineBytes(width, 1);
    const int64_t dstLine = PackedLineBytes(width, 2);
    if (count < 0 || CheckedProduct(count, dstLine) < 0) return 0;

    const auto& table = kExpand[level == 0 ? 1 : level];
    for (int64_t t = 0; t < count; ++t) ExpandLine(src + t * srcLine, dst + t * dstLine, width, table);
    return 1;
}

}  // namespace quorvel
