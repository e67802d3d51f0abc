/*
 * Queries the processor once through the compiler's CPU builtins and caches the result in a
 * function-local static; on other processors every flag stays false.
 */
#include "platform/cpu_features.h"

namespace platform {
namespace {

CpuFeatures Read() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    f.ssse3 = __builtin_cpu_supports("ssse3");
    f.avx2 = __builtin_cpu_supports("avx2");
    // Each wider flag is set only with AVX2, and VL only with F plus BW.
    f.gfni = f.avx2 && __builtin_cpu_supports("gfni");
    f.avx512 = f.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    f.avx512vl = f.avx512 && __builtin_cpu_supports("avx512vl");
#endif
    return f;
}

}  // namespace

const CpuFeatures& Cpu() {
    static const CpuFeatures features = Read();
    return features;
}

}  // namespace platform
