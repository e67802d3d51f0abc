// The virtual printer decoding one pass of an A3 page at 720 dpi (8420
// pixels wide, 4 channels, a band of 92 rows) beside a memcpy of the pass's
// stream bytes: the sample printer (head kind 0x1000, 144-line unit, column
// pairs) and the other members' shapes as the print server fills them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/virtual_printer.h"
#include "subject_and_reference.h"

namespace {

constexpr int kChannels = 4;
constexpr int kWidth = 8420;
constexpr int kRows = 92;

struct Shape {
    const char* figure;
    int headkind;
    int unit288;
    int linemode;
};

constexpr Shape kShapes[] = {
    {"virtual_printer_vs_memcpy", 0x1000, 0, 0},
    {"virtual_printer_lineblocks_vs_memcpy", 0x1000, 0, 1},
    {"virtual_printer_bytecolumns_vs_memcpy", 0x1000, 1, 0},
    {"virtual_printer_4000_vs_memcpy", 0x4000, 0, 0},
    {"virtual_printer_mirrored_vs_memcpy", 0x2000, 0, 0},
};

host::VirtualPrinter SamplePrinter(const Shape& s) {
    const bool byteColumns = s.unit288 == 1 && s.headkind != 0x4000;
    const bool lineBlocks = s.linemode == 1 && (s.headkind == 0x1000 || s.headkind == 0x3000);
    int lineBytes = byteColumns ? (kRows + 3) / 4 * 4 : (2 * kRows + 31) / 32 * 4;
    if (lineBlocks) lineBytes = std::max(lineBytes, 48);
    const int unit = s.unit288 == 1 ? 288 : 144;
    HeadRotateParam r{};
    r.headkind = s.headkind;
    r.unit288 = s.unit288;
    r.direction = 1;
    r.srcwidth = r.imagelines = kWidth;
    r.srcrows = kRows;
    r.outlinebytes = lineBytes;
    r.groupsize = 1;
    r.channelcount = r.channelfactor = kChannels;
    r.groupcols = r.grouprows = 1;
    HeadCopyParam c{};
    c.headkind = s.headkind;
    c.linemode = s.linemode;
    c.keeporder = 1;
    c.arrangement = 1;
    c.planebytes = lineBytes;
    c.endline = c.planelines = (kWidth + unit - 1) / unit * unit;
    c.groupcount = 1;
    c.channels = c.chanfactor = kChannels;
    c.groupfactor = c.headfactor = 1;
    return host::VirtualPrinter(r, c);
}

void Run(benchmark::State& state, const Shape& shape, bool subject) {
    host::VirtualPrinter printer = SamplePrinter(shape);
    std::vector<uint8_t> stream(printer.StreamBytes()), copy(stream.size()), dots(printer.DotsBytes());
    std::mt19937 rng(3);
    for (auto& b : stream) b = uint8_t(rng());
    for (auto _ : state) {
        if (subject) printer.Decode(stream.data(), dots.data());
        else std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

const std::vector<bench::Figure> kFigures = bench::RegisterFigures(kShapes, Run);

}  // namespace
