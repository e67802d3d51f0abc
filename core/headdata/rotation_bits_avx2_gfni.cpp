// The bit members' kernel with 256-bit vectors and Galois-field affine
// steps, for 2-bit planes on whole output bytes.
#include "headdata/byte_transpose_kernels.h"
#include "headdata/rotation_bits_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {
namespace {

// When the bit offset and the row count are multiples of 8, every 8 rows fill
// one output byte and a line's bits for 256 rows are 32 consecutive bytes.
// The plane is then split in runs of 256 rows: 8 x 8 bit transposes in
// Galois-field affine steps give, per 32-row block and source byte, the eight
// bit columns as 32-bit words; an 8 x 8 word transpose joins the blocks, so
// each line receives one 32-byte OR per run.
constexpr int kRunBlocks = 8;

bool WholeBytes(const BitJob& job) {
    return job.order != BitOrder::FromEnd && job.firstBit % 8 == 0 && job.rows % 8 == 0;
}

// out[c] = word c of every in[s], in s order.
__attribute__((target("avx2"), always_inline)) inline void TransposeWords(const __m256i in[8], __m256i out[8]) {
    __m256i t[8], u[8];
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm256_unpacklo_epi32(in[2 * k], in[2 * k + 1]);
        t[2 * k + 1] = _mm256_unpackhi_epi32(in[2 * k], in[2 * k + 1]);
    }
    for (int h = 0; h < 2; ++h) {
        u[4 * h] = _mm256_unpacklo_epi64(t[4 * h], t[4 * h + 2]);
        u[4 * h + 1] = _mm256_unpackhi_epi64(t[4 * h], t[4 * h + 2]);
        u[4 * h + 2] = _mm256_unpacklo_epi64(t[4 * h + 1], t[4 * h + 3]);
        u[4 * h + 3] = _mm256_unpackhi_epi64(t[4 * h + 1], t[4 * h + 3]);
    }
    for (int c = 0; c < 4; ++c) {
        out[c] = _mm256_permute2x128_si256(u[c], u[4 + c], 0x20);
        out[c + 4] = _mm256_permute2x128_si256(u[c], u[4 + c], 0x31);
    }
}

__attribute__((target("avx2"))) inline void OrRun(uint8_t* at, __m256i bits, int64_t bytes) {
    if (bytes == 32) {
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_or_si256(old, bits));
        return;
    }
    alignas(32) uint8_t run[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(run), bits);
    for (int64_t k = 0; k < bytes; ++k) at[k] |= run[k];
}

__attribute__((target("avx2,gfni"))) void RunWholeBytes(const BitJob& job) {
    // Byte i of the constant is 2^i: each 64-bit word of 8 rows comes out
    // transposed, byte i holding bit value 2^i of the 8 rows, the row in
    // word byte 7 - k at bit k.
    const __m256i transpose = _mm256_set1_epi64x(0x8040201008040201);
    // Word c of a byte column's 32 rows: bit column c (top bit first) of
    // row groups 0 to 3, from the transposed words' bytes 7 - c.
    const __m256i halves = _mm256_setr_epi32(1, 3, 5, 7, 0, 2, 4, 6);
    const __m256i groups = _mm256_setr_epi8(3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12, 3, 7, 11, 15, 2, 6,
                                            10, 14, 1, 5, 9, 13, 0, 4, 8, 12);
    // LowFirst wants row k at bit k: the rows enter each word reversed.
    const bool low = job.order == BitOrder::LowFirst;
    TileRows tile(job, low);
    const int64_t byteColumns = (job.columns + 3) / 4;
    uint8_t* lines[kTileBytes * 4];
    __m256i blocks[kTileBytes][kRunBlocks];
    for (int64_t b0 = 0; b0 < byteColumns; b0 += kTileBytes) {
        if (!TileLines(job, b0 * 4, kTileBytes * 4, lines)) continue;
        for (int64_t r0 = 0; r0 < job.rows; r0 += kRunBlocks * kTileRows) {
            const int64_t runRows = std::min<int64_t>(kRunBlocks * kTileRows, job.rows - r0);
            for (int s = 0; s < kRunBlocks; ++s) {
                if (s * kTileRows >= runRows) {
                    for (auto& column : blocks) column[s] = _mm256_setzero_si256();
                    continue;
                }
                __m256i v[kTileBytes];
                const int64_t first = r0 + s * kTileRows;
                if (tile.Direct(b0, first)) {
                    const uint8_t* base = job.plane + first * job.rowBytes + b0;
                    const int64_t stride = job.rowBytes;
                    if (low) GatherByteColumns([=](int t) { return base + (t ^ 7) * stride; }, v);
                    else GatherByteColumns([=](int t) { return base + t * stride; }, v);
                } else {
                    const uint8_t* const* rows = tile.At(b0, first);
                    GatherByteColumns([rows](int t) { return rows[t]; }, v);
                }
                for (int i = 0; i < kTileBytes; ++i) {
                    const __m256i t = _mm256_gf2p8affine_epi64_epi8(transpose, v[i], 0);
                    blocks[i][s] = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(t, halves), groups);
                }
            }
            for (int i = 0; i < kTileBytes; ++i) {
                __m256i columns[8];
                TransposeWords(blocks[i], columns);
                for (int c = 0; c < 8; ++c) {
                    uint8_t* line = lines[4 * i + c / 2];
                    if (line == nullptr || _mm256_testz_si256(columns[c], columns[c])) continue;
                    // Even bit columns are the high bits, odd ones the low.
                    const int64_t bit = job.firstBit + (c % 2) * job.rows + r0;
                    OrRun(line + bit / 8, columns[c], runRows / 8);
                }
            }
        }
    }
}

}  // namespace

bool BitsAvx2Gfni(const BitJob& job, HeadScratch&) {
    if (!WholeBytes(job)) return false;
    RunWholeBytes(job);
    return true;
}

}  // namespace quorvel::kernels
#endif
