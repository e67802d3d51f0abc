// Processor levels of the vector kernels: the one type every operation
// chooses its kernels by, the best level this processor runs and the level
// the kernels use, which the environment variable QUORVEL_SIMD can lower
// (for unusual hardware, and for tests of the lower paths).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Lowest first; every level includes the ones below it.
enum class SimdLevel : uint8_t {
    Plain,       // no vector instructions
    Ssse3,       // 128-bit byte shuffles
    Avx2,        // 256-bit vectors
    Avx2Gfni,    // with Galois-field affine steps
    Avx512Gfni,  // 512-bit vectors (F, BW, VL) with Galois-field steps
};

inline constexpr SimdLevel kSimdLevels[] = {SimdLevel::Plain, SimdLevel::Ssse3, SimdLevel::Avx2, SimdLevel::Avx2Gfni,
                                            SimdLevel::Avx512Gfni};

// "plain", "ssse3", "avx2", "avx2+gfni", "avx512+gfni": the names that
// QUORVEL_SIMD takes and that the print summary shows.
const char* SimdLevelName(SimdLevel level);
std::optional<SimdLevel> ParseSimdLevel(std::string_view name);

// The highest level this processor runs.
SimdLevel ProcessorLevel();

// The level the kernels use: the processor's, or the one QUORVEL_SIMD names
// when that is lower. Read once; a name that is not a level is ignored.
SimdLevel ActiveLevel();

// The level for a given override text (null: none), as ActiveLevel reads it.
SimdLevel LevelFor(SimdLevel processor, const char* override);

// Whether this processor runs `level`.
inline bool LevelRuns(SimdLevel level) { return level <= ProcessorLevel(); }

// One kernel of an operation at the level it needs. An operation keeps its
// kernels in a table ordered from the lowest level up, the first at Plain.
template <class Fn>
struct LevelKernel {
    SimdLevel level;
    Fn fn;
};

// The kernel of the highest level in `table` that is not above `level`.
template <class Fn, size_t N>
Fn PickKernel(const LevelKernel<Fn> (&table)[N], SimdLevel level) {
    static_assert(N > 0);
    Fn chosen = table[0].fn;
    for (const LevelKernel<Fn>& k : table)
        if (k.level <= level) chosen = k.fn;
    return chosen;
}

// The same at the active level.
template <class Fn, size_t N>
Fn PickKernel(const LevelKernel<Fn> (&table)[N]) {
    return PickKernel(table, ActiveLevel());
}

}  // namespace platform
