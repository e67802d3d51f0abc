/*
 * Interleaves two-byte pairs from several planes into each run's output, so pair p of every plane
 * lands together in plane order. A table maps processor levels to kernels, and both entry points
 * hold the requested level to what the processor runs before picking one.
 */
#include "headdata/pair_runs.h"

#include <algorithm>
#include <cstring>

#include "headdata/pair_runs_kernels.h"

namespace quorvel {
namespace kernels {

void CopyPairs(const uint8_t* const* planes, int count, const PairRun& run, int k0, int k1, int64_t p0, int64_t p1) {
    // Pair p of plane k goes to byte 2 × (p × count + k): with count 3, p 1 and k 2 it starts at
    // byte 10.
    for (int64_t p = p0; p < p1; ++p)
        for (int k = k0; k < k1; ++k) std::memcpy(run.out + 2 * (p * count + k), planes[k] + run.offset + 2 * p, 2);
}

void TransposePairRunsPlain(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
    for (int r = 0; r < n; ++r) CopyPairs(planes, count, runs[r], 0, count, 0, runs[r].pairs);
}

}  // namespace kernels

namespace {

using PairRunsFn = void (*)(const uint8_t* const*, int, const PairRun*, int);
// The Plain entry is always present; the x86 entries exist only when QUORVEL_X86_KERNELS is set.
constexpr platform::LevelKernel<PairRunsFn> kPairRunKernels[] = {
    {platform::SimdLevel::Plain, kernels::TransposePairRunsPlain},
#if QUORVEL_X86_KERNELS
    {platform::SimdLevel::Avx2, kernels::TransposePairRunsAvx2},
    {platform::SimdLevel::Avx512Gfni, kernels::TransposePairRunsAvx512},
#endif
};

}  // namespace

void TransposePairRuns(const uint8_t* const* planes, int count, const PairRun* runs, int n) {
    TransposePairRunsAt(platform::ActiveLevel(), planes, count, runs, n);
}

void TransposePairRunsAt(platform::SimdLevel level, const uint8_t* const* planes, int count, const PairRun* runs,
                         int n) {
    // std::min holds a higher requested level down to the processor's own.
    platform::PickKernel(kPairRunKernels, std::min(level, platform::ProcessorLevel()))(planes, count, runs, n);
}

}  // namespace quorvel
