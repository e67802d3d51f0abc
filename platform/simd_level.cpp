/*
 * Detects the processor's vector level once and lets the QUORVEL_SIMD name only lower it; names
 * and levels map through kNames indexed by the enum value.
 */
#include "platform/simd_level.h"

#include <cstdlib>

namespace platform {
namespace {

// Indexed by the enum's value, so this order must follow SimdLevel.
constexpr const char* kNames[] = {"plain", "ssse3", "avx2", "avx2+gfni", "avx512+gfni"};

SimdLevel ReadProcessorLevel() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool gfni = __builtin_cpu_supports("gfni");
    if (avx2 && gfni && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return SimdLevel::Avx512Gfni;
    if (avx2 && gfni) return SimdLevel::Avx2Gfni;
    if (avx2) return SimdLevel::Avx2;
    if (__builtin_cpu_supports("ssse3")) return SimdLevel::Ssse3;
#endif
    return SimdLevel::Plain;
}

}  // namespace

const char* SimdLevelName(SimdLevel level) { return kNames[static_cast<size_t>(level)]; }

std::optional<SimdLevel> ParseSimdLevel(std::string_view name) {
    for (SimdLevel level : kSimdLevels)
        if (name == SimdLevelName(level)) return level;
    return std::nullopt;
}

SimdLevel ProcessorLevel() {
    static const SimdLevel level = ReadProcessorLevel();
    return level;
}

SimdLevel LevelFor(SimdLevel processor, const char* override) {
    if (override == nullptr) return processor;
    const std::optional<SimdLevel> asked = ParseSimdLevel(override);
    // A name can only lower the level: on an AVX2 processor "ssse3" gives Ssse3, while
    // "avx512+gfni" or an unknown name gives Avx2.
    return asked && *asked < processor ? *asked : processor;
}

SimdLevel ActiveLevel() {
    // The variable is read once, on the first call; later changes to it have no effect.
    static const SimdLevel level = LevelFor(ProcessorLevel(), std::getenv("QUORVEL_SIMD"));
    return level;
}

}  // namespace platform
