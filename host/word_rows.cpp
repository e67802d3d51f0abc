/*
 * Splits count rows of n interleaved 16-bit words into n slot buffers: word k of row t goes to
 * bytes 2t and 2t+1 of slot k. A vector kernel is chosen by SIMD level.
 */
#include "host/word_rows.h"

#include <cstring>

#include "host/transpose.h"
#include "host/word_rows_kernels.h"

namespace host {
// Four slots by four rows at a time are a 4 x 4 transpose of words.
void SplitWordRowsPortable(const uint8_t* from, size_t n, size_t count, uint8_t* const* to) {
    size_t k = 0;
    // Groups of four slots go through the transpose; leftover rows and leftover slots are copied
    // one word at a time.
    for (; k + 4 <= n; k += 4) {
        const uint8_t* rows = from + 2 * k;
        size_t t = 0;
        for (; t + 4 <= count; t += 4) {
            uint64_t w[4];
            // w[u] holds words k to k+3 of row t+u; after the transpose, w[u] holds word k+u of
            // rows t to t+3.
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
