// Sizes of packed pixel lines and the checked products the head-data
// operations use before they touch a buffer.
#pragma once

#include <cstdint>
#include <limits>

namespace quorvel {

// Bytes of one line of `pixels` pixels at `bits` bits per pixel: the bits
// rounded up to whole 32-bit words. Computed in 64 bits so no host value can
// overflow it.
inline int64_t PackedLineBytes(int64_t pixels, int64_t bits) {
    return ((pixels * bits + 31) / 8) & ~int64_t{3};
}

// a x b when both are non-negative and the product stays below the largest
// buffer offset; -1 otherwise.
inline int64_t CheckedProduct(int64_t a, int64_t b) {
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 2;
    if (a < 0 || b < 0) return -1;
    if (a != 0 && b > kLimit / a) return -1;
    return a * b;
}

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
