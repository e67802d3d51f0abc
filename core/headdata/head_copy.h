// CopyHeadData: builds the byte stream in which the rotated channel planes of
// one pass alternate in the order the head family expects.
#pragma once

#include "quorvel/head_copy_param.h"

namespace quorvel {

// Checks the descriptor, clears `outputbytes` bytes of the output and writes
// the stream of the member that `linemode` and `headkind` choose. 0 means
// the descriptor would take the copy outside the buffers it describes;
// nothing has been written then. Debug bitmaps of the planes are written on
// every accepted call.
int CopyHeads(const HeadCopyParam& desc);

}  // namespace quorvel
