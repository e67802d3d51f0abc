// Bit-level building blocks of the head-data rotation, copy and composition:
// the 8 x 8 bit transpose, the bit interleave of two planes and the byte
// interleave of pairs. Every operation that needs them calls these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/simd_level.h"

namespace quorvel {

// Transposes an 8 x 8 bit matrix held in one word: row r is byte 7 - r (the
// most significant byte is row 0) and column c of a row is its bit 7 - c.
// The result holds column c as row c.
constexpr uint64_t Transpose8x8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

// Interleaves the bits of a and b into two bytes:
// first = a4 b4 a5 b5 a6 b6 a7 b7, second = a0 b0 a1 b1 a2 b2 a3 b3 (bit 7
// first; a0 is the least significant bit of a).
void InterleaveBits(uint8_t a, uint8_t b, uint8_t out[2]);

// Lines of two planes merged by InterleaveBits: line i of `out` (`outStride`
// bytes from the last) receives the 2 x `count` bytes of the first `count`
// byte pairs of line i of a and b (`inStride` apart), then zeros to its end.
struct InterleaveJob {
    const uint8_t* a;
    const uint8_t* b;
    int64_t inStride;
    uint8_t* out;
    int64_t outStride;  // at least 2 x count
    int64_t lines;
    int64_t count;
};

// The kernels by level: a table lookup per pair; at avx512+gfni 32 pairs at
// a time through Galois-field affine steps.
void InterleaveLines(const InterleaveJob& job);

// A, A', B, B' -> A, B, A', B' in each of `words` groups of 4 bytes: the
// pairs of two planes interleaved byte by byte, in place (plain, avx2,
// avx512+gfni).
void InterleavePairBytes(uint8_t* bytes, int64_t words);

// The same at a given level, held to what the processor runs; the forms
// above use the active level.
void InterleaveLinesAt(platform::SimdLevel level, const InterleaveJob& job);
void InterleavePairBytesAt(platform::SimdLevel level, uint8_t* bytes, int64_t words);

}  // namespace quorvel
