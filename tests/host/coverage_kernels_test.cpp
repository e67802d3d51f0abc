// The kernels the coverage report runs over every pass: at every processor
// level they must give what a byte-by-byte model gives, over row lengths
// around the vector widths and with the one differing byte anywhere.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "host/bit_count.h"
#include "host/byte_columns.h"
#include "host/byte_levels.h"
#include "host/pass_masks.h"
#include "host/row_compare.h"
#include "host/word_rows.h"
#include "tests/support/simd_levels.h"

namespace {

// The lengths sit on and around the 8-, 32- and 64-byte widths, plus empty and one long odd
// length. This makes every vector width run its tail code.
constexpr size_t kLengths[] = {0, 1, 7, 8, 31, 32, 33, 63, 64, 65, 127, 1053};

std::vector<uint8_t> Random(size_t bytes, uint32_t seed) {
    // A fixed seed gives the same bytes on every run. Each buffer gets its own seed, so job and
    // mask bytes are unrelated.
    std::mt19937 random(seed);
    std::vector<uint8_t> v(bytes);
    for (uint8_t& b : v) b = uint8_t(random());
    return v;
}

// The places a single wrong byte is tried at: none, first, middle, last.
std::vector<long> WrongAt(size_t bytes) {
    if (bytes == 0) return {-1};
    // For a 1-byte row all three error places are 0. The duplicates only repeat the same check.
    return {-1, 0, long(bytes / 2), long(bytes - 1)};
}

TEST(CoverageKernels, MaskedRowsMatchOnlyWhereEveryByteIsTheJobsThroughTheMask) {
    for (const size_t bytes : kLengths)
        for (const long wrong : WrongAt(bytes)) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, wrong at " << wrong);
            const std::vector<uint8_t> job = Random(bytes, 1), mask = Random(bytes, 2);
            std::vector<uint8_t> fired(bytes);
            // A correctly fired byte is the job byte ANDed with the mask byte. Flipping bit 0 of
            // one byte must turn the kernel's answer to false at every machine level.
            for (size_t i = 0; i < bytes; ++i) fired[i] = job[i] & mask[i];
            if (wrong >= 0) fired[size_t(wrong)] ^= 0x01;
            testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
                EXPECT_EQ(host::MaskedRowEqualAt(level)(fired.data(), job.data(), mask.data(), bytes), wrong < 0);
            });
        }
}

TEST(CoverageKernels, WidenedRowsMatchOnlyTheJobsDotsAtTheDropSize) {
    for (const uint8_t level : {1, 2, 3})
        for (const size_t bytes : kLengths)
            for (const long wrong : WrongAt(2 * bytes)) {
                SCOPED_TRACE(testing::Message()
                             << "drop " << int(level) << ", " << bytes << " job bytes, wrong at " << wrong);
                const std::vector<uint8_t> job = Random(bytes, 3), mask = Random(bytes, 4);
                std::vector<uint8_t> fired(2 * bytes);
                for (size_t i = 0; i < bytes; ++i) {
                    // Each job byte widens to a 16-bit word, stored high byte first, so fired is
                    // twice the job length. The error place can therefore fall in either byte of a
                    // word.
                    const uint16_t w = host::WidenByte(job[i] & mask[i], level);
                    fired[2 * i] = uint8_t(w >> 8);
                    fired[2 * i + 1] = uint8_t(w);
                }
                if (wrong >= 0) fired[size_t(wrong)] ^= 0x40;
                // The nibble widths for this drop level are computed once and passed to every
                // level's kernel, so all levels compare against the same widths.
                const host::NibbleWidths widths = host::WidenNibbles(level);
                testsupport::ForEachMachineLevel([&](platform::SimdLevel simd) {
                    EXPECT_EQ(host::WidenedRowEqualAt(simd)(fired.data(), job.data(), mask.data(), bytes, widths),
                              wrong < 0);
                });
            }
}

TEST(CoverageKernels, BitCountsAreTheSumOfEachBytesBits) {
    for (const size_t bytes : kLengths) {
        // Three spare bytes let the run that starts at offset 3 read its full length inside the
        // buffer.
        const std::vector<uint8_t> data = Random(bytes + 3, 5);
        // From an odd start too: the stream's passes begin anywhere.
        for (const size_t start : {size_t{0}, size_t{3}}) {
            uint64_t expected = 0;
            for (size_t i = start; i < start + bytes; ++i) expected += uint64_t(std::popcount(data[i]));
            testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
                EXPECT_EQ(host::CountBitsAt(level)(data.data() + start, bytes), expected) << bytes << " from " << start;
            });
        }
    }
}

TEST(CoverageKernels, TwoBitDropsCountPixelsOfAnyDropSize) {
    for (const size_t bytes : kLengths) {
        const std::vector<uint8_t> data = Random(bytes, 7);
        uint64_t expected = 0;
        for (const uint8_t b : data)
            for (int p = 0; p < 4; ++p) expected += (b >> (2 * p) & 3) != 0;
        testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
            EXPECT_EQ(host::CountTwoBitDropsAt(level)(data.data(), bytes), expected) << bytes << " bytes";
        });
    }
}

