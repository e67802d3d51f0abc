// Head-data masks on a 7200-pixel, 2-bit, 360-line band (1800 bytes a line):
//   mask_ops_vs_memcpy   the slowest mask operation (the strip pair of a fog mask,
//                        1800-byte period, whose mask bytes are as many as the band's;
//                        see mask_ops below) beside memcpy of the band;
//   feather_vs_listwalk  the feathering pair on 64 lines beside the ordered-list walk;
//   expand_band_vs_memcpy  one band's 2-bit expansion through the core layer beside memcpy of its
//                          destination bytes (expand_bench has the kernel's own figure).
// The mask operations hold their fault guard inside; the feathering pair and
// the expansion are called through their slots, where theirs is.
// mask_ops/<name> times every mask operation on its own, for choosing the slowest.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <random>
#include <vector>

#include "frame/core_layer.h"
#include "headdata/pass_mask.h"
#include "subject_and_reference.h"

namespace {

using namespace quorvel;
using Bytes = std::vector<uint8_t>;

constexpr int kLineBytes = 1800, kBandLines = 360, kBandBytes = kLineBytes * kBandLines;

Bytes Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng() | rng() | rng());
    return v;
}

const BandRows kRows{.bits = 2, .top = 0, .bottom = 0, .height = kBandLines, .passcount = 4};

enum class MaskOp { StripsTemplate, StripsFog, CyclicPair, FogLines };

void mask_ops(benchmark::State& state, MaskOp op) {
    Bytes band = Random(kBandBytes, 1);
    const Bytes tileA = Random(180 * 16, 2), tileB = Random(180 * 16, 3);
    const Bytes fogA = Random(180 * kLineBytes, 4), fogB = Random(180 * kLineBytes, 5);
    const BandRing ring{.band = band.data(), .lines = kBandLines, .lineBytes = kLineBytes, .step = 1};
    const StripRequest both{.half = 90, .applyA = true, .applyB = true};
    for (auto _ : state) {
        switch (op) {
        case MaskOp::StripsTemplate:  // 64-pixel template, 16-byte period
            ApplyStripMasks(tileA.data(), tileB.data(), {.width = 64, .lines = 180, .lineBytes = 16, .copyLines = 180},
                            kRows, ring, both);
            break;
        case MaskOp::StripsFog:  // fog pair, 1800-byte period
            ApplyStripMasks(fogA.data(), fogB.data(),
                            {.width = 7200, .lines = 180, .lineBytes = kLineBytes, .copyLines = 180}, kRows, ring,
                            both);
            break;
        case MaskOp::CyclicPair:
            ApplyCyclicMasks({.a = tileA.data(), .b = tileB.data(), .width = 64, .lines = 92, .lineBytes = 16}, kRows,
                             ring, 0, true, true);
            break;
        case MaskOp::FogLines: ApplyFogMaskLines(fogA.data(), 2, band.data(), kBandLines / 2, kLineBytes); break;
        }
        benchmark::DoNotOptimize(band.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBandBytes);
}

void CopyBytes(benchmark::State& state, size_t bytes) {
    const Bytes src = Random(bytes, 6);
    Bytes dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void mask_ops_vs_memcpy(benchmark::State& state, bool subject) {
    if (subject) mask_ops(state, MaskOp::StripsFog);
    else CopyBytes(state, kBandBytes);
}

// ---- feathering pair -----------------------------------------------------

constexpr int kFeatherLines = 64, kPixels = 7200;

// The shuffle as an ordered list of flags walked from its head per draw.
void ListWalkFeather(uint8_t* mask, uint8_t* inverse, int lines, double r) {
    for (int k = 0; k < lines; ++k) {
        uint8_t* line = mask + k * kLineBytes;
        const int n = lines - k;
        const int clear = static_cast<int>(((1 - r) + n * (2 * r - 1) / lines) * kPixels);
        for (int p = 0; p < clear; ++p) line[p / 4] &= ~(3 << (2 * (p % 4)));
    }
    for (int k = 0; k < lines; ++k) {
        uint8_t* line = mask + k * kLineBytes;
        std::list<uint8_t> flags;
        for (int p = 0; p < kPixels; ++p) flags.push_back(((line[p / 4] >> (2 * (p % 4))) & 3) != 0);
        std::vector<uint8_t> out(kPixels);
        for (int i = 0; i < kPixels; ++i) {
            const int idx = static_cast<int>((std::abs(std::rand()) % 32766) / 32766.0 * (kPixels - i));
            auto it = flags.begin();
            std::advance(it, idx);
            out[i] = *it;
            flags.erase(it);
        }
        std::memset(line, 0, kLineBytes);
        for (int p = 0; p < kPixels; ++p)
            if (out[p]) line[p / 4] |= 3 << (2 * (p % 4));
    }
    for (int b = 0; b < lines * kLineBytes; ++b) inverse[b] = static_cast<uint8_t>(~mask[b]);
}

void feather_vs_listwalk(benchmark::State& state, bool subject) {
    const Bytes start(kFeatherLines * kLineBytes, 0xFF);
    Bytes mask(start.size()), inverse(start.size());
    quorvel::CQuorvelCoreLayer layer;
    for (auto _ : state) {
        mask = start;
        std::srand(1);
        if (subject) layer.BuildFeatherMaskPair(mask.data(), inverse.data(), kFeatherLines, kLineBytes, 0.3);
        else ListWalkFeather(mask.data(), inverse.data(), kFeatherLines, 0.3);
        benchmark::DoNotOptimize(inverse.data());
    }
}

// ---- 2-bit expansion -----------------------------------------------------

void expand_band_vs_memcpy(benchmark::State& state, bool subject) {
    if (!subject) return CopyBytes(state, kBandBytes);
    const Bytes src = Random(kBandLines * 900, 7);
    Bytes dst(kBandBytes, 0);
    quorvel::CQuorvelCoreLayer layer;
    for (auto _ : state) {
        layer.ExpandTo2Bit(3, 1, src.data(), dst.data(), kBandLines, 7200);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBandBytes);
}

const bench::Figure kMaskOpsVsMemcpy = bench::RegisterFigure("mask_ops_vs_memcpy", mask_ops_vs_memcpy);
const bench::Figure kFeatherVsListwalk =
    bench::RegisterFigure("feather_vs_listwalk", feather_vs_listwalk).Unit(benchmark::kMillisecond);
const bench::Figure kExpandBandVsMemcpy = bench::RegisterFigure("expand_band_vs_memcpy", expand_band_vs_memcpy);

}  // namespace

BENCHMARK_CAPTURE(mask_ops, strips_template, MaskOp::StripsTemplate);
BENCHMARK_CAPTURE(mask_ops, strips_fog, MaskOp::StripsFog);
BENCHMARK_CAPTURE(mask_ops, cyclic_pair, MaskOp::CyclicPair);
BENCHMARK_CAPTURE(mask_ops, fog_lines, MaskOp::FogLines);
