// Dot patterns through the template generator library: a grey picture of ink
// levels (0 no dots, 255 a dot everywhere) becomes packed 1- or 2-bit rows.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture.h"

namespace host {

// Rows of `lineBytes` bytes (at least the packed size of the width), the
// first pixel in the most significant bits, padding bits clear.
std::vector<uint8_t> DitherPicture(const GreyPicture& ink, uint32_t bits, uint32_t lineBytes);

// Dots of `lines` rows of ink levels, `width` (a multiple of 32) bytes
// apart, into rows of width x bits / 8 bytes, through the template generator.
// Rows are dithered against the generator's tile from its top, so a picture
// dithered in bands of a multiple of kDitherTileLines lines gives the dots of
// the whole picture. Safe to call from several threads at once.
constexpr uint32_t kDitherTileLines = 64;
void DitherRows(const uint8_t* ink, int width, int lines, uint32_t bits, uint8_t* dots);

// A pattern of `lines` rows of `width` pixels, 1 bit, rows width / 8 bytes,
// at a uniform ink level. width must be a multiple of 8.
std::vector<uint8_t> UniformPattern(int width, int lines, uint8_t level);

}  // namespace host