TEST(CoverageKernels, WordRowsGiveEachSlotItsWordsInOrder) {
    for (const size_t n : {1, 2, 3, 4, 6, 8, 12, 16, 24})
        for (const size_t count : {0, 1, 3, 9, 10, 17, 33, 70}) {
            SCOPED_TRACE(testing::Message() << n << " slots, " << count << " rows");
            // The rows hold n words per row, and word t of slot k starts at byte 2 × (n × t + k).
            // With n = 3, bytes 0–1 go to slot 0, bytes 2–3 to slot 1 and bytes 4–5 to slot 2.
            const std::vector<uint8_t> rows = Random(2 * n * count, 6);
            testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
                // Guard bytes around every slot catch a write outside it.
                std::vector<std::vector<uint8_t>> slots(n, std::vector<uint8_t>(2 * count + 2, 0xEE));
                std::vector<uint8_t*> to(n);
                // Each slot is 2 × count + 2 bytes long and the write pointer starts one byte in.
                // That leaves the first and last bytes as guards.
                for (size_t k = 0; k < n; ++k) to[k] = slots[k].data() + 1;
                host::SplitWordRowsAt(level)(rows.data(), n, count, to.data());
                for (size_t k = 0; k < n; ++k) {
                    EXPECT_EQ(slots[k].front(), 0xEE);
                    EXPECT_EQ(slots[k].back(), 0xEE);
                    for (size_t t = 0; t < count; ++t) {
                        ASSERT_EQ(slots[k][1 + 2 * t], rows[2 * (n * t + k)]) << "slot " << k << " word " << t;
                        ASSERT_EQ(slots[k][2 + 2 * t], rows[2 * (n * t + k) + 1]) << "slot " << k << " word " << t;
                    }
                }
            });
        }
}

TEST(CoverageKernels, ByteColumnsGiveEachRowItsBytesFromEightLines) {
    for (const size_t count : {3, 8})
        for (const size_t rows : {1, 7, 8, 63, 64, 65, 144, 290}) {
            SCOPED_TRACE(testing::Message() << count << " lines, " << rows << " rows");
            // Lines hold rows rounded up to 8 readable bytes, as the area does.
            std::vector<std::vector<uint8_t>> lines;
            std::vector<const uint8_t*> from;
            // Each of the 8 lines is rounded up to a multiple of 8 bytes; for example, 65 rows
            // give 72 bytes. Only the first count lines are meant to be read.
            for (uint32_t c = 0; c < 8; ++c) lines.push_back(Random((rows + 7) / 8 * 8, 10 + c));
            for (const auto& line : lines) from.push_back(line.data());
            // 11 is more than either count, so the bytes of each row from count up must stay at
            // 0xEE. A final guard byte after the last row checks the same.
            const size_t rowBytes = 11;
            testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
                std::vector<uint8_t> out(rows * rowBytes + 1, 0xEE);
                host::ByteColumnsToRowsAt(level)(from.data(), count, rows, out.data(), rowBytes);
                for (size_t s = 0; s < rows; ++s)
                    for (size_t b = 0; b < rowBytes; ++b)
                        ASSERT_EQ(out[s * rowBytes + b], b < count ? lines[b][s] : 0xEE)
                            << "row " << s << " byte " << b;
                EXPECT_EQ(out.back(), 0xEE);
            });
        }
}

TEST(CoverageKernels, ByteLevelsSumEachPixelsDropSizeWeighted) {
    for (const uint32_t bits : {1u, 2u})
        for (const size_t bytes : kLengths) {
            // An empty row is skipped, because the rule for the last byte needs at least one byte.
            if (bytes == 0) continue;
            SCOPED_TRACE(testing::Message() << bits << "-bit, " << bytes << " bytes");
            const std::vector<uint8_t> row = Random(bytes, 20);
            // A byte's first cell holds its leading pixels: a mask of whole
            // pixels from the high bits.
            std::vector<uint8_t> heads = Random(bytes, 21);
            // The shift is bits × (0 to 8/bits), so the mask keeps between all and none of the
            // pixels, always from the high end. For example, at 2 bits, h % 5 = 3 gives 0xFF << 6,
            // which as a byte is 0xC0: only the first pixel.
            for (uint8_t& h : heads) h = uint8_t(0xFF << (bits * (h % (8 / bits + 1))));
            const uint8_t keep = 0xF0;
            const uint32_t weight = 3;
            // Starting both outputs at 7 checks that the kernel adds to them rather than
            // overwriting them.
            std::vector<uint32_t> wantAll(bytes, 7), wantHead(bytes, 7);
            for (size_t i = 0; i < bytes; ++i) {
                // Only the last byte is ANDed with keep (0xF0), so only its high-nibble pixels
                // count.
                const uint8_t b = i + 1 == bytes ? row[i] & keep : row[i];
                for (uint32_t p = 0; p < 8 / bits; ++p) {
                    // Pixel p is read from the high end down; at 2 bits, pixel 0 uses shift 6 and
                    // pixel 3 uses shift 0.
                    const uint32_t shift = 8 - bits * (p + 1), value = b >> shift & ((1u << bits) - 1);
                    // A 1-bit dot counts as drop size 3, while a 2-bit pixel counts as its value.
                    // With weight 3, a 2-bit pixel of value 2 adds 6.
                    const uint32_t drop = bits == 1 ? 3 * value : value;
                    wantAll[i] += weight * drop;
                    // Because the heads mask covers whole pixels, the bit at the pixel's lowest
                    // position is set exactly when that pixel is included.
                    if (heads[i] >> shift & 1) wantHead[i] += weight * drop;
                }
            }
            testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
                std::vector<uint32_t> all(bytes, 7), head(bytes, 7);
                host::AddByteLevelsAt(level)(row.data(), heads.data(), bytes, keep, host::LevelsOfNibbles(bits), weight,
                                             all.data(), head.data());
                EXPECT_EQ(all, wantAll);
                EXPECT_EQ(head, wantHead);
            });
        }
}

}  // namespace
