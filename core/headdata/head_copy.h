// CopyHeadData: builds the byte stream in which the rotated channel planes of
// one pass alternate in the order the head family expects.
#pragma once

#include "headdata/head_scratch.h"
#include "platform/simd_level.h"
#include "quorvel/head_copy_param.h"

namespace quorvel {

// Checks the descriptor, clears `outputbytes` bytes of the output and writes
// the stream of the member that `linemode` and `headkind` choose. 0 means
// the descriptor would take the copy outside the buffers it describes;
// nothing has been written then. Debug bitmaps of the planes are written on
// every accepted call.
int CopyHeads(const HeadCopyParam& desc);

// The same with the pair and interleave kernels of a given processor level
// (held to what the processor runs); the form above uses the active level.
int CopyHeads(const HeadCopyParam& desc, platform::SimdLevel level);

// The same with the bit interleave's working area taken from `scratch`,
// which the caller owns (a slot keeps it outside its fault guard).
int CopyHeads(const HeadCopyParam& desc, platform::SimdLevel level, HeadScratch& scratch);

}  // namespace quorvel
