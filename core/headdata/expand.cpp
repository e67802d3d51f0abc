#include "headdata/expand.h"

#include <array>
#include <cstring>

#include "headdata/line_geometry.h"

namespace quorvel {
namespace {

// For each drop value 1..3 and each source byte, the two destination bytes
// that byte expands to: pixel k (bit 7 - k of the source) lands in the two
// bits 6 - 2 (k mod 4) of destination byte k / 4.
using ExpandTable = std::array<std::array<std::array<uint8_t, 2>, 256>, 4>;

constexpr ExpandTable MakeExpandTable() {
    ExpandTable table{};
    for (int value = 1; value < 4; ++value)
        for (int byte = 0; byte < 256; ++byte)
            for (int k = 0; k < 8; ++k)
                if (byte & (0x80 >> k))
                    table[value][byte][k / 4] |= static_cast<uint8_t>(value << (6 - 2 * (k % 4)));
    return table;
}

constexpr ExpandTable kExpand = MakeExpandTable();

void OrWord(uint8_t* dst, const uint8_t* bits) {
    uint64_t d, o;
    std::memcpy(&d, dst, 8);
    std::memcpy(&o, bits, 8);
    d |= o;
    std::memcpy(dst, &d, 8);
}

void ExpandLine(const uint8_t* src, uint8_t* dst, int64_t width,
                const std::array<std::array<uint8_t, 2>, 256>& table) {
    const int64_t full = width / 8;
    int64_t i = 0;
    for (; i + 4 <= full; i += 4) {
        uint8_t out[8];
        for (int k = 0; k < 4; ++k) std::memcpy(out + 2 * k, table[src[i + k]].data(), 2);
        OrWord(dst + 2 * i, out);
    }
    for (; i < full; ++i) {
        dst[2 * i] |= table[src[i]][0];
        dst[2 * i + 1] |= table[src[i]][1];
    }
    const int rest = static_cast<int>(width % 8);
    if (rest == 0) return;
    // Only the pixels below the width count; the bits after them are padding.
    const auto& last = table[src[full] & (0xFF00 >> rest) & 0xFF];
    dst[2 * full] |= last[0];
    if (rest > 4) dst[2 * full + 1] |= last[1];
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
