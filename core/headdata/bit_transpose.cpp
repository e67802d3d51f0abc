/*
 * Merges the bits of two byte planes and reorders the bytes of pairs, choosing a kernel by
 * processor capability. A compile-time 256-entry table spreads each byte's nibbles to every other
 * bit, and a scalar call ORs two spreads into one 16-bit result. The plain kernels loop over lines
 * or 4-byte groups, and the lookup tables list each kernel with the level it needs. The level
 * asked for is held to what the processor runs. Only the line interleave rejects empty or
 * too-narrow jobs before dispatch.
 */
#include "headdata/bit_transpose.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "headdata/bit_transpose_kernels.h"
#include "platform/simd_level.h"

namespace quorvel {
namespace {

// For a byte x: its high nibble spread as x4 . x5 . x6 . x7 . (bits 7, 5, 3,
// 1 of the high result byte) and its low nibble likewise into the low byte.
// The partner's spread, shifted right by one, fills the gaps.
constexpr std::array<uint16_t, 256> MakeSpreadTable() {
    // Worked example: for v = 0x10 only bit 4 is set, so first gets 0x80 and the entry is 0x8000.
    // For v = 0x01, second gets 0x80 and the entry is 0x0080.
    std::array<uint16_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned first = 0, second = 0;
        for (unsigned t = 0; t < 4; ++t) {
            if (v & (0x10u << t)) first |= 0x80u >> (2 * t);
            if (v & (0x01u << t)) second |= 0x80u >> (2 * t);
        }
        table[v] = static_cast<uint16_t>((first << 8) | second);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kSpread = MakeSpreadTable();

// The lowest bit any table byte sets is bit 1, so shifting b's spread right by one never carries
// into the other byte. For a = b = 0x01 this gives 0x0080 | 0x0040 = 0x00C0.
inline uint16_t Interleave(uint8_t a, uint8_t b) { return static_cast<uint16_t>(kSpread[a] | (kSpread[b] >> 1)); }

}  // namespace

namespace kernels {

void InterleavePairBytesPlain(uint8_t* bytes, int64_t words) {
    // Example: the group 10 11 20 21 becomes 10 20 11 21. A count of zero or less leaves the bytes
    // untouched.
    for (int64_t w = 0; w < words; ++w, bytes += 4) std::swap(bytes[1], bytes[2]);
}

void InterleaveLinesPlain(const InterleaveJob& job) {
    for (int64_t i = 0; i < job.lines; ++i) {
        uint8_t* out = job.out + i * job.outStride;
        for (int64_t x = 0; x < job.count; ++x)
            InterleaveBits(job.a[i * job.inStride + x], job.b[i * job.inStride + x], out + 2 * x);
        // Relies on outStride being at least 2 x count, which InterleaveLinesAt checks. A narrower
        // stride would turn the size into a huge unsigned value.
        std::memset(out + 2 * job.count, 0, static_cast<size_t>(job.outStride - 2 * job.count));
    }
}

}  // namespace kernels

namespace {

using platform::LevelKernel;
using platform::SimdLevel;
using InterleaveFn = void (*)(const InterleaveJob&);
using PairBytesFn = void (*)(uint8_t*, int64_t);

constexpr LevelKernel<InterleaveFn> kInterleaveKernels[] = {
    {SimdLevel::Plain, kernels::InterleaveLinesPlain},
#if QUORVEL_X86_KERNELS
    {SimdLevel::Avx512Gfni, kernels::InterleaveLinesGfni},
#endif
};
constexpr LevelKernel<PairBytesFn> kPairByteKernels[] = {
    {SimdLevel::Plain, kernels::InterleavePairBytesPlain},
#if QUORVEL_X86_KERNELS
    {SimdLevel::Avx2, kernels::InterleavePairBytesAvx2},
    {SimdLevel::Avx512Gfni, kernels::InterleavePairBytesAvx512},
#endif
};

// The level asked for, held to what the processor runs.
SimdLevel Runnable(SimdLevel level) { return std::min(level, platform::ProcessorLevel()); }

}  // namespace

void InterleaveBits(uint8_t a, uint8_t b, uint8_t out[2]) {
    const uint16_t both = Interleave(a, b);
    out[0] = static_cast<uint8_t>(both >> 8);
    out[1] = static_cast<uint8_t>(both);
}

void InterleaveLines(const InterleaveJob& job) { InterleaveLinesAt(platform::ActiveLevel(), job); }

void InterleaveLinesAt(SimdLevel level, const InterleaveJob& job) {
    // An empty or too-narrow job writes nothing, not even the trailing zeros of its lines.
    if (job.count <= 0 || job.outStride < 2 * job.count) return;
    platform::PickKernel(kInterleaveKernels, Runnable(level))(job);
}

void InterleavePairBytes(uint8_t* bytes, int64_t words) {
    InterleavePairBytesAt(platform::ActiveLevel(), bytes, words);
}

void InterleavePairBytesAt(SimdLevel level, uint8_t* bytes, int64_t words) {
    // Unlike the line interleave, this applies no check on words before dispatch.
    platform::PickKernel(kPairByteKernels, Runnable(level))(bytes, words);
}

}  // namespace quorvel
