// Raster buffers written as bitmap files for inspection.
#pragma once

#include <cstdint>

namespace quorvel {

// Result codes of WriteDebugBitmap.
enum BitmapResult : int {
    kBitmapWritten = 0,
    kBitmapNoRoom = 1,  // under 500 MiB free, no dump root, or not creatable
    kBitmapNoMemory = 2,
    kBitmapFileHeaderShort = 3,
    kBitmapInfoHeaderShort = 4,
    kBitmapPaletteShort = 5,
    kBitmapPixelsShort = 6,
    kBitmapFault = 8,  // bad arguments or a fault while converting
};

// Writes `rows` rows of `width` pixels from `data`. bits 2 makes an 8-bit
// grey picture from 2-bit data laid out by `packing` (0 plain, 1 two bit
// planes per row, 2 byte-transposed); any other bits value writes the rows as
// a 1-bit picture. A path starting with a drive goes below the dump root.
int WriteDebugBitmap(const char* path, const uint8_t* data, int width, int rows, int bits, int packing);

}  // namespace quorvel
