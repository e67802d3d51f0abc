/*
 * Builds the nibble widening table and the portable row comparisons, and picks for a processor
 * level the best kernel of each kind from two tables; the Avx512 entries exist only in x86-64
 * builds. The plain kernels OR every byte's difference into one accumulator and test it once at
 * the end, so they always read the whole row instead of stopping at the first mismatch.
 */
#include "host/row_compare.h"

#include <cstring>

#include "host/pass_masks.h"
#include "host/row_compare_kernels.h"

namespace host {

NibbleWidths WidenNibbles(uint8_t level) {
    NibbleWidths widths{};
    for (size_t n = 0; n < widths.size(); ++n) widths[n] = uint8_t(WidenByte(uint8_t(n), level));
    return widths;
}

bool MaskedRowEqualPlain(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes) {
    uint64_t differ = 0;
    size_t i = 0;
    // Eight bytes a step through memcpy, so the pointers need no alignment; the byte loop after it
    // takes the last 0 to 7 bytes, so 21 bytes give two words, then five bytes.
    for (; i + 8 <= bytes; i += 8) {
        uint64_t f, j, m;
        std::memcpy(&f, fired + i, 8);
        std::memcpy(&j, job + i, 8);
        std::memcpy(&m, mask + i, 8);
        differ |= f ^ (j & m);
    }
    for (; i < bytes; ++i) differ |= fired[i] ^ (job[i] & mask[i]);
    return differ == 0;
}

bool WidenedRowEqualPlain(const uint8_t* fired, const uint8_t* job, const uint8_t* mask, size_t bytes,
                          const NibbleWidths& widths) {
    unsigned differ = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const uint8_t kept = job[i] & mask[i];
        // A job byte with kept 0xA3 is checked against widths[10] and widths[3].
        differ |= unsigned(fired[2 * i] ^ widths[kept >> 4]) | unsigned(fired[2 * i + 1] ^ widths[kept & 15]);
    }
    return differ == 0;
}

namespace {

constexpr platform::LevelKernel<MaskedRowEqualFn> kMaskedKernels[] = {
    {platform::SimdLevel::Plain, MaskedRowEqualPlain},
#if defined(__x86_64__)
    {platform::SimdLevel::Avx512Gfni, MaskedRowEqualAvx512},
#endif
};

constexpr platform::LevelKernel<WidenedRowEqualFn> kWidenedKernels[] = {
    {platform::SimdLevel::Plain, WidenedRowEqualPlain},
#if defined(__x86_64__)
    {platform::SimdLevel::Avx512Gfni, WidenedRowEqualAvx512},
#endif
};

}  // namespace

MaskedRowEqualFn MaskedRowEqualAt(platform::SimdLevel level) { return platform::PickKernel(kMaskedKernels, level); }
WidenedRowEqualFn WidenedRowEqualAt(platform::SimdLevel level) { return platform::PickKernel(kWidenedKernels, level); }

}  // namespace host
