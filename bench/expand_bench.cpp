// ExpandTo2Bit over one pass of a 1-bit job as the host widens it (6 planes
// of 40 rows, 16001 pixels: a width that is not a multiple of 64), beside a
// memcpy of the destination bytes it writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "headdata/expand.h"
#include "headdata/line_geometry.h"
#include "subject_and_reference.h"

namespace {

constexpr int kPlanes = 6;
constexpr int kRows = 40;
constexpr int kWidth = 16001;

void expand_vs_memcpy(benchmark::State& state, bool subject) {
    const int64_t lines = int64_t{kPlanes} * kRows;
    std::vector<uint8_t> src(static_cast<size_t>(lines * quorvel::PackedLineBytes(kWidth, 1)));
    std::vector<uint8_t> dst(static_cast<size_t>(lines * quorvel::PackedLineBytes(kWidth, 2)));
    std::vector<uint8_t> copy(dst.size());
    std::mt19937 rng(3);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
    for (auto _ : state) {
        if (subject) benchmark::DoNotOptimize(quorvel::ExpandTo2Bit(3, kPlanes, src.data(), dst.data(), kRows, kWidth));
        else std::memcpy(dst.data(), copy.data(), dst.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}

const bench::Figure kExpandVsMemcpy = bench::RegisterFigure("expand_vs_memcpy", expand_vs_memcpy);

}  // namespace
