// The bit members of the rotation: source rows of 1- or 2-bit pixels turned
// into head lines, one line per taken pixel column, each row one bit of it.
#pragma once

#include <cstdint>

#include "headdata/head_scratch.h"
#include "platform/simd_level.h"

namespace quorvel {

// Division and remainder rounding towards minus infinity: line and bit
// positions before an area's start stay on the right side of it.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return a % b != 0 && ((a < 0) != (b < 0)) ? q - 1 : q;
}
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Where bit position k of an output line lives.
enum class BitOrder {
    LowFirst,   // byte k / 8, bit value 2^(k mod 8); 2-bit pixels
    HighFirst,  // byte k / 8, bit value 2^(7 - k mod 8); 2-bit pixels
    FromEnd,    // byte LB - 1 - (M + k) / 8, bit value 2^(7 - k mod 8),
                // M = 8 x LB - rows; 1-bit pixels
};

// Columns taken and their output lines: columns i = rem (mod step) go to
// line line0 + dir x (i - rem) / step.
struct ColumnMap {
    int64_t step = 1;
    int64_t rem = 0;
    int64_t line0 = 0;
    int64_t dir = 1;

    bool Line(int64_t i, int64_t* line) const {
        const int64_t k = i - rem;
        if (k < 0 || k % step != 0) return false;
        *line = line0 + dir * (k / step);
        return true;
    }
    // First and last column taken below `columns`; false when none is.
    bool Range(int64_t columns, int64_t* first, int64_t* last) const {
        if (rem >= columns) return false;
        *first = rem;
        *last = rem + (columns - 1 - rem) / step * step;
        return true;
    }
};

// One plane's rotation, already checked against the buffers: every bit it
// sets lies inside the output.
struct BitJob {
    const uint8_t* plane;
    int64_t rowBytes;
    int64_t rows;  // N
    int64_t columns;
    int64_t half;           // FromEnd: row positions exchanged by this many rows
    BitOrder order;         // also gives the pixel size: 1 bit for FromEnd, else 2
    uint8_t* lines;         // output line 0
    const uint8_t* output;  // the output buffer's first byte: nothing before it is formed
    int64_t lineBytes;
    int64_t firstBit;  // B: the first row's bit position (high bits, then
                       // the low bits from B + N)
    ColumnMap map;
};

// ORs the plane's bits into the output lines with the kernels of `level`
// (held to what the processor runs): 64-bit words (plain); 256-bit vectors
// (avx2); 256-bit vectors with Galois-field affine steps that write whole
// runs of 32 bytes when every 8 rows fill an output byte (avx2+gfni); and
// 512-bit vectors with those steps for such planes and for mirrored 1-bit
// planes of up to 504 rows from a whole byte (avx512+gfni). Planes a level
// has no path for take the next lower level's. The kernels' working storage
// comes from `scratch`; the form without it keeps its own.
void RunBits(const BitJob& job, platform::SimdLevel level, HeadScratch& scratch);
void RunBits(const BitJob& job, platform::SimdLevel level);

}  // namespace quorvel
