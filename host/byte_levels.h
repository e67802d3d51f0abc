// The previews sum the drop sizes of the job's pixels per picture cell.
// A byte's sum is the sum of its two nibbles' sums; every sampled row of the
// job adds its bytes' sums, weighted, to per-byte totals of a cell row, with
// a kernel per processor level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/simd_level.h"

namespace host {

// Per nibble the summed drop sizes of its pixels, a 1-bit dot counting as
// the largest drop (3).
using NibbleLevels = std::array<uint8_t, 16>;
NibbleLevels LevelsOfNibbles(uint32_t bits);

// For i < count: all[i] += weight x level(bytes[i]) and head[i] += weight x
// level(bytes[i] & heads[i]); the last byte is taken through `keep`.
using AddByteLevelsFn = void (*)(const uint8_t* bytes, const uint8_t* heads, size_t count, uint8_t keep,
                                 const NibbleLevels& levels, uint32_t weight, uint32_t* all, uint32_t* head);

void AddByteLevelsPlain(const uint8_t* bytes, const uint8_t* heads, size_t count, uint8_t keep,
                        const NibbleLevels& levels, uint32_t weight, uint32_t* all, uint32_t* head);
// The kernel of the highest level in its table not above `level`.
AddByteLevelsFn AddByteLevelsAt(platform::SimdLevel level);

}  // namespace host
