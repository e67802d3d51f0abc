#include "host/word_rows.h"

#include <cstring>

#include "host/word_rows_kernels.h"

namespace host {
namespace {

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Transposes a 4 x 4 matrix of 16-bit words held one row per word.
void TransposeWords16(uint64_t w[4]) {
    for (int r : {0, 2}) {
        const uint64_t t = ((w[r] >> 16) ^ w[r + 1]) & 0x0000FFFF0000FFFFull;
        w[r + 1] ^= t;
        w[r] ^= t << 16;
    }
    for (int r : {0, 1}) {
        const uint64_t t = ((w[r] >> 32) ^ w[r + 2]) & 0x00000000FFFFFFFFull;
        w[r + 2] ^= t;
        w[r] ^= t << 32;
    }
}

}  // namespace

// Four slots by four rows at a time are a 4 x 4 transpose of words.
void SplitWordRowsPortable(const uint8_t* from, size_t n, size_t count, uint8_t* const* to) {
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const uint8_t* rows = from + 2 * k;
        size_t t = 0;
        for (; t + 4 <= count; t += 4) {
            uint64_t w[4];
            for (size_t u = 0; u < 4; ++u) w[u] = Load64(rows + 2 * n * (t + u));
            TransposeWords16(w);
            for (size_t u = 0; u < 4; ++u) std::memcpy(to[k + u] + 2 * t, &w[u], 8);
        }
        for (; t < count; ++t)
            for (size_t u = 0; u < 4; ++u) std::memcpy(to[k + u] + 2 * t, rows + 2 * n * t + 2 * u, 2);
    }
    for (; k < n; ++k)
        for (size_t t = 0; t < count; ++t) std::memcpy(to[k] + 2 * t, from + 2 * n * t + 2 * k, 2);
}

namespace {

constexpr platform::LevelKernel<SplitWordRowsFn> kSplitKernels[] = {
    {platform::SimdLevel::Plain, SplitWordRowsPortable},
#if defined(__x86_64__)
    {platform::SimdLevel::Avx512Gfni, SplitWordRowsAvx512},
#endif
};

}  // namespace

SplitWordRowsFn SplitWordRowsAt(platform::SimdLevel level) { return platform::PickKernel(kSplitKernels, level); }

}  // namespace host
