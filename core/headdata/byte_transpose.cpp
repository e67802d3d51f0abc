/*
 * Transposes bytes so that each source row contributes one byte to every output line. RunBytes
 * skips empty jobs and runs the plain or avx2 kernel, capped at what the processor runs.
 */
#include "headdata/byte_transpose.h"

#include <algorithm>

#include "headdata/byte_transpose_kernels.h"

namespace quorvel {
namespace kernels {

void RunBytesPlain(const ByteJob& job) {
    for (int64_t l = 0; l < job.bytes; ++l) {
        uint8_t* line = job.first + l * job.lineStride;
        for (int64_t r = 0; r < job.rows; ++r) line[r] = job.plane[r * job.rowBytes + l];
    }
}

}  // namespace kernels

namespace {

using BytesFn = void (*)(const ByteJob&);
constexpr platform::LevelKernel<BytesFn> kByteKernels[] = {
    {platform::SimdLevel::Plain, kernels::RunBytesPlain},
#if QUORVEL_X86_KERNELS
    {platform::SimdLevel::Avx2, kernels::RunBytesAvx2},
#endif
};

}  // namespace

void RunBytes(const ByteJob& job, platform::SimdLevel level) {
    if (job.rows <= 0 || job.bytes <= 0) return;
    platform::PickKernel(kByteKernels, std::min(level, platform::ProcessorLevel()))(job);
}

}  // namespace quorvel
