// Inside the bit interleave and the pair-byte interleave: the kernels of
// each level (bit_transpose.cpp plain, bit_transpose_avx2.cpp,
// bit_transpose_avx512.cpp).
#pragma once

#include "headdata/bit_transpose.h"
#include "headdata/x86_kernels.h"

namespace quorvel::kernels {

void InterleaveLinesPlain(const InterleaveJob& job);
void InterleavePairBytesPlain(uint8_t* bytes, int64_t words);
#if QUORVEL_X86_KERNELS
void InterleaveLinesGfni(const InterleaveJob& job);
void InterleavePairBytesAvx2(uint8_t* bytes, int64_t words);
void InterleavePairBytesAvx512(uint8_t* bytes, int64_t words);
#endif

}  // namespace quorvel::kernels
