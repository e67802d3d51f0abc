/*
 * Picks the kernel that turns byte-column lines into rows. The 512-bit kernel, listed at the
 * Avx512Gfni level, passes every call with fewer than eight lines to the portable one.
 */
#include "host/byte_columns.h"

#include <cstring>

#include "host/transpose.h"

namespace host {

#if defined(__x86_64__)
void ByteColumnsToRowsAvx512(const uint8_t* const* lines, size_t count, size_t rows, uint8_t* out, size_t rowBytes);
#endif

namespace {

constexpr platform::LevelKernel<ByteColumnsToRowsFn> kKernels[] = {
    {platform::SimdLevel::Plain, ByteColumnsToRowsPortable},
#if defined(__x86_64__)
    {platform::SimdLevel::Avx512Gfni, ByteColumnsToRowsAvx512},
#endif
};

}  // namespace

// Eight lines by eight rows are transposed at a time.
void ByteColumnsToRowsPortable(const uint8_t* const* lines, size_t count, size_t rows, uint8_t* out, size_t rowBytes) {
    for (size_t s0 = 0; s0 < rows; s0 += 8) {
        uint64_t w[8];
        // All eight lines are read even when count is below 8.
        for (int c = 0; c < 8; ++c) std::memcpy(&w[c], lines[c] + s0, 8);
        TransposeBytes(w);
        // Only count bytes are stored per row, and rows past the end of the last block are
        // skipped.
        for (size_t b = 0; b < 8 && s0 + b < rows; ++b) std::memcpy(out + (s0 + b) * rowBytes, &w[b], count);
    }
}

ByteColumnsToRowsFn ByteColumnsToRowsAt(platform::SimdLevel level) { return platform::PickKernel(kKernels, level); }

}  // namespace host
