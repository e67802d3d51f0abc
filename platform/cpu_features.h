// The vector instructions this processor runs, read once; the kernels that
// need them are chosen from these at run time.
#pragma once

namespace platform {

struct CpuFeatures {
    bool ssse3 = false;
    bool avx2 = false;
    bool gfni = false;      // with AVX2
    bool avx512 = false;    // F and BW, with AVX2
    bool avx512vl = false;  // with the above
};

const CpuFeatures& Cpu();

}  // namespace platform
