// Inside the rotation's bit members: the tiles of 32 rows by 16 source bytes
// that the kernels of every level share, and the kernels of each level
// (rotation_bits.cpp plain, rotation_bits_avx2.cpp, rotation_bits_avx2_gfni.cpp,
// rotation_bits_avx512.cpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "headdata/bit_transpose.h"
#include "headdata/rotation_bits.h"
#include "headdata/x86_kernels.h"

namespace quorvel::kernels {

// The plane is worked in tiles of 32 rows by 16 source bytes, so a tile's
// rows and the few lines its pixels go to stay in cache. A gathered bit
// column of a tile is one 32-bit word whose bit t comes from tile row t.
constexpr int kTileRows = 32;
constexpr int kTileBytes = 16;

// Where the bits of one block of up to 32 rows land in a line: `bytes` bytes
// from `offset`. `shift` is the block's first bit position mod 8. FromEnd
// lines also need `keep`, the bits of each byte that stay in their own byte
// (the rest move to the byte before), and `tail`, the shift that aligns the
// last byte written.
struct Span {
    int64_t offset;
    unsigned shift;
    int bytes;
    uint64_t keep;
    unsigned tail;
};

// A tile's destination: one line per pixel (null when that column is not
// taken) and the spans of the row block's high and low bits.
struct TileOut {
    uint8_t* const* lines;
    const Span* spans;
};

constexpr int PixelBits(BitOrder order) { return order == BitOrder::FromEnd ? 1 : 2; }

// The block's bits as the bytes of its span, first byte lowest. LowFirst
// takes the word as it comes. The other orders get the tile rows reversed in
// every group of 8, so each mask byte holds its first row in the top bit and
// the byte-swapped mask is the block as a stream, first row first.
template <BitOrder kOrder>
inline uint64_t Place(uint32_t mask, const Span& s) {
    if constexpr (kOrder == BitOrder::LowFirst) {
        return uint64_t{mask} << s.shift;
    } else {
        const uint64_t stream = (uint64_t{__builtin_bswap32(mask)} << 32) >> s.shift;
        if constexpr (kOrder == BitOrder::HighFirst) return __builtin_bswap64(stream);
        // FromEnd: a bit keeps its place in the byte while the byte index
        // counts M more positions, so the low bits of each stream byte join
        // the next byte; the bytes then run towards the line's start.
        const uint64_t blended = (stream & s.keep) | ((stream >> 8) & ~s.keep);
        return blended >> s.tail;
    }
}

inline void OrBytes(uint8_t* at, uint64_t value, int bytes) {
    if (std::endian::native == std::endian::little && bytes >= 4) {
        uint32_t word;
        std::memcpy(&word, at, 4);
        word |= static_cast<uint32_t>(value);
        std::memcpy(at, &word, 4);
        at += 4;
        value >>= 32;
        bytes -= 4;
    }
    for (; bytes > 0; --bytes, ++at, value >>= 8) *at |= static_cast<uint8_t>(value);
}

// Bit `bit` (0 = top bit) of source byte `byte` of the tile, for all rows.
template <BitOrder kOrder>
inline void Emit(const TileOut& out, int byte, int bit, uint32_t mask) {
    if (mask == 0) return;  // ORing zeros changes nothing
    constexpr int kBits = PixelBits(kOrder);
    uint8_t* line = out.lines[byte * (8 / kBits) + bit / kBits];
    if (line == nullptr) return;
    const Span& s = out.spans[bit % kBits];
    OrBytes(line + s.offset, Place<kOrder>(mask, s), s.bytes);
}

using TileFn = void (*)(const uint8_t* const* rows, const TileOut& out);

// The tile function of `order` from a family whose Split<order> works one tile.
template <class Family>
TileFn TileOf(BitOrder order) {
    switch (order) {
    case BitOrder::LowFirst: return Family::template Split<BitOrder::LowFirst>;
    case BitOrder::HighFirst: return Family::template Split<BitOrder::HighFirst>;
    case BitOrder::FromEnd: break;
    }
    return Family::template Split<BitOrder::FromEnd>;
}

// Spans of every row block, block b's high and low bits at b x bits + q.
const Span* BlockSpans(const BitJob& job, HeadScratch& scratch);

// Output lines of `count` pixels from `firstPixel`, null for the columns not
// taken; false when none is.
bool TileLines(const BitJob& job, int64_t firstPixel, int count, uint8_t** lines);

int64_t SourceRow(const BitJob& job, int64_t r);

// Pointers to the 32 rows of a tile. Rows past the plane read zeros; where a
// row ends inside the tile, its bytes are staged zero-filled. `reversed`
// takes the rows in reverse order within every group of 8.
class TileRows {
public:
    TileRows(const BitJob& job, bool reversed) : m_job(job), m_reversed(reversed) {}

    // True when the 32 rows from r0 can be read in place, one stride apart.
    bool Direct(int64_t b0, int64_t r0) const {
        return m_job.half == 0 && r0 + kTileRows <= m_job.rows && b0 + kTileBytes <= m_job.rowBytes;
    }

    const uint8_t* const* At(int64_t b0, int64_t r0) {
        static const uint8_t kZeros[kTileBytes] = {};
        const int64_t readable = std::min<int64_t>(kTileBytes, m_job.rowBytes - b0);
        for (int t = 0; t < kTileRows; ++t) {
            const int64_t r = r0 + (m_reversed ? (t ^ 7) : t);
            if (r >= m_job.rows) {
                m_rows[t] = kZeros;
                continue;
            }
            const uint8_t* at = m_job.plane + SourceRow(m_job, r) * m_job.rowBytes + b0;
            if (readable < kTileBytes) {
                std::memset(m_staged[t], 0, kTileBytes);
                std::memcpy(m_staged[t], at, static_cast<size_t>(readable));
                at = m_staged[t];
            }
            m_rows[t] = at;
        }
        return m_rows;
    }

private:
    const BitJob& m_job;
    bool m_reversed;
    uint8_t m_staged[kTileRows][kTileBytes];
    const uint8_t* m_rows[kTileRows];
};

// Tiles of 32 rows by 16 source bytes, each split by `split`: every plane.
void RunTiles(const BitJob& job, HeadScratch& scratch, TileFn split);

// The kernels by level. A kernel may decline a plane it has no path for
// (false), which then goes to the kernel of the next lower level.
bool BitsWords(const BitJob& job, HeadScratch& scratch);
#if QUORVEL_X86_KERNELS
bool BitsAvx2(const BitJob& job, HeadScratch& scratch);
bool BitsAvx2Gfni(const BitJob& job, HeadScratch& scratch);
bool BitsAvx512Gfni(const BitJob& job, HeadScratch& scratch);
#endif

}  // namespace quorvel::kernels
