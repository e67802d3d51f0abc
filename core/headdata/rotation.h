// RotateHeadData: turns the raster rows of one pass (one row per nozzle) into
// head lines (one line per pixel column) for every channel, in the layout of
// the head family named by the descriptor.
#pragma once

#include "headdata/rotation_bits.h"
#include "quorvel/head_rotate_param.h"

namespace quorvel {

// Rotates every channel that the descriptor's channel limit admits. The
// whole descriptor is checked first; 0 means nothing was written because a
// field would make the rotation read or write outside the buffers it
// describes. The output is ORed into, except where a member copies lines or
// bytes. Writes the debug bitmap of each channel rotated by a 144-line
// member for heads 0x1000 and 0x3000.
int RotateHeads(const HeadRotateParam& desc);

// The same with the kernels of a given processor level (held to what the
// processor runs); the form above uses the active level.
int RotateHeads(const HeadRotateParam& desc, platform::SimdLevel level);

// The same with the kernels' working storage owned by the caller (a slot
// keeps it outside its fault guard).
int RotateHeads(const HeadRotateParam& desc, platform::SimdLevel level, HeadScratch& scratch);

}  // namespace quorvel
