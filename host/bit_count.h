// Set bits and drops of a byte range: every bit of every pass's head stream
// and of its decoded dots, and every line of the job, is counted, so the
// counts have a kernel per processor level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/simd_level.h"

namespace host {

uint64_t CountBits(const uint8_t* bytes, size_t count);
// Pixels with a drop in packed pixels of `bits` (1 or 2) bits.
uint64_t CountDrops(const uint8_t* bytes, size_t count, uint32_t bits);

// The kernels of the highest level in their tables not above `level`:
// set bits, and 2-bit pixels other than 0.
using CountBitsFn = uint64_t (*)(const uint8_t* bytes, size_t count);
CountBitsFn CountBitsAt(platform::SimdLevel level);
CountBitsFn CountTwoBitDropsAt(platform::SimdLevel level);

}  // namespace host
