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

// A pattern of `lines` rows of `width` pixels, 1 bit, rows width / 8 bytes,
// at a uniform ink level. width must be a multiple of 8.
std::vector<uint8_t> UniformPattern(int width, int lines, uint8_t level);

}  // namespace host
