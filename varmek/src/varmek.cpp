// The library's C interface over the blue-noise dither.
#include "varmek/varmek.h"

#include <atomic>
#include <cstddef>

#include "dither.h"

namespace {

// Counts Init calls not yet matched by an UnInit; the generators never read it.
std::atomic<int> g_openGenerations{0};

using RowDither = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int);

int Generate(const uint8_t* picture, uint8_t* mask, int width, int lines, int pixelsPerByte, const uint8_t* tile,
             RowDither ditherRow) {
    // Every refusal happens before any mask byte is written. Width 12 passes at four pixels per
    // byte (three mask bytes a row) but fails at eight; zero lines succeed and write nothing.
    if (picture == nullptr || mask == nullptr || width <= 0 || lines < 0 || width % pixelsPerByte != 0) return 0;
    const size_t rowBytes = size_t(width / pixelsPerByte);
    // Picture row y uses tile row y mod 64, so the pattern repeats down the picture every 64 rows.
    for (int y = 0; y < lines; ++y)
        ditherRow(picture + size_t(y) * size_t(width), tile + size_t(y % varmek::kTileSize) * varmek::kTileSize,
                  mask + size_t(y) * rowBytes, width);
    return 1;
}

}  // namespace

extern "C" {

int VARMEK_Init(void) {
    varmek::Tiles();  // builds the tiles once, outside the first generation
    g_openGenerations.fetch_add(1);
    return 1;
}

int VARMEK_UnInit(void) {
    int open = g_openGenerations.load();
    // On a lost race `open` is reloaded and the loop retries, so the count never drops below zero.
    while (open > 0)
        if (g_openGenerations.compare_exchange_weak(open, open - 1)) return 1;
    return 0;
}

int VARMEK_GetImageTempateData_1Bit(const uint8_t* picture, uint8_t* mask, int width, int lines) {
    return Generate(picture, mask, width, lines, 8, varmek::Tiles().oneBit, varmek::DitherRow1Bit);
}

int VARMEK_GetImageTempateData_2Bit(const uint8_t* picture, uint8_t* mask, int width, int lines) {
    return Generate(picture, mask, width, lines, 4, varmek::Tiles().twoBit, varmek::DitherRow2Bit);
}
}
