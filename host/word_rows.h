// The column-pair layout of a head stream line is a matrix of 16-bit words:
// row t holds word t of every slot. Splitting it gives each slot its words
// in a row. Kernels per processor level; the virtual printer picks one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/simd_level.h"

namespace host {

// `count` rows of `n` words from `from` (2 x n x count bytes): slot k
// receives its words 0 .. count - 1 at to[k] (2 x count bytes).
using SplitWordRowsFn = void (*)(const uint8_t* from, size_t n, size_t count, uint8_t* const* to);

void SplitWordRowsPortable(const uint8_t* from, size_t n, size_t count, uint8_t* const* to);
// The kernel of the highest level in its table not above `level`.
SplitWordRowsFn SplitWordRowsAt(platform::SimdLevel level);

}  // namespace host
