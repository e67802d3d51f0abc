// Pictures in and out of the host: 8-bit grey PGM and PNG input, PNG
// previews, and the 8-bit grey bitmap the library reads as its fog picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// One byte per pixel, rows `width` bytes apart.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads an 8-bit PGM ("P5", maxval 255) or a PNG (grey, grey+alpha, RGB or
// RGBA at 8 or 16 bits; colour is turned into grey by its luma).
// HostError(kExitInput) naming the file when it cannot be read.
GreyPicture ReadPicture(const std::string& path);

// The machine's memory in bytes; 0 when the system does not say.
uint64_t PhysicalMemory();

// The most bytes a decoded picture may take: half the machine's memory.
uint64_t PictureMemoryLimit();

// Nearest-neighbour scaling to width x height.
GreyPicture ScalePicture(const GreyPicture& picture, int width, int height);

// Writes an 8-bit PNG with 1 (grey) or 3 (RGB) channels, atomically.
void WritePng(const std::string& path, int width, int height, int channels,
              const std::vector<uint8_t>& pixels);

// A Windows bitmap of 8 bits per pixel with a grey palette (entry i is grey
// i); the rows are stored in picture order. Width must be a multiple of 4.
std::vector<uint8_t> GreyBitmapBytes(const GreyPicture& picture);

}  // namespace host
