// The byte transposition with 256-bit vectors.
#include "headdata/byte_transpose_kernels.h"
#include "headdata/rotation_bits_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {
namespace {

// The first `count` bytes of `v` to `at`, through a staging copy when
// that is not the whole vector.
__attribute__((target("avx2"), always_inline)) inline void StoreRows(uint8_t* at, __m256i v, int64_t count) {
    if (count >= 32) return _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
    uint8_t staged[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(staged), v);
    std::memcpy(at, staged, static_cast<size_t>(count));
}

}  // namespace

// Tiles of 32 rows by 16 source bytes, each gathered into 16 vectors of one
// byte column's 32 rows; rows past the plane read zeros, bytes past the row
// are staged.
__attribute__((target("avx2"))) void RunBytesAvx2(const ByteJob& job) {
    BitJob rows{};
    rows.plane = job.plane;
    rows.rowBytes = job.rowBytes;
    rows.rows = job.rows;
    TileRows tile(rows, false);
    for (int64_t b0 = 0; b0 < job.bytes; b0 += kTileBytes) {
        const int64_t columns = std::min<int64_t>(kTileBytes, job.bytes - b0);
        for (int64_t r0 = 0; r0 < job.rows; r0 += kTileRows) {
            __m256i v[16];
            if (tile.Direct(b0, r0)) {
                const uint8_t* base = job.plane + r0 * job.rowBytes + b0;
                const int64_t stride = job.rowBytes;
                GatherByteColumns([=](int t) { return base + t * stride; }, v);
            } else {
                const uint8_t* const* at = tile.At(b0, r0);
                GatherByteColumns([at](int t) { return at[t]; }, v);
            }
            const int64_t count = std::min<int64_t>(kTileRows, job.rows - r0);
            for (int i = 0; i < columns; ++i) StoreRows(job.first + (b0 + i) * job.lineStride + r0, v[i], count);
        }
    }
}

}  // namespace quorvel::kernels
#endif
