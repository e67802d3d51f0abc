// Set bits of a byte range: every bit of every pass's head stream and of
// its decoded dots is counted, so the count has a kernel per processor level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/simd_level.h"

namespace host {

uint64_t CountBits(const uint8_t* bytes, size_t count);

// The kernel of the highest level in its table not above `level`.
using CountBitsFn = uint64_t (*)(const uint8_t* bytes, size_t count);
CountBitsFn CountBitsAt(platform::SimdLevel level);

}  // namespace host
