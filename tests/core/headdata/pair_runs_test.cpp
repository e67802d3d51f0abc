/*
 * Checks TransposePairRunsAt against a reference built here. For each plane count it fills that
 * many 200-byte planes with random bytes and lists runs of byte pairs. It packs every run into one
 * output buffer, pair by pair, with the pair of each plane side by side, and records where each
 * run starts. Each SIMD level the machine runs must then write exactly those bytes through per-run
 * destination pointers, and leave the one byte past the output alone.
 */
#include "headdata/pair_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/simd_levels.h"

namespace {

using namespace quorvel;

// Runs of pairs of several lengths beside each other (whole and partial
// vector blocks of 8 and 16 pairs), plane counts around the blocks of 8, every
// kernel the processor runs.
TEST(PairRuns, PutEveryPlanesPairSideBySide) {
    // A fixed seed keeps the plane bytes the same on every run.
    std::mt19937 rng(3);
    for (int count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 16, 23, 24, 32}) {
        std::vector<std::vector<uint8_t>> planes(count, std::vector<uint8_t>(200));
        std::vector<const uint8_t*> heads;
        for (auto& plane : planes) {
            for (auto& b : plane) b = static_cast<uint8_t>(rng());
            heads.push_back(plane.data());
        }
        // The run {10, 0} has no pairs, so it takes no output bytes, but it still gets an entry in
        // outAt. The run {188, 6} reads bytes 188 .. 199, the last of each 200-byte plane.
        const struct {
            int64_t offset;
            int64_t pairs;
        } shapes[] = {{0, 24}, {49, 24}, {3, 7}, {10, 0}, {20, 8},
                      {1, 16}, {30, 33}, {2, 9}, {188, 6}};  // the last ends the planes
        std::vector<int64_t> outAt;                          // each run's place in the output
        int64_t total = 0;
        for (const auto& shape : shapes) total += shape.pairs;
        // Each pair of each plane takes 2 bytes, so the output holds 2 * count * total bytes.
        std::vector<uint8_t> expected(static_cast<size_t>(2 * count * total));
        int64_t at = 0;
        for (const auto& shape : shapes) {
            for (int64_t p = 0; p < shape.pairs; ++p)
                for (int k = 0; k < count; ++k)
                    for (int b = 0; b < 2; ++b)
                        expected[at + 2 * (p * count + k) + b] = planes[k][shape.offset + 2 * p + b];
            outAt.push_back(at);
            at += 2 * count * shape.pairs;
        }
        testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
            // The extra last byte is a sentinel preset to 0xEE; a write past the packed runs would
            // change it.
            std::vector<uint8_t> out(expected.size() + 1, 0xEE);
            std::vector<PairRun> placed;
            for (size_t r = 0; r < outAt.size(); ++r)
                placed.push_back(PairRun{shapes[r].offset, shapes[r].pairs, out.data() + outAt[r]});
            // Each PairRun carries its own destination, so the runs are written at the places
            // worked out above.
            TransposePairRunsAt(level, heads.data(), count, placed.data(), int(placed.size()));
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), expected) << count << " planes";
            EXPECT_EQ(out.back(), 0xEE) << count << " planes";
        });
    }
}

}  // namespace
