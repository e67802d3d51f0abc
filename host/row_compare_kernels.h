// The row comparison kernels of each processor level, for the tables in
// row_compare.cpp.
#pragma once

#include "host/row_compare.h"

namespace host {

bool MaskedRowEqualPlain(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes);
bool WidenedRowEqualPlain(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes,
                          const NibbleWidths& widths);

#if defined(__x86_64__)
bool MaskedRowEqualAvx512(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes);
bool WidenedRowEqualAvx512(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes,
                           const NibbleWidths& widths);
#endif

}  // namespace host
