// The plane split of a 2-bit plane of 7200 columns by 360 rows, beside a
// memcpy of the same bytes and beside a plain per-bit rotation; and the
// shapes of the host's printer profiles beside a memcpy of their planes:
// 16001 columns by a band of 40 or 88 rows (8 passes), 92 rows (4 passes) or
// 180 rows (the band of profiles without pass masks), for heads 0x1000 and
// 0x4000.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "headdata/rotation.h"
#include "quorvel/head_geometry.h"
#include "subject_and_reference.h"

namespace {

constexpr int kColumns = 7200;
constexpr int kRows = 360;
constexpr int kRowBytes = kColumns / 4;
constexpr int kLineBytes = 2 * kRows / 8;

// One 2-bit plane split forward into lines of `lineBytes`, the plane's
// columns becoming the image lines.
HeadRotateParam SinglePlaneSplit(int headkind, uint8_t** sources, uint8_t* destination, int columns, int rows,
                                 int lineBytes, int16_t* offsets) {
    HeadRotateParam d{};
    d.headkind = headkind;
    d.direction = 1;
    d.sources = sources;
    d.destination = destination;
    d.srcwidth = columns;
    d.srcrows = rows;
    d.imagelines = columns;
    d.outlinebytes = lineBytes;
    d.channelcount = 1;
    d.channelfactor = 1;
    d.groupcols = 1;
    d.grouprows = 1;
    d.offsetsfwd = offsets;
    d.offsetsback = offsets;
    return d;
}

struct Fixture {
    std::vector<uint8_t> plane = std::vector<uint8_t>(size_t{kRows} * kRowBytes);
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t{kColumns} * kLineBytes);
    uint8_t* sources[1] = {plane.data()};
    int16_t offsets[1] = {0};
    HeadRotateParam d{};

    Fixture() {
        std::mt19937 rng(1);
        for (auto& b : plane) b = static_cast<uint8_t>(rng());
        d = SinglePlaneSplit(0x1000, sources, out.data(), kColumns, kRows, kLineBytes, offsets);
    }
};

// Column i, row r: high bit to bit r, low bit to bit r + N of line i, least
// significant bit first.
void PerBitSplit(const Fixture& f, uint8_t* out) {
    for (int r = 0; r < kRows; ++r) {
        const uint8_t* row = f.plane.data() + static_cast<size_t>(r) * kRowBytes;
        for (int i = 0; i < kColumns; ++i) {
            const int px = (row[i / 4] >> (6 - 2 * (i % 4))) & 3;
            uint8_t* line = out + static_cast<size_t>(i) * kLineBytes;
            line[r / 8] |= static_cast<uint8_t>(((px >> 1) & 1) << (r % 8));
            line[(r + kRows) / 8] |= static_cast<uint8_t>((px & 1) << ((r + kRows) % 8));
        }
    }
}

// Times `step` on one fixture; the plane's bytes are the bytes processed.
template <class Step>
void OverPlane(benchmark::State& state, Step step) {
    Fixture f;
    for (auto _ : state) {
        step(f);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.plane.size()));
}

void Rotate(Fixture& f) { benchmark::DoNotOptimize(quorvel::RotateHeads(f.d)); }

void rotation_vs_memcpy(benchmark::State& state, bool subject) {
    if (subject) return OverPlane(state, Rotate);
    OverPlane(state, [](Fixture& f) { std::memcpy(f.out.data(), f.plane.data(), f.plane.size()); });
}

void rotation_vs_perbit(benchmark::State& state, bool subject) {
    if (subject) return OverPlane(state, Rotate);
    OverPlane(state, [](Fixture& f) { PerBitSplit(f, f.out.data()); });
}

struct Shape {
    const char* figure;
    int headkind;
    int rows;
};

constexpr Shape kShapes[] = {
    {"rotation_40rows_vs_memcpy", 0x1000, 40},   {"rotation_88rows_vs_memcpy", 0x1000, 88},
    {"rotation_92rows_vs_memcpy", 0x1000, 92},   {"rotation_88rows_4000_vs_memcpy", 0x4000, 88},
    {"rotation_180rows_vs_memcpy", 0x1000, 180}, {"rotation_180rows_4000_vs_memcpy", 0x4000, 180},
};

void RunShape(benchmark::State& state, const Shape& shape, bool subject) {
    constexpr int kWidth = 16001;
    const int rowBytes = int(quorvel::PackedLineBytes(kWidth, 2));
    const int lineBytes = (2 * shape.rows + 31) / 32 * 4;
    const int areaLines = (kWidth + 143) / 144 * 144;
    std::vector<uint8_t> plane(size_t(shape.rows) * rowBytes);
    std::vector<uint8_t> out(size_t(areaLines) * lineBytes);
    std::mt19937 rng(4);
    for (auto& b : plane) b = static_cast<uint8_t>(rng());
    uint8_t* sources[1] = {plane.data()};
    int16_t offsets[1] = {0};
    HeadRotateParam d = SinglePlaneSplit(shape.headkind, sources, out.data(), kWidth, shape.rows, lineBytes, offsets);
    for (auto _ : state) {
        if (subject) benchmark::DoNotOptimize(quorvel::RotateHeads(d));
        else std::memcpy(out.data(), plane.data(), plane.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plane.size()));
}

const std::vector<bench::Figure> kShapeFigures = bench::RegisterFigures(kShapes, RunShape);

const bench::Figure kRotationVsMemcpy = bench::RegisterFigure("rotation_vs_memcpy", rotation_vs_memcpy);
const bench::Figure kRotationVsPerbit = bench::RegisterFigure("rotation_vs_perbit", rotation_vs_perbit);

}  // namespace
