// The checked sums and products the head-data operations use before they
// touch a buffer (packed line sizes and the two-factor CheckedProduct come
// from the public geometry header).
#pragma once

#include <cstdint>
#include <limits>

#include "quorvel/head_geometry.h"

namespace quorvel {

// a x b x c, checked like CheckedProduct.
inline int64_t CheckedProduct(int64_t a, int64_t b, int64_t c) {
    const int64_t ab = CheckedProduct(a, b);
    return ab < 0 ? -1 : CheckedProduct(ab, c);
}

// a + b when both are non-negative and the sum stays below the largest
// buffer offset; -1 otherwise.
inline int64_t CheckedSum(int64_t a, int64_t b) {
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 2;
    if (a < 0 || b < 0 || a > kLimit - b) return -1;
    return a + b;
}

// A product of two unsigned 16-bit record fields read back as a signed
// 32-bit value, as the record's consumers have always taken it.
inline int32_t RecordProduct(uint16_t a, uint16_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace quorvel
