// The template generator against a plain Floyd-Steinberg error diffusion on
// a fog-sized picture (7200 x 360), at 1 and 2 bits. Counters report
// megapixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "subject_and_reference.h"
#include "varmek/varmek.h"

namespace {

constexpr int kWidth = 7200;
constexpr int kLines = 360;

// A horizontal ramp from 0 to 255 across the width, shifted by the row number and wrapped to a
// byte; x = 7199 on row 1 gives (255 + 1) & 0xFF = 0.
std::vector<uint8_t> FogPicture() {
    std::vector<uint8_t> picture(size_t(kWidth) * kLines);
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < kWidth; ++x) picture[size_t(y) * kWidth + x] = uint8_t((x * 255 / (kWidth - 1) + y) & 0xFF);
    return picture;
}

// Floyd-Steinberg with `levels` output levels (2 or 4), packed like the
// generator's masks. Errors in 1/16 steps, carried in two row buffers.
void FloydSteinberg(const uint8_t* picture, uint8_t* mask, int width, int lines, int bits) {
    // top is the highest output level and step the input distance between levels: 1 and 255 at 1
    // bit, 3 and 85 at 2 bits.
    const int top = (1 << bits) - 1;
    const int step = 255 / top;
    // Pixel x keeps its carried error at index x + 1, so the neighbours at x and x + 2 never leave
    // the buffer.
    std::vector<int> current(size_t(width) + 2, 0), next(size_t(width) + 2, 0);
    const int pixelsPerByte = 8 / bits;
    for (int y = 0; y < lines; ++y) {
        // 7200 divides by both 8 and 4, so every row fills whole bytes.
        uint8_t* out = mask + size_t(y) * size_t(width / pixelsPerByte);
        for (int x = 0; x < width; ++x) {
            // Errors are carried sixteen times too large and divided here, truncating toward zero.
            const int value = picture[size_t(y) * width + x] + current[x + 1] / 16;
            // Rounds to the nearest level; at 2 bits a value of 130 gives (130 + 42) / 85 = 2 and
            // an error of 130 - 170 = -40.
            int level = (value + step / 2) / step;
            level = level < 0 ? 0 : level > top ? top : level;
            const int error = value - level * step;
            // Weights 7, 3, 5 and 1 sixteenths go to the right neighbour and to the three pixels
            // below it.
            current[x + 2] += error * 7;
            next[x] += error * 3;
            next[x + 1] += error * 5;
            next[x + 2] += error;
            // The first pixel of a byte takes its top bits; at 2 bits, x % 4 = 0 gives shift 6.
            const int shift = 8 - bits - (x % pixelsPerByte) * bits;
            if (x % pixelsPerByte == 0) out[x / pixelsPerByte] = 0;
            out[x / pixelsPerByte] |= uint8_t(level << shift);
        }
        // After the swap, next holds the finished row's buffer, which is zeroed before it collects
        // errors again.
        current.swap(next);
        std::fill(next.begin(), next.end(), 0);
    }
}

void Report(benchmark::State& state) {
    // kIsRate divides the pixel total by the elapsed time, giving megapixels per second.
    state.counters["Mpixel"] =
        benchmark::Counter(double(kWidth) * kLines * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Generator(benchmark::State& state, int bits) {
    const auto picture = FogPicture();
    std::vector<uint8_t> mask(size_t(kWidth) * kLines * size_t(bits) / 8);
    auto generate = bits == 1 ? VARMEK_GetImageTempateData_1Bit : VARMEK_GetImageTempateData_2Bit;
    // Init and UnInit run outside the timed loop, so only generation is measured.
    VARMEK_Init();
    for (auto _ : state) {
        generate(picture.data(), mask.data(), kWidth, kLines);
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
    VARMEK_UnInit();
    Report(state);
}

void ErrorDiffusion(benchmark::State& state, int bits) {
    const auto picture = FogPicture();
    std::vector<uint8_t> mask(size_t(kWidth) * kLines * size_t(bits) / 8);
    for (auto _ : state) {
        FloydSteinberg(picture.data(), mask.data(), kWidth, kLines, bits);
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void varmek_vs_floyd_steinberg(benchmark::State& state, bool subject) {
    subject ? Generator(state, 1) : ErrorDiffusion(state, 1);
}
void varmek_2bit_vs_floyd_steinberg(benchmark::State& state, bool subject) {
    subject ? Generator(state, 2) : ErrorDiffusion(state, 2);
}

const bench::Figure kVarmekVsFloydSteinberg =
    bench::RegisterFigure("varmek_vs_floyd_steinberg", varmek_vs_floyd_steinberg);
const bench::Figure kVarmek2bitVsFloydSteinberg =
    bench::RegisterFigure("varmek_2bit_vs_floyd_steinberg", varmek_2bit_vs_floyd_steinberg);

}  // namespace
