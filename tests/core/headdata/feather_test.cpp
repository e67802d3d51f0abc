/*
 * Checks the feather mask builder against a reference that first clears a ramp of leading pixels
 * on each 7200-pixel, 2-bit line. The reference then scatters each line's remaining nonzero pixels
 * to random positions as level 3 using the C rand sequence, and writes the bitwise inverse.
 * Because both sides draw from std::rand, each comparison reseeds with srand before each call.
 * Further tests check the per-line count of level-3 pixels, an all-zero mask, refused arguments
 * that leave both buffers untouched, and that the core layer's slot matches the free function for
 * the same seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <list>
#include <random>
#include <vector>

#include "frame/core_layer.h"
#include "headdata/feather.h"

namespace {

using quorvel::BuildFeatherMaskPair;

// Pixels per line: at 2 bits each a line needs 1800 bytes, which is why a stride of 1799 is
// refused below.
constexpr int kPixels = 7200;

// Pixel 0 sits in the low two bits of its byte here, the reverse of the ordering used in the
// expansion test.
int Pixel(const uint8_t* line, int p) { return (line[p / 4] >> (2 * (p % 4))) & 3; }

int RampCount(int k, int lines, double r) {
    const int n = lines - k;
    return static_cast<int>(((1 - r) + n * (2 * r - 1) / lines) * kPixels);
}

// The feathering pair as the rules state it: ramp pixel by pixel, then per
// line an ordered list of flags walked from its head for every draw.
void ReferencePair(std::vector<uint8_t>& mask, std::vector<uint8_t>& inverse, int lines, int lineBytes, double r) {
    for (int k = 0; k < lines; ++k) {
        uint8_t* line = mask.data() + k * lineBytes;
        for (int p = 0; p < RampCount(k, lines, r); ++p) line[p / 4] &= ~(3 << (2 * (p % 4)));
    }
    for (int k = 0; k < lines; ++k) {
        uint8_t* line = mask.data() + k * lineBytes;
        std::list<uint8_t> flags;
        // Any nonzero level counts as set, so pixels at level 1 or 2 come out as 3.
        for (int p = 0; p < kPixels; ++p) flags.push_back(Pixel(line, p) != 0);
        std::vector<uint8_t> out(kPixels, 0);
        for (int i = 0; i < kPixels; ++i) {
            const int remaining = kPixels - i;
            // Scales a draw in 0..32765 to an index below remaining: with 7200 remaining, a draw
            // of 16383 gives 3600.
            const int idx = static_cast<int>((std::abs(std::rand()) % 32766) / 32766.0 * remaining);
            // The chosen flag is erased, so each flag is placed at most once and later draws pick
            // among the flags still left.
            if (idx >= 0 && idx < static_cast<int>(flags.size())) {
                auto it = flags.begin();
                for (int step = 0; step < idx; ++step) ++it;
                out[i] = *it;
                flags.erase(it);
            }
        }
        // Clears the whole stride, so bytes past pixel 7200 (strides 1801 and 1804 below) end as 0
        // in the mask and 0xFF in the inverse.
        for (int b = 0; b < lineBytes; ++b) line[b] = 0;
        for (int p = 0; p < kPixels; ++p)
            if (out[p]) line[p / 4] |= 3 << (2 * (p % 4));
    }
    for (size_t b = 0; b < mask.size(); ++b) inverse[b] = static_cast<uint8_t>(~mask[b]);
}

int LevelThreeCount(const uint8_t* line) {
    int count = 0;
    for (int p = 0; p < kPixels; ++p) count += Pixel(line, p) == 3;
    return count;
}

TEST(BuildFeatherMaskPair, MatchesTheListWalkForTheSameRandomSequence) {
    std::mt19937 rng(3);
    struct Case {
        unsigned seed;
        double ratio;
        int lines, lineBytes;
    } cases[] = {
        {1, 0.0, 3, 1800}, {42, 0.25, 6, 1800}, {7, 0.5, 5, 1804}, {12345, 0.8, 4, 1800}, {99, 1.0, 3, 1801},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(c.lines * c.lineBytes);
        for (auto& b : mask) b = static_cast<uint8_t>(rng() | rng());
        // ORing two draws sets most bits, so most pixels start nonzero, and the 0x5A fill of the
        // inverse shows whether every byte gets written.
        std::vector<uint8_t> expected = mask, expectedInverse(mask.size()), inverse(mask.size(), 0x5A);
        // The same seed goes in before the reference and before the builder, so they match only if
        // the builder makes the same rand draws in the same order.
        std::srand(c.seed);
        ReferencePair(expected, expectedInverse, c.lines, c.lineBytes, c.ratio);
        std::srand(c.seed);
        EXPECT_EQ(BuildFeatherMaskPair(mask.data(), inverse.data(), c.lines, c.lineBytes, c.ratio), 1);
        EXPECT_EQ(mask, expected) << "seed " << c.seed << " ratio " << c.ratio;
        EXPECT_EQ(inverse, expectedInverse) << "seed " << c.seed << " ratio " << c.ratio;
    }
}

TEST(BuildFeatherMaskPair, EachLineKeepsItsRampCountAtLevelThree) {
    struct Case {
        double ratio;
        int lines;
        int firstLineKeeps;
    } cases[] = {
        {0.0, 8, kPixels},  // ratio 0 clears nothing on line 0
        {1.0, 8, 0},        // ratio 1 clears line 0 completely
        {0.25, 64, kPixels * 3 / 4},
        {0.5, 16, kPixels / 2},
    };
    for (const Case& c : cases) {
        // Every pixel starts at 3, so after the ramp each line keeps 7200 minus its ramp count,
        // and the scatter moves pixels without changing that count.
        std::vector<uint8_t> mask(c.lines * 1800, 0xFF), inverse(mask.size());
        std::srand(5);
        ASSERT_EQ(BuildFeatherMaskPair(mask.data(), inverse.data(), c.lines, 1800, c.ratio), 1);
        EXPECT_EQ(LevelThreeCount(mask.data()), c.firstLineKeeps) << c.ratio;
        for (int k = 0; k < c.lines; ++k) {
            const uint8_t* line = mask.data() + k * 1800;
            EXPECT_EQ(LevelThreeCount(line), kPixels - RampCount(k, c.lines, c.ratio)) << k;
            for (int p = 0; p < kPixels; ++p) ASSERT_NE(Pixel(line, p), 1);  // only 0 or 3
        }
    }
}

TEST(BuildFeatherMaskPair, AllZeroMaskStaysZeroWithAllOnesInverse) {
    std::vector<uint8_t> mask(4 * 1800, 0), inverse(mask.size(), 0);
    // With no pixel set there is nothing to scatter, whatever the ratio.
    ASSERT_EQ(BuildFeatherMaskPair(mask.data(), inverse.data(), 4, 1800, 0.3), 1);
    EXPECT_EQ(mask, std::vector<uint8_t>(mask.size(), 0));
    EXPECT_EQ(inverse, std::vector<uint8_t>(mask.size(), 0xFF));
}

TEST(BuildFeatherMaskPair, RefusesArgumentsOutsideItsLimits) {
    std::vector<uint8_t> mask(2 * 1800, 0xFF), inverse(mask.size(), 0);
    struct Case {
        uint8_t* mask;
        uint8_t* inverse;
        int lines, lineBytes;
        double ratio;
    } cases[] = {
        {mask.data(), inverse.data(), 2, 1799, 0.5},
        {mask.data(), inverse.data(), 2, 1800, -0.01},
        {mask.data(), inverse.data(), 2, 1800, 1.01},
        {mask.data(), inverse.data(), 2, 1800, std::numeric_limits<double>::quiet_NaN()},
        {mask.data(), inverse.data(), -1, 1800, 0.5},
        {nullptr, inverse.data(), 2, 1800, 0.5},
        {mask.data(), nullptr, 2, 1800, 0.5},
    };
    // Each refused call returns 0 before touching either buffer, as the unchanged fills show. The
    // ratio must lie within 0..1, and NaN is refused.
    for (const Case& c : cases) EXPECT_EQ(BuildFeatherMaskPair(c.mask, c.inverse, c.lines, c.lineBytes, c.ratio), 0);
    EXPECT_EQ(mask, std::vector<uint8_t>(mask.size(), 0xFF));
    EXPECT_EQ(inverse, std::vector<uint8_t>(mask.size(), 0));
}

TEST(BuildFeatherMaskPair, SlotGivesTheSamePairForTheSameSeed) {
    quorvel::CQuorvelCoreLayer layer;
    std::vector<uint8_t> mask(3 * 1800, 0xFF), inverse(mask.size()), direct = mask, directInverse = inverse;
    // Reseeding before each call makes the slot and the free function draw the same sequence.
    std::srand(9);
    ASSERT_EQ(layer.BuildFeatherMaskPair(mask.data(), inverse.data(), 3, 1800, 0.4), 1);
    std::srand(9);
    ASSERT_EQ(BuildFeatherMaskPair(direct.data(), directInverse.data(), 3, 1800, 0.4), 1);
    EXPECT_EQ(mask, direct);
    EXPECT_EQ(inverse, directInverse);
}

}  // namespace
