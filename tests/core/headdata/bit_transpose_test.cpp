#include "headdata/bit_transpose.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/simd_levels.h"

namespace {

using namespace quorvel;

// Bit (row r, column c) of a matrix word: row r is byte 7 - r, column c its
// bit 7 - c.
int At(uint64_t x, int r, int c) { return static_cast<int>((x >> (63 - (8 * r + c))) & 1); }

TEST(BitTranspose, TransposeMatchesPerBitModel) {
    std::mt19937_64 rng(7);
    for (int n = 0; n < 200; ++n) {
        const uint64_t x = rng();
        const uint64_t t = Transpose8x8(x);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) ASSERT_EQ(At(t, r, c), At(x, c, r)) << std::hex << x;
    }
    EXPECT_EQ(Transpose8x8(0xFF00000000000000ull), 0x8080808080808080ull);  // row 0 -> column 0
}

TEST(BitTranspose, InterleaveMatchesBitOrder) {
    uint8_t out[2];
    InterleaveBits(0xF0, 0x00, out);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0x00);
    InterleaveBits(0x00, 0x0F, out);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x55);
    // Every pair against the rule: first = a4 b4 a5 b5 a6 b6 a7 b7,
    // second = a0 b0 a1 b1 a2 b2 a3 b3, bit 7 first.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; b += 7) {
            InterleaveBits(uint8_t(a), uint8_t(b), out);
            unsigned first = 0, second = 0;
            for (int t = 0; t < 4; ++t) {
                first |= ((a >> (4 + t)) & 1u) << (7 - 2 * t);
                first |= ((b >> (4 + t)) & 1u) << (6 - 2 * t);
                second |= ((a >> t) & 1u) << (7 - 2 * t);
                second |= ((b >> t) & 1u) << (6 - 2 * t);
            }
            ASSERT_EQ(out[0], first) << a << " " << b;
            ASSERT_EQ(out[1], second) << a << " " << b;
        }
}

// Lines shorter than, as long as and longer than a vector's 32 pairs, with
// output lines that end just after the pairs, within the vector's reach and
// beyond it: every kernel against the pair rule, the rest of each output
// line zero and the byte after the last line untouched.
TEST(BitTranspose, InterleavedLinesMatchThePairRuleInEveryKernel) {
    std::mt19937 rng(5);
    const struct {
        int64_t count, inStride, outStride;
    } shapes[] = {{1, 3, 2}, {23, 24, 48}, {23, 48, 96}, {31, 40, 64}, {32, 32, 64}, {33, 36, 200}, {70, 70, 140}};
    for (const auto& shape : shapes) {
        const int64_t lines = 3;
        std::vector<uint8_t> a(lines * shape.inStride), b(lines * shape.inStride);
        for (auto* plane : {&a, &b})
            for (auto& byte : *plane) byte = static_cast<uint8_t>(rng());
        std::vector<uint8_t> expected(lines * shape.outStride + 1, 0);
        expected.back() = 0xEE;
        for (int64_t i = 0; i < lines; ++i)
            for (int64_t x = 0; x < shape.count; ++x)
                InterleaveBits(a[i * shape.inStride + x], b[i * shape.inStride + x],
                               expected.data() + i * shape.outStride + 2 * x);
        testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
            std::vector<uint8_t> out(expected.size(), 0xEE);
            InterleaveLinesAt(level,
                              {a.data(), b.data(), shape.inStride, out.data(), shape.outStride, lines, shape.count});
            EXPECT_EQ(out, expected) << shape.count << " pairs";
        });
    }
}

// Bytes 1 and 2 of every 4 exchanged, over lengths around the vector widths,
// and nothing written past the last group.
TEST(BitTranspose, PairBytesInterleaveInEveryKernel) {
    for (int64_t words : {0, 1, 7, 8, 9, 15, 16, 17, 33, 100}) {
        std::vector<uint8_t> in(static_cast<size_t>(4 * words));
        for (size_t b = 0; b < in.size(); ++b) in[b] = static_cast<uint8_t>(b * 7 + 1);
        std::vector<uint8_t> expected = in;
        for (size_t b = 0; b < expected.size(); b += 4) std::swap(expected[b + 1], expected[b + 2]);
        expected.push_back(0xEE);
        testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
            std::vector<uint8_t> out = in;
            out.push_back(0xEE);
            InterleavePairBytesAt(level, out.data(), words);
            EXPECT_EQ(out, expected) << words << " words";
        });
    }
}

}  // namespace
