// Widening of 1-bit pass data to 2 bits per pixel with one drop level.
#pragma once

#include <cstdint>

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
int ExpandTo2Bit(uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines,
                 int width);

// How a line's whole source bytes are widened: a table word per byte, 64
// bits at a time; 16 or 32 source bytes per 256-bit or 512-bit vector, each
// nibble looked up in a byte shuffle. The last partial byte of a line takes
// the table in every kernel.
enum class ExpandKernel { Words, Avx2, Avx512 };

bool ExpandKernelRuns(ExpandKernel kernel);

// The same with the kernel chosen by the caller (one the processor lacks is
// replaced by the best one it has).
int ExpandTo2BitWith(ExpandKernel kernel, uint8_t level, int blocks, const uint8_t* src,
                     uint8_t* dst, int lines, int width);

}  // namespace quorvel
