// Inside the pair-run gather: the kernel of each level (pair_runs.cpp
// plain, pair_runs_avx2.cpp, pair_runs_avx512.cpp) and the plain copy the
// vector kernels finish their runs with.
#pragma once

#include "headdata/pair_runs.h"
#include "headdata/x86_kernels.h"

namespace quorvel::kernels {

// Pairs [p0, p1) of planes [k0, k1) of a run.
void CopyPairs(const uint8_t* const* planes, int count, const PairRun& run, int k0, int k1, int64_t p0, int64_t p1);

void TransposePairRunsPlain(const uint8_t* const* planes, int count, const PairRun* runs, int n);
#if QUORVEL_X86_KERNELS
void TransposePairRunsAvx2(const uint8_t* const* planes, int count, const PairRun* runs, int n);
void TransposePairRunsAvx512(const uint8_t* const* planes, int count, const PairRun* runs, int n);
#endif

}  // namespace quorvel::kernels
