// The virtual printer decoding one pass of the sample printer (head kind
// 0x1000, 144-line unit, column pairs, 4 channels, a band of 92 rows at
// 2 bits, 8420 pixels wide: an A3 page at 720 dpi) beside a memcpy of the
// pass's stream bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/virtual_printer.h"

namespace {

constexpr int kChannels = 4;
constexpr int kWidth = 8420;
constexpr int kRows = 92;
constexpr int kLineBytes = (2 * kRows + 31) / 32 * 4;
constexpr int kAreaLines = (kWidth + 143) / 144 * 144;

struct SamplePass {
    HeadRotateParam rotate{};
    HeadCopyParam copy{};

    SamplePass() {
        rotate.headkind = 0x1000;
        rotate.direction = 1;
        rotate.srcwidth = kWidth;
        rotate.srcrows = kRows;
        rotate.imagelines = kWidth;
        rotate.outlinebytes = kLineBytes;
        rotate.groupsize = 1;
        rotate.stepfactor = 1;
        rotate.channelcount = kChannels;
        rotate.channelfactor = kChannels;
        rotate.groupcols = 1;
        rotate.grouprows = 1;
        copy.headkind = 0x1000;
        copy.keeporder = 1;
        copy.arrangement = 1;
        copy.planebytes = kLineBytes;
        copy.endline = kAreaLines;
        copy.planelines = kAreaLines;
        copy.groupcount = 1;
        copy.channels = kChannels;
        copy.chanfactor = kChannels;
        copy.groupfactor = 1;
        copy.headfactor = 1;
    }
};

void virtual_printer_vs_memcpy(benchmark::State& state, bool subject) {
    const SamplePass pass;
    host::VirtualPrinter printer(pass.rotate, pass.copy);
    std::vector<uint8_t> stream(printer.StreamBytes()), copy(stream.size()), dots(printer.DotsBytes());
    std::mt19937 rng(3);
    for (auto& b : stream) b = uint8_t(rng());
    for (auto _ : state) {
        if (subject)
            printer.Decode(stream.data(), dots.data());
        else
            std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

}  // namespace

BENCHMARK_CAPTURE(virtual_printer_vs_memcpy, subject, true);
BENCHMARK_CAPTURE(virtual_printer_vs_memcpy, reference, false);
