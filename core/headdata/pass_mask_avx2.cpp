// The pass-mask band loops with 256-bit vectors: the same loops, compiled
// for them.
#include "headdata/pass_mask_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {

__attribute__((target("avx2"))) void AndRepeatedAvx2(uint8_t* line, int64_t lineBytes, const uint8_t* a,
                                                     const uint8_t* b, int64_t chunk) {
    AndRepeatedLoop(line, lineBytes, a, b, chunk);
}
__attribute__((target("avx2"))) void AndBroadcastAvx2(uint8_t* line, int64_t lineBytes, const uint8_t* tile) {
    AndBroadcastLoop(line, lineBytes, tile);
}

}  // namespace quorvel::kernels
#endif
