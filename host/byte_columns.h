// The byte-column members put source byte l of every nozzle row into one
// line, byte r of the line for row r. Reading them back gathers, for each
// row, its bytes from eight lines at a time. Kernels per processor level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/simd_level.h"

namespace host {

// lines[c] (c < 8) holds byte l0 + c of rows 0 .. rows - 1, readable up to
// rows rounded up to 8; writes row s's bytes lines[0][s] .. lines[count -
// 1][s] at out + s x rowBytes for every s < rows (count <= 8).
using ByteColumnsToRowsFn = void (*)(const uint8_t* const* lines, size_t count, size_t rows, uint8_t* out,
                                     size_t rowBytes);

void ByteColumnsToRowsPortable(const uint8_t* const* lines, size_t count, size_t rows, uint8_t* out, size_t rowBytes);
// The kernel of the highest level in its table not above `level`.
ByteColumnsToRowsFn ByteColumnsToRowsAt(platform::SimdLevel level);

}  // namespace host
