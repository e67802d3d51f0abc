// The byte transposition of the byte-column members: each source row's
// packed bytes become one byte of a run of output lines.
#pragma once

#include <cstdint>

#include "platform/simd_level.h"

namespace quorvel {

// A byte transposition, checked against the buffers like a BitJob: byte l of
// source row r goes to byte r of the line at `first` + l x `lineStride`, for
// l below `bytes` (the row's packed bytes) and r below `rows`.
struct ByteJob {
    const uint8_t* plane;
    int64_t rowBytes;
    int64_t rows;
    int64_t bytes;
    uint8_t* first;
    int64_t lineStride;  // may be negative
};

// Writes (does not OR) the transposed bytes: a byte at a time (plain), or
// 32 rows by 16 bytes at a time in 256-bit vectors (avx2 and above).
void RunBytes(const ByteJob& job, platform::SimdLevel level);

}  // namespace quorvel
