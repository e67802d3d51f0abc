// The bit members' kernel with 256-bit vectors: each tile's byte columns
// gathered in registers, their bit columns taken by the sign bits.
#include "headdata/byte_transpose_kernels.h"
#include "headdata/rotation_bits_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {
namespace {

// The sign bits of a byte column, shifted up bit by bit, are its bit columns.
struct VectorTiles {
    template <BitOrder kOrder>
    static void Split(const uint8_t* const* rows, const TileOut& out);
};

template <BitOrder kOrder>
__attribute__((target("avx2"))) void VectorTiles::Split(const uint8_t* const* rows, const TileOut& out) {
    __m256i v[16];
    GatherByteColumns([rows](int t) { return rows[t]; }, v);
    for (int i = 0; i < kTileBytes; ++i) {
        __m256i x = v[i];
        for (int c = 0; c < 8; ++c, x = _mm256_add_epi8(x, x))
            Emit<kOrder>(out, i, c, static_cast<uint32_t>(_mm256_movemask_epi8(x)));
    }
}

}  // namespace

bool BitsAvx2(const BitJob& job, HeadScratch& scratch) {
    RunTiles(job, scratch, TileOf<VectorTiles>(job.order));
    return true;
}

}  // namespace quorvel::kernels
#endif
