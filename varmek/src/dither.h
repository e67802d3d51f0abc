// Ordered dithering against a blue-noise threshold tile: every output pixel
// depends only on its own grey level and its place in the tile, so a picture
// is converted in one pass, eight pixels at a time.
#pragma once

#include <cstdint>

namespace varmek {

constexpr int kTileSize = 64;  // a multiple of 8: eight-pixel groups never cross a tile edge

struct ThresholdTiles {
    // 1 bit: a dot where grey > oneBit[pixel] (values 0..254).
    uint8_t oneBit[kTileSize * kTileSize];
    // 2 bits: level k + 1 is reached where grey > 85 k + twoBit[pixel]
    // (values 0..84), so 255 gives level 3 everywhere.
    uint8_t twoBit[kTileSize * kTileSize];
};

// The tiles, made on first use and kept for the life of the process.
const ThresholdTiles& Tiles();

// One picture row of `width` pixels into packed mask bytes. `tileRow` is the
// tile row for the picture row (kTileSize entries). width: multiple of 8 for
// one bit, of 4 for two bits.
void DitherRow1Bit(const uint8_t* grey, const uint8_t* tileRow, uint8_t* out, int width);
void DitherRow2Bit(const uint8_t* grey, const uint8_t* tileRow, uint8_t* out, int width);

}  // namespace varmek
