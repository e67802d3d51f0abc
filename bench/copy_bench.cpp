// CopyHeadData's column pairs (0x1000) beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "headdata/head_copy.h"

namespace {

constexpr int kChannels = 8;
constexpr int kPlaneBytes = 48;
constexpr int kLines = 7200;

void copy_columns_vs_memcpy(benchmark::State& state, bool subject) {
    std::vector<uint8_t> source(size_t{kChannels} * kLines * kPlaneBytes);
    std::mt19937 rng(2);
    for (auto& b : source) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> output(source.size());
    HeadCopyParam d{};
    d.headkind = 0x1000;
    d.source = source.data();
    d.planebytes = kPlaneBytes;
    d.endline = kLines;
    d.planelines = kLines;
    d.output = output.data();
    d.channels = kChannels;
    d.outputbytes = static_cast<uint32_t>(output.size());
    for (auto _ : state) {
        if (subject)
            benchmark::DoNotOptimize(quorvel::CopyHeads(d));
        else
            std::memcpy(output.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

}  // namespace

BENCHMARK_CAPTURE(copy_columns_vs_memcpy, subject, true);
BENCHMARK_CAPTURE(copy_columns_vs_memcpy, reference, false);
