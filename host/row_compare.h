// The coverage report compares every decoded row of every pass with the
// job's row through the pass mask; a correct pass matches throughout, so
// the comparisons run over whole rows with a kernel per processor level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/simd_level.h"

namespace host {

// Each job byte's high and low nibble as four 2-bit pixels at one drop size.
using NibbleWidths = std::array<uint8_t, 16>;
NibbleWidths WidenNibbles(uint8_t level);

// Whether fired[i] == job[i] & mask[i] for every i < bytes.
using MaskedRowEqualFn = bool (*)(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes);
// Whether the 2 x bytes fired bytes are the job's bytes through the mask,
// each pixel widened to the drop size of `widths`.
using WidenedRowEqualFn = bool (*)(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes,
                                   const NibbleWidths& widths);

// The kernels of the highest level in their tables not above `level`.
MaskedRowEqualFn MaskedRowEqualAt(platform::SimdLevel level);
WidenedRowEqualFn WidenedRowEqualAt(platform::SimdLevel level);

}  // namespace host
