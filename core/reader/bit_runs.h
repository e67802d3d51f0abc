// Bit-level row operations shared by the pass read.
//
// Rows, job lines and templates pack pixels from the most significant bit of
// each byte downward: bit b of a buffer is bit 7 - b % 8 of byte b / 8. Every
// operation works on whole bytes or 64-bit words, never bit by bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel {

// ORs `count` bits of `src`, from bit `srcBit` on, into `dst` from bit
// `dstBit` on; the other bits of `dst` keep their values. Returns false and
// writes nothing when an argument is negative or a run would reach outside
// its buffer (`dstBytes`, `srcBytes`).
bool OrBitRun(uint8_t* dst, size_t dstBytes, int64_t dstBit, const uint8_t* src, size_t srcBytes, int64_t srcBit,
              int64_t count);

// Clears `count` bits of `buf` from bit `bit` on; false (nothing written)
// when the run would reach outside the buffer or an argument is negative.
bool ClearBitRun(uint8_t* buf, size_t bytes, int64_t bit, int64_t count);

// Reversal tables: each byte with its 8 bits in reverse order, and each byte
// with its four 2-bit pixels in reverse order (the two bits of a pixel keep
// their order).
extern const std::array<uint8_t, 256> kReverseBits;
extern const std::array<uint8_t, 256> kReversePixels2;

// Mirrors a row left to right: byte j and byte bytes - 1 - j change places,
// each passed through the reversal table of the pixel depth (1 bit, any
// other depth counts as 2 bits).
void MirrorBytes(uint8_t* row, size_t bytes, int bitsPerPixel);

// The same mirror written into another buffer: byte j of `dst` is byte
// bytes - 1 - j of `src` through the reversal table. The buffers must not
// overlap.
void MirrorCopy(uint8_t* dst, const uint8_t* src, size_t bytes, int bitsPerPixel);

// ANDs `row` with `pattern` repeated every `period` bytes; `period` is 32 or
// 64. A row that is not a whole number of periods uses the pattern's start
// for its tail.
void AndRepeating(uint8_t* row, size_t bytes, const uint8_t* pattern, size_t period);

}  // namespace quorvel
