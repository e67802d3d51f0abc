// Widening of 1-bit pass data to 2 bits per pixel with one drop level.
#pragma once

#include <cstdint>

#include "platform/simd_level.h"

namespace quorvel {

// ORs `level` (1 for level 0 or 1, else 2 or 3) into every 2-bit destination
// pixel whose 1-bit source pixel is set; the destination is not cleared
// first. A level above 3 writes nothing and returns 1.
//
// The host passes no buffer sizes, so they are trusted: `src` must hold
// blocks x lines lines of PackedLineBytes(width, 1) bytes and `dst` as many
// lines of PackedLineBytes(width, 2) bytes. Null buffers, negative counts and
// sizes beyond the address range are refused with 0; otherwise the result
// is 1.
int ExpandTo2Bit(uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines, int width);

// The same at a given processor level (held to what the processor runs);
// the form above uses the active level. A line's whole source bytes are
// widened by a table word per byte, 64 bits at a time; at avx2 and
// avx512+gfni 16 or 32 source bytes per 256-bit or 512-bit vector, each
// nibble looked up in a byte shuffle. The last partial byte of a line takes
// the table at every level.
int ExpandTo2BitAt(platform::SimdLevel simd, uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines,
                   int width);

}  // namespace quorvel
