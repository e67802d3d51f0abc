// The word-row split kernels of each processor level, for the table in
// word_rows.cpp.
#pragma once

#include "host/word_rows.h"

namespace host {

// The 512-bit kernel takes up to this many slots; more go the portable way.
inline constexpr size_t kWideSlots = 16;

#if defined(__x86_64__)
void SplitWordRowsAvx512(const uint8_t* from, size_t n, size_t count, uint8_t* const* to);
#endif

}  // namespace host
