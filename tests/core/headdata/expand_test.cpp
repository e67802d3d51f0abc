/*
 * Checks the 1-bit to 2-bit pixel expansion against a per-pixel model: each set source bit ORs a
 * 2-bit value chosen by the level into the destination, and clear bits leave the destination as it
 * was. The random test runs every SIMD kernel the machine offers through ExpandTo2BitAt. The table
 * cases pin single pixels, levels and the OR. The last two tests cover refused arguments and the
 * core layer's slot, which takes the same arguments.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame/core_layer.h"
#include "headdata/expand.h"

#include "support/simd_levels.h"

namespace {

using quorvel::ExpandTo2Bit;
using Bytes = std::vector<uint8_t>;

// Bytes per line, padded to a multiple of 4: width 33 gives (33 + 31) / 8 = 8 bytes at 1 bit and
// (66 + 31) / 8 = 12 at 2 bits, while width 1 at 1 bit still takes 4.
int LineBytes(int width, int bits) { return ((width * bits + 31) / 8) & ~3; }

// Per-pixel model of the expansion, written from the pixel packing rules.
void ReferenceExpand(uint8_t level, int lines, const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int width) {
    // Levels above 3 write nothing, and level 0 writes value 1, so the written value is 1, 1, 2 or
    // 3 for levels 0 to 3.
    if (level > 3) return;
    const int value = level == 0 ? 1 : level;
    const int s = LineBytes(width, 1), d = LineBytes(width, 2);
    // Source pixel 0 is the top bit of its byte and lands in the top two bits of its destination
    // byte: pixel 2 at level 3 gives 3 << (6 - 4) = 0x0C.
    for (int t = 0; t < lines; ++t)
        for (int k = 0; k < width; ++k)
            if (src[t * s + k / 8] & (0x80 >> (k % 8)))
                dst[t * d + k / 4] |= static_cast<uint8_t>(value << (6 - 2 * (k % 4)));
}

// Widths around the vector blocks of 16 and 32 source bytes (128 and 256
// pixels): whole and partial blocks, a partial last byte, several lines.
TEST(ExpandTo2Bit, EveryKernelMatchesPerPixelModelOnRandomData) {
    // blocks times lines is the total number of lines in the buffers, but the kernel receives
    // blocks and lines as separate arguments.
    struct Case {
        int width, blocks, lines;
    } cases[] = {
        {1, 1, 3},   {7, 2, 2},   {8, 1, 1},   {12, 3, 2},  {33, 2, 3},  {100, 1, 4},  {127, 1, 2},   {128, 2, 1},
        {129, 1, 3}, {255, 1, 2}, {256, 1, 2}, {263, 2, 2}, {520, 1, 3}, {7200, 2, 2}, {16001, 1, 2},
    };
    // The generator is reseeded inside the lambda, so every SIMD kernel sees the same source and
    // destination bytes.
    testsupport::ForEachMachineLevel([&](platform::SimdLevel simd) {
        std::mt19937 rng(7);
        for (const Case& c : cases)
            for (int level = 0; level <= 4; ++level) {
                const int lines = c.blocks * c.lines;
                std::vector<uint8_t> src(lines * LineBytes(c.width, 1)), dst(lines * LineBytes(c.width, 2));
                // The model reads only bits below the width, so a kernel that expands any padding
                // bit fails the comparison.
                for (auto& b : src) b = static_cast<uint8_t>(rng());  // padding bits set too
                // ANDing two draws leaves about a quarter of the bits set, so the OR into existing
                // pixels is checked while most pixels still start clear.
                for (auto& b : dst) b = static_cast<uint8_t>(rng() & rng());
                std::vector<uint8_t> expected = dst;
                ReferenceExpand(static_cast<uint8_t>(level), lines, src, expected, c.width);
                // Success is 1 for every level, including level 4, which writes nothing.
                EXPECT_EQ(quorvel::ExpandTo2BitAt(simd, static_cast<uint8_t>(level), c.blocks, src.data(), dst.data(),
                                                  c.lines, c.width),
                          1);
                EXPECT_EQ(dst, expected) << "width " << c.width << " level " << level;
            }
    });
}

TEST(ExpandTo2Bit, EdgeCasesOfLevelsWidthAndOr) {
    struct Case {
        const char* name;
        uint8_t level;
        int width;
        std::vector<uint8_t> src, dstBefore, dstAfter;
    } cases[] = {
        {"level 4 writes nothing", 4, 8, {0xFF, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"level 0 writes value 1", 0, 8, {0x80, 0, 0, 0}, {0, 0, 0, 0}, {0x40, 0, 0, 0}},
        {"level 1", 1, 8, {0x81, 0, 0, 0}, {0, 0, 0, 0}, {0x40, 0x01, 0, 0}},
        {"level 3", 3, 8, {0x20, 0, 0, 0}, {0, 0, 0, 0}, {0x0C, 0, 0, 0}},
        {"ORs into a pixel at 2", 1, 8, {0x80, 0, 0, 0}, {0x80, 0, 0, 0}, {0xC0, 0, 0, 0}},
        {"clear pixels keep the destination", 2, 8, {0x00, 0, 0, 0}, {0x5A, 0, 0, 0}, {0x5A, 0, 0, 0}},
        // width 33: 8 source bytes, 12 destination bytes; pixel 32 is bit 7 of
        // source byte 4 and lands in bits 7 and 6 of destination byte 8.
        {"pixel 32 of width 33",
         3,
         33,
         {0, 0, 0, 0, 0x80, 0, 0, 0},
         std::vector<uint8_t>(12, 0),
         {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0}},
    };
    // Each case is a single block of a single line.
    for (Case& c : cases) {
        std::vector<uint8_t> dst = c.dstBefore;
        EXPECT_EQ(ExpandTo2Bit(c.level, 1, c.src.data(), dst.data(), 1, c.width), 1) << c.name;
        EXPECT_EQ(dst, c.dstAfter) << c.name;
    }
}

// Null buffers or a negative block, line or width count return 0 with no write, while zero blocks
// succeed with nothing written.
TEST(ExpandTo2Bit, RefusesRequestsItCannotServe) {
    std::vector<uint8_t> src(8, 0xFF), dst(8, 0);
    EXPECT_EQ(ExpandTo2Bit(1, 1, nullptr, dst.data(), 1, 8), 0);
    EXPECT_EQ(ExpandTo2Bit(1, 1, src.data(), nullptr, 1, 8), 0);
    EXPECT_EQ(ExpandTo2Bit(1, -1, src.data(), dst.data(), 1, 8), 0);
    EXPECT_EQ(ExpandTo2Bit(1, 1, src.data(), dst.data(), -2, 8), 0);
    EXPECT_EQ(ExpandTo2Bit(1, 1, src.data(), dst.data(), 1, -8), 0);
    EXPECT_EQ(dst, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(ExpandTo2Bit(1, 0, src.data(), dst.data(), 1, 8), 1);  // nothing to expand
    EXPECT_EQ(dst, std::vector<uint8_t>(8, 0));
}

TEST(ExpandTo2Bit, SlotTakesLevelBlocksBuffersLinesAndWidth) {
    quorvel::CQuorvelCoreLayer layer;
    const Bytes src = {0x80, 0, 0, 0, 0x01, 0, 0, 0, 0xFF, 0, 0, 0};
    std::vector<uint8_t> dst(3 * 4, 0);
    EXPECT_EQ(layer.ExpandTo2Bit(2, 3, src.data(), dst.data(), 1, 8), 1);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0x80, 0, 0, 0, 0, 0x02, 0, 0, 0xAA, 0xAA, 0, 0}));
}

}  // namespace
