// The generator's contract: mask sizes, dot density per grey level, a
// density that rises with the grey level, and the same output every time.
#include "varmek/varmek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Generator = int (*)(const uint8_t*, uint8_t*, int, int);

// Pairs a generator with its bits per mask pixel, so that each test runs the same checks at both
// depths and can size and unpack the mask.
struct Depth {
    const char* name;
    Generator generate;
    int bits;
};
const Depth kDepths[] = {{"1 bit", VARMEK_GetImageTempateData_1Bit, 1}, {"2 bits", VARMEK_GetImageTempateData_2Bit, 2}};

// Pixel value of a packed mask, read one pixel at a time.
unsigned PixelAt(const std::vector<uint8_t>& mask, int bits, size_t pixel) {
    // Pixels are packed from the high bit of each byte down, and a pixel never straddles two bytes
    // because bits is 1 or 2. For example, at 2 bits pixel 5 starts at bit 10, so it is read from
    // byte 1 shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const size_t bit = pixel * size_t(bits);
    return (mask[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Mean pixel value of pixels [first, first + count) as a share of full level.
double Density(const std::vector<uint8_t>& mask, int bits, size_t first, size_t count) {
    double sum = 0;
    for (size_t p = first; p < first + count; ++p) sum += PixelAt(mask, bits, p);
    // Dividing by the top level (1 at 1 bit, 3 at 2 bits) puts both depths on a 0 to 1 scale
    // comparable with grey / 255.
    return sum / double(count) / double((1u << bits) - 1);
}

// The mask holds width * lines * bits / 8 bytes, with the division truncating. Each Init is paired
// with an UnInit, so the count stays balanced, which UnInitNeedsAMatchingInit relies on when it
// starts.
std::vector<uint8_t> Generated(const Depth& depth, const std::vector<uint8_t>& picture, int width, int lines) {
    std::vector<uint8_t> mask(size_t(width) * size_t(lines) * size_t(depth.bits) / 8);
    EXPECT_NE(VARMEK_Init(), 0);
    EXPECT_NE(depth.generate(picture.data(), mask.data(), width, lines), 0);
    EXPECT_NE(VARMEK_UnInit(), 0);
    return mask;
}

// Every one of the 256 grey levels is run at both depths on a 256 x 128 picture, 32768 pixels. The
// tolerance of 0.01 allows about 2.5 grey levels of error: grey 0 must give almost no dots and
// grey 255 almost full density.
TEST(Varmek, UniformGreyHitsItsDensityAtEveryLevel) {
    const int width = 256, lines = 128;
    for (const Depth& depth : kDepths) {
        for (int grey = 0; grey <= 255; ++grey) {
            const std::vector<uint8_t> picture(size_t(width) * lines, uint8_t(grey));
            const auto mask = Generated(depth, picture, width, lines);
            EXPECT_NEAR(Density(mask, depth.bits, 0, size_t(width) * lines), grey / 255.0, 0.01)
                << depth.name << ", grey " << grey;
        }
    }
}

TEST(Varmek, FogSizedPictureKeepsItsDensity) {
    // 7200 pixels is not a whole number of threshold tiles.
    const int width = 7200, lines = 360;
    for (const Depth& depth : kDepths) {
        // Levels 1 and 254 are included to show that even the sparsest and densest patterns keep
        // their share across a width that is not whole tiles.
        for (const int grey : {1, 30, 127, 200, 254}) {
            const std::vector<uint8_t> picture(size_t(width) * lines, uint8_t(grey));
            const auto mask = Generated(depth, picture, width, lines);
            EXPECT_NEAR(Density(mask, depth.bits, 0, size_t(width) * lines), grey / 255.0, 0.01)
                << depth.name << ", grey " << grey;
        }
    }
}

TEST(Varmek, WritesExactlyTheMaskBytes) {
    struct Case {
        int width, lines;
    } cases[] = {{7200, 3}, {1800, 5}, {8, 1}, {4, 2}, {12, 7}};
    for (const Depth& depth : kDepths) {
        for (const Case& c : cases) {
            // Only widths whose lines fill whole bytes are taken. At 1 bit, widths 4 and 12 are
            // skipped (12 % 8 = 4), while at 2 bits they give 8 and 24 bits.
            if (c.width * depth.bits % 8 != 0) continue;
            const size_t bytes = size_t(c.width) * c.lines * depth.bits / 8;
            const std::vector<uint8_t> picture(size_t(c.width) * c.lines, 255);
            // Full white must set every mask bit, so each mask byte reads 0xFF. The 64 extra bytes
            // of 0x5A then show that nothing is written past the mask.
            std::vector<uint8_t> mask(bytes + 64, 0x5A);
            ASSERT_NE(depth.generate(picture.data(), mask.data(), c.width, c.lines), 0);
            for (size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(mask[i], 0xFF) << depth.name << " width " << c.width << " byte " << i;
            for (size_t i = bytes; i < mask.size(); ++i)
                ASSERT_EQ(mask[i], 0x5A) << depth.name << " width " << c.width << " byte " << i;
        }
    }
}

TEST(Varmek, RefusesBadArgumentsWithoutWriting) {
    const std::vector<uint8_t> picture(64, 128);
    std::vector<uint8_t> mask(64, 0x5A);
    for (const Depth& depth : kDepths) {
        EXPECT_EQ(depth.generate(nullptr, mask.data(), 8, 1), 0);
        EXPECT_EQ(depth.generate(picture.data(), nullptr, 8, 1), 0);
        EXPECT_EQ(depth.generate(picture.data(), mask.data(), 0, 1), 0);
        EXPECT_EQ(depth.generate(picture.data(), mask.data(), 8, -1), 0);
        // A width of 6 gives 6 bits at 1 bit and 12 bits at 2 bits, neither of them whole bytes.
        EXPECT_EQ(depth.generate(picture.data(), mask.data(), 6, 1), 0);  // not whole bytes
        // Zero lines counts as success even though nothing is written; the final check on the
        // buffer confirms this.
        EXPECT_NE(depth.generate(picture.data(), mask.data(), 8, 0), 0);  // nothing to do
    }
    EXPECT_EQ(mask, std::vector<uint8_t>(64, 0x5A));
}

TEST(Varmek, RampGivesARisingDensity) {
    // Grey rises by one level every 8 columns; each 64-column block holds
    // eight levels, and block densities must rise with them.
    const int width = 2048, lines = 128, block = 64;
    std::vector<uint8_t> picture(size_t(width) * lines);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x) picture[size_t(y) * width + x] = uint8_t(x / 8);
    for (const Depth& depth : kDepths) {
        const auto mask = Generated(depth, picture, width, lines);
        double previous = -1;
        for (int b = 0; b < width / block; ++b) {
            double sum = 0;
            for (int y = 0; y < lines; ++y)
                sum += Density(mask, depth.bits, size_t(y) * width + size_t(b) * block, block);
            const double density = sum / lines;
            // Block b holds greys 8b to 8b + 7, so its mean is 8b + 3.5. For example, block 2
            // covers 16 to 23 and gives 19.5 / 255, about 0.076.
            const double meanGrey = (b * block / 8 + 3.5) / 255.0;
            // The check is non-decreasing rather than strictly rising. Because previous starts at
            // -1, the first block always passes.
            EXPECT_GE(density, previous) << depth.name << ", block " << b;
            EXPECT_NEAR(density, meanGrey, 0.02) << depth.name << ", block " << b;
            previous = density;
        }
    }
}

TEST(Varmek, SameOutputOnEveryRun) {
    const int width = 720, lines = 90;
    std::vector<uint8_t> picture(size_t(width) * lines);
    // The multiply, shift and byte truncation give a fixed, irregular picture. For example, i = 1
    // gives 7919 >> 3 = 989, whose low byte is 221.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t((i * 7919u) >> 3);
    for (const Depth& depth : kDepths) {
        const auto first = Generated(depth, picture, width, lines);
        // Each run goes through its own Init and UnInit, so the check covers fresh state as well
        // as repeated calls.
        for (int run = 0; run < 3; ++run) EXPECT_EQ(Generated(depth, picture, width, lines), first);
    }
}

TEST(Varmek, DotsOfAMidGreyAreSpreadOut) {
    // Blue noise: at a low grey no two dots touch and no large empty square
    // appears, which error diffusion's worms and white noise's clumps break.
    const int width = 256, lines = 256;
    // Grey 32 at 1 bit expects 32 / 255 of the pixels set, about 8 in every 64.
    const std::vector<uint8_t> picture(size_t(width) * lines, 32);
    const Depth& depth = kDepths[0];
    const auto mask = Generated(depth, picture, width, lines);
    auto dot = [&](int x, int y) {
        // Adding lines or width before the modulus wraps -1 to the far edge, so neighbours and
        // windows are read on a torus.
        return PixelAt(mask, 1, size_t((y + lines) % lines) * width + size_t((x + width) % width));
    };
    int touching = 0, dots = 0;
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x) {
            if (!dot(x, y)) continue;
            ++dots;
            // Only the right and lower neighbours are counted, so each touching pair counts once.
            // Diagonal neighbours are not checked.
            touching += dot(x + 1, y) + dot(x, y + 1);
        }
    EXPECT_EQ(touching, 0) << dots << " dots";
    int emptiest = 64;  // fewest dots in any 8 x 8 window; 32/255 of 64 is 8
    // The 8 x 8 windows start every 4 pixels and overlap. Requiring at least 4 dots allows half
    // the expected 8.
    for (int y = 0; y < lines; y += 4)
        for (int x = 0; x < width; x += 4) {
            int count = 0;
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 8; ++dx) count += dot(x + dx, y + dy);
            emptiest = std::min(emptiest, count);
        }
    EXPECT_GE(emptiest, 4);
}

TEST(Varmek, UnInitNeedsAMatchingInit) {
    // UnInit without an earlier Init must fail, two Inits need two UnInits, and a third UnInit
    // fails again.
    EXPECT_EQ(VARMEK_UnInit(), 0);
    EXPECT_NE(VARMEK_Init(), 0);
    EXPECT_NE(VARMEK_Init(), 0);
    EXPECT_NE(VARMEK_UnInit(), 0);
    EXPECT_NE(VARMEK_UnInit(), 0);
    EXPECT_EQ(VARMEK_UnInit(), 0);
}

}  // namespace
