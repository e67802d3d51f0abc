// CopyHeadData beside a memcpy of the stream bytes it writes: the column
// pairs (0x1000) of 8 planes of 48-byte lines, and the shapes the host's
// printer profiles take: 4 planes of 24-byte lines (a 92-row band, 2-bit
// job), 6 planes of 12-byte lines (a 40-row band, 8 passes), and the bit
// interleave (0x4000) of 6 and 32 planes of 24-byte lines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "headdata/head_copy.h"
#include "subject_and_reference.h"

namespace {

struct Shape {
    const char* figure;
    int headkind;
    int channels;
    int planeBytes;
    int lines;
};

constexpr Shape kShapes[] = {
    {"copy_columns_vs_memcpy", 0x1000, 8, 48, 7200},     {"copy_pairs_4x24_vs_memcpy", 0x1000, 4, 24, 16128},
    {"copy_pairs_6x12_vs_memcpy", 0x1000, 6, 12, 16128}, {"copy_bits_6x24_vs_memcpy", 0x4000, 6, 24, 16128},
    {"copy_bits_32x24_vs_memcpy", 0x4000, 32, 24, 2016},
};

void Run(benchmark::State& state, const Shape& shape, bool subject) {
    std::vector<uint8_t> source(size_t(shape.channels) * shape.lines * shape.planeBytes);
    std::mt19937 rng(2);
    for (auto& b : source) b = static_cast<uint8_t>(rng());
    // The bit interleave streams 16 merged planes, 23 or 22 byte pairs of
    // each a line (even and odd lines), whatever the plane count.
    const size_t stream = shape.headkind == 0x4000
                              ? 16 * (46 * size_t((shape.lines + 1) / 2) + 44 * size_t(shape.lines / 2))
                              : source.size();
    std::vector<uint8_t> output(stream), copy(stream);
    HeadCopyParam d{};
    d.headkind = shape.headkind;
    d.source = source.data();
    d.planebytes = shape.planeBytes;
    d.endline = shape.lines;
    d.planelines = shape.lines;
    d.output = output.data();
    d.channels = shape.channels;
    d.outputbytes = static_cast<uint32_t>(output.size());
    d.chanfactor = shape.channels;
    d.groupfactor = 1;
    d.headfactor = 1;
    for (auto _ : state) {
        if (subject) {
            if (quorvel::CopyHeads(d) != 1) return state.SkipWithError("the copy refused the descriptor");
        } else std::memcpy(output.data(), copy.data(), output.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(output.size()));
}

const std::vector<bench::Figure> kFigures = bench::RegisterFigures(kShapes, Run);

}  // namespace
