// The pair-run gather of the copy: runs of byte pairs of several planes
// laid out plane after plane, pair by pair, as the head streams take them.
#pragma once

#include <cstdint>

#include "platform/simd_level.h"

namespace quorvel {

// A run of byte pairs of `count` planes: pair p (bytes 2p, 2p + 1 from
// `offset`) of planes[k] goes to out + 2 x (p x count + k), for p below
// `pairs`.
struct PairRun {
    int64_t offset;
    int64_t pairs;
    uint8_t* out;
};

// Writes every run: two bytes at a time; at avx2 8 planes by 16 pairs in
// 256-bit vectors, the last 8 pairs of a run sharing a vector with the first
// 8 of the next; at avx512+gfni any plane count 8 pairs at a time in 512-bit
// vectors, each run on its own with a masked end.
void TransposePairRuns(const uint8_t* const* planes, int count, const PairRun* runs, int n);

// The same at a given level, held to what the processor runs; the form
// above uses the active level.
void TransposePairRunsAt(platform::SimdLevel level, const uint8_t* const* planes, int count, const PairRun* runs,
                         int n);

}  // namespace quorvel
