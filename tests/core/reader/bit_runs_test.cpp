// The bit operations against a plain per-bit model of the bit order: bit b of
// a buffer is bit 7 - b % 8 of byte b / 8.
#include "reader/bit_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quorvel {
namespace {

// Bits count from the most significant bit of each byte. For example, bit 0 is mask 0x80 of byte 0
// and bit 9 is mask 0x40 of byte 1.
int GetBit(const std::vector<uint8_t>& buf, size_t b) { return (buf[b / 8] >> (7 - b % 8)) & 1; }

void SetBit(std::vector<uint8_t>& buf, size_t b, int v) {
    // For b = 10 the mask is 0x80 >> 2 = 0x20, applied to byte 1. Clearing ANDs with the inverted
    // mask, so the other seven bits of the byte keep their values.
    const uint8_t mask = uint8_t(0x80 >> (b % 8));
    buf[b / 8] = v ? uint8_t(buf[b / 8] | mask) : uint8_t(buf[b / 8] & ~mask);
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// The expected buffer ORs in only the source bits that are set. Destination bits outside the run,
// and those under clear source bits, keep their random values, so any stray write shows up.
TEST(BitRuns, OrBitRunMatchesPerBitModel) {
    std::mt19937 rng(7);
    // Aligned and unaligned positions, short and long runs, runs ending at
    // the buffers' last bit.
    for (int trial = 0; trial < 4000; ++trial) {
        const size_t dstBytes = 1 + rng() % 40, srcBytes = 1 + rng() % 40;
        auto dst = RandomBytes(rng, dstBytes);
        const auto src = RandomBytes(rng, srcBytes);
        // The run length is bounded by the smaller buffer so that the run can fit in both. Each
        // start is then drawn from 0 to bits minus count. For example, 3 bytes with count 10 gives
        // a start of 0 to 14, and the run ends at or before the last bit.
        const size_t maxCount = std::min(dstBytes, srcBytes) * 8;
        size_t count = rng() % (maxCount + 1);
        size_t dstBit = rng() % (dstBytes * 8 - count + 1);
        size_t srcBit = rng() % (srcBytes * 8 - count + 1);
        // Every fourth trial rounds both starts down to a byte boundary. Moving a start earlier
        // keeps the run inside its buffer.
        if (trial % 4 == 0) dstBit &= ~size_t{7}, srcBit &= ~size_t{7};
        // Every seventh trial puts the destination run flush against the buffer's last bit.
        if (trial % 7 == 0) dstBit = dstBytes * 8 - count;

        auto expected = dst;
        for (size_t i = 0; i < count; ++i)
            if (GetBit(src, srcBit + i)) SetBit(expected, dstBit + i, 1);
        ASSERT_TRUE(
            OrBitRun(dst.data(), dstBytes, int64_t(dstBit), src.data(), srcBytes, int64_t(srcBit), int64_t(count)));
        ASSERT_EQ(dst, expected) << "dst bit " << dstBit << " src bit " << srcBit << " count " << count;
    }
}

TEST(BitRuns, ClearBitRunMatchesPerBitModel) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t bytes = 1 + rng() % 40;
        auto buf = RandomBytes(rng, bytes);
        const size_t count = rng() % (bytes * 8 + 1);
        const size_t bit = rng() % (bytes * 8 - count + 1);
        auto expected = buf;
        for (size_t i = 0; i < count; ++i) SetBit(expected, bit + i, 0);
        ASSERT_TRUE(ClearBitRun(buf.data(), bytes, int64_t(bit), int64_t(count)));
        ASSERT_EQ(buf, expected) << "bit " << bit << " count " << count;
    }
}

TEST(BitRuns, RunsOutsideTheirBuffersAreRefusedUntouched) {
    std::vector<uint8_t> dst(4, 0x11), src(4, 0xFF);
    const auto before = dst;
    struct Case {
        int64_t dstBit, srcBit, count;
    } cases[] = {{0, 0, 33}, {30, 0, 3}, {0, 31, 2}, {-1, 0, 1}, {0, -8, 1}, {0, 0, -1}};
    for (const Case& c : cases)
        EXPECT_FALSE(OrBitRun(dst.data(), dst.size(), c.dstBit, src.data(), src.size(), c.srcBit, c.count));
    for (const Case& c : {Case{0, 0, 33}, Case{30, 0, 3}, Case{-1, 0, 1}, Case{0, 0, -1}})
        EXPECT_FALSE(ClearBitRun(dst.data(), dst.size(), c.dstBit, c.count));
    EXPECT_EQ(dst, before);
    // A run of zero bits that starts at bit 32, one past the end, is still accepted.
    EXPECT_TRUE(OrBitRun(dst.data(), dst.size(), 32, src.data(), src.size(), 0, 0));
}

TEST(BitRuns, ReversalTablesAndMirrorMatchPerPixelModel) {
    for (unsigned b = 0; b < 256; ++b) {
        unsigned bits = 0, pixels = 0;
        for (unsigned i = 0; i < 8; ++i) bits |= ((b >> (7 - i)) & 1u) << i;
        // Pixel reversal swaps the 2-bit fields of a byte but keeps the order of the two bits
        // inside each field.
        for (unsigned p = 0; p < 4; ++p) pixels |= ((b >> (6 - 2 * p)) & 3u) << (2 * p);
        ASSERT_EQ(kReverseBits[b], bits) << b;
        ASSERT_EQ(kReversePixels2[b], pixels) << b;
    }
    // A byte holding the 2-bit pixels 1, 2, 3, 0 becomes 0, 3, 2, 1.
    EXPECT_EQ(kReversePixels2[0b01101100], 0b00111001);

    std::mt19937 rng(3);
    for (size_t bytes : {1u, 2u, 4u, 12u, 15u, 16u, 20u, 36u, 127u, 128u, 132u}) {
        for (int bpp : {1, 2}) {
            const auto row = RandomBytes(rng, bytes);
            std::vector<uint8_t> expected(bytes);
            const size_t pixels = bytes * 8 / bpp;
            for (size_t p = 0; p < pixels; ++p)
                for (int k = 0; k < bpp; ++k) SetBit(expected, p * bpp + k, GetBit(row, (pixels - 1 - p) * bpp + k));
            auto inPlace = row;
            MirrorBytes(inPlace.data(), bytes, bpp);
            EXPECT_EQ(inPlace, expected) << bytes << " bytes in place, bpp " << bpp;
            std::vector<uint8_t> copied(bytes);
            MirrorCopy(copied.data(), row.data(), bytes, bpp);
            EXPECT_EQ(copied, expected) << bytes << " bytes copied, bpp " << bpp;
        }
    }
}

TEST(BitRuns, AndRepeatingRepeatsThePatternAcrossTheRow) {
    std::mt19937 rng(5);
    for (size_t period : {32u, 64u}) {
        for (size_t bytes : {4u, 28u, 32u, 100u, 132u, 256u}) {
            const auto pattern = RandomBytes(rng, period);
            auto row = RandomBytes(rng, bytes);
            auto expected = row;
            // Byte i is ANDed with pattern[i % period]. For example, 100 bytes with period 32 use
            // pattern[0..3] for the last 4 bytes, and rows shorter than the period use only a
            // prefix of the pattern.
            for (size_t i = 0; i < bytes; ++i) expected[i] &= pattern[i % period];
            AndRepeating(row.data(), bytes, pattern.data(), period);
            EXPECT_EQ(row, expected) << period << " / " << bytes;
        }
    }
}

}  // namespace
}  // namespace quorvel
