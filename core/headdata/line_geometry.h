// The checked products the head-data operations use before they touch a
// buffer (packed line sizes and CheckedProduct come from the public header).
#pragma once

#include <cstdint>

#include "quorvel/head_geometry.h"

namespace quorvel {

// A product of two unsigned 16-bit record fields read back as a signed
// 32-bit value, as the record's consumers have always taken it.
inline int32_t RecordProduct(uint16_t a, uint16_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace quorvel
