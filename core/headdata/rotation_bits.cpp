/*
 * Turns source rows of 1- or 2-bit pixels into output head lines, tile by tile. BlockSpans first
 * works out, in the caller's scratch, which output bytes and bit shift each block of rows reaches
 * in each bit plane. RunTiles then walks the byte columns in tiles, uses TileLines to map each
 * tile's pixel columns to output lines through the ColumnMap, and hands every row block to a split
 * function along with its spans. The plain split, WordTiles, transposes 8 x 8 bit blocks in 64-bit
 * words. RunBits tries the kernels from the highest level allowed downwards until one accepts the
 * plane.
 */
#include "headdata/rotation_bits.h"

#include <algorithm>
#include <iterator>

#include "headdata/rotation_bits_kernels.h"
#include "platform/simd_level.h"

namespace quorvel {
namespace kernels {
namespace {

// FromEnd: bit position k goes to byte LB - 1 - (M + k) / 8 with bit value
// 2^(7 - k mod 8), M = 8 x LB - rows. Byte j of the block's stream (its
// bit positions from k0 rounded down to 8) reaches byte LB - 1 - (M / 8) -
// k0 / 8 - j, bits 2^u and up; its lower bits, u = M mod 8, go one byte on.
Span FromEndSpan(const BitJob& job, int64_t k0, int64_t n) {
    const int64_t m = 8 * job.lineBytes - job.rows;
    const int64_t top = job.lineBytes - 1 - FloorDiv(m, 8) - FloorDiv(k0, 8);
    // jFirst and jLast count stream bytes from the top byte; the carry of M plus k0 into a further
    // byte moves them, e.g. M 3, k0 6, n 10 gives 1 and 2.
    const int64_t jFirst = FloorDiv(m + k0, 8) - FloorDiv(m, 8) - FloorDiv(k0, 8);
    const int64_t jLast = FloorDiv(m + k0 + n - 1, 8) - FloorDiv(m, 8) - FloorDiv(k0, 8);
    // Bits below u = M mod 8 belong to the next byte on, so the mask clears them; rows 13 with LB
    // 2 give M 3 and mask 0xF8, repeated in all eight bytes of the word.
    const auto keepByte = static_cast<uint8_t>(0xFFu << FloorMod(m, 8));
    return Span{top - jLast, static_cast<unsigned>(FloorMod(k0, 8)), static_cast<int>(jLast - jFirst + 1),
                keepByte * 0x0101010101010101ull, static_cast<unsigned>(64 - 8 * (jLast + 1))};
}

// 8 x 8 bit transposes of 64-bit words.
struct WordTiles {
    template <BitOrder kOrder>
    static void Split(const uint8_t* const* rows, const TileOut& out);
};

template <BitOrder kOrder>
void WordTiles::Split(const uint8_t* const* rows, const TileOut& out) {
    // Each source byte column is handled on its own: masks[c] gathers bit column c of every tile
    // row, row 8g + t landing at bit 8g + t.
    for (int i = 0; i < kTileBytes; ++i) {
        uint32_t masks[8] = {};
        for (int g = 0; g < kTileRows / 8; ++g) {
            uint64_t x = 0;
            for (int t = 0; t < 8; ++t) x |= uint64_t{rows[8 * g + t][i]} << (8 * t);
            x = Transpose8x8(x);  // bit column c is now byte 7 - c, row t at bit t
            for (int c = 0; c < 8; ++c) masks[c] |= static_cast<uint32_t>((x >> (56 - 8 * c)) & 0xFF) << (8 * g);
        }
        for (int c = 0; c < 8; ++c) Emit<kOrder>(out, i, c, masks[c]);
    }
}

}  // namespace

const Span* BlockSpans(const BitJob& job, HeadScratch& scratch) {
    const int bits = PixelBits(job.order);
    Span* const spans =
        scratch.Take<Span>(HeadScratch::kSpans, static_cast<size_t>((job.rows + kTileRows - 1) / kTileRows * bits));
    Span* next = spans;
    for (int64_t r0 = 0; r0 < job.rows; r0 += kTileRows) {
        const int64_t n = std::min<int64_t>(kTileRows, job.rows - r0);
        for (int q = 0; q < bits; ++q) {
            // Plane q's bits start N positions after plane q-1's, so the high bits come first and
            // the low bits follow from B + N.
            const int64_t k0 = job.firstBit + q * job.rows + r0;
            if (job.order == BitOrder::FromEnd) {
                *next++ = FromEndSpan(job, k0, n);
                continue;
            }
            const auto shift = static_cast<unsigned>(FloorMod(k0, 8));
            *next++ = {FloorDiv(k0, 8), shift, static_cast<int>((shift + n + 7) / 8), 0, 0};
        }
    }
    return spans;
}

bool TileLines(const BitJob& job, int64_t firstPixel, int count, uint8_t** lines) {
    std::fill(lines, lines + count, nullptr);
    const ColumnMap& map = job.map;
    const int64_t end = std::min<int64_t>(firstPixel + count, job.columns);
    // The k-th taken column, from the first at or after firstPixel.
    int64_t k = firstPixel > map.rem ? (firstPixel - map.rem + map.step - 1) / map.step : 0;
    bool any = false;
    for (int64_t i = map.rem + k * map.step; i < end; i += map.step, ++k) {
        lines[i - firstPixel] = job.lines + (map.line0 + map.dir * k) * job.lineBytes;
        any = true;
    }
    return any;
}

int64_t SourceRow(const BitJob& job, int64_t r) {
    if (job.half == 0) return r;
    return r < job.half ? r + job.half : r - job.half;
}

void RunTiles(const BitJob& job, HeadScratch& scratch, TileFn split) {
    const int bits = PixelBits(job.order);
    const int perByte = 8 / bits;
    const Span* const spans = BlockSpans(job, scratch);
    TileRows tile(job, job.order != BitOrder::LowFirst);
    const int64_t byteColumns = (job.columns + perByte - 1) / perByte;
    uint8_t* lines[kTileBytes * 8];
    for (int64_t b0 = 0; b0 < byteColumns; b0 += kTileBytes) {
        // Tiles with no taken column are skipped whole.
        if (!TileLines(job, b0 * perByte, kTileBytes * perByte, lines)) continue;
        for (int64_t r0 = 0; r0 < job.rows; r0 += kTileRows)
            split(tile.At(b0, r0), TileOut{lines, spans + r0 / kTileRows * bits});
    }
}

bool BitsWords(const BitJob& job, HeadScratch& scratch) {
    RunTiles(job, scratch, TileOf<WordTiles>(job.order));
    return true;
}

}  // namespace kernels

namespace {

using BitsFn = bool (*)(const BitJob&, HeadScratch&);
constexpr platform::LevelKernel<BitsFn> kBitKernels[] = {
    {platform::SimdLevel::Plain, kernels::BitsWords},
#if QUORVEL_X86_KERNELS
    {platform::SimdLevel::Avx2, kernels::BitsAvx2},
    {platform::SimdLevel::Avx2Gfni, kernels::BitsAvx2Gfni},
    {platform::SimdLevel::Avx512Gfni, kernels::BitsAvx512Gfni},
#endif
};

}  // namespace

void RunBits(const BitJob& job, platform::SimdLevel level) {
    HeadScratch scratch;
    RunBits(job, level, scratch);
}

void RunBits(const BitJob& job, platform::SimdLevel level, HeadScratch& scratch) {
    if (job.rows <= 0 || job.columns <= 0) return;
    level = std::min(level, platform::ProcessorLevel());
    // Walks the table from its highest entry down; a kernel returning false passes the plane on,
    // and BitsWords always accepts it.
    for (size_t k = std::size(kBitKernels); k-- > 0;)
        if (kBitKernels[k].level <= level && kBitKernels[k].fn(job, scratch)) return;
}

}  // namespace quorvel
