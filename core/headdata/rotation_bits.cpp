#include "headdata/rotation_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_X86_KERNELS 1
#endif

#include "headdata/bit_transpose.h"
#include "platform/simd_level.h"

namespace quorvel {
namespace {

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

// 8 x 8 bit transposes of 64-bit words.
template <BitOrder kOrder>
void SplitTileWords(const uint8_t* const* rows, const TileOut& out) {
    for (int i = 0; i < kTileBytes; ++i) {
        uint32_t masks[8] = {};
        for (int g = 0; g < kTileRows / 8; ++g) {
            uint64_t x = 0;
            for (int t = 0; t < 8; ++t) x |= uint64_t{rows[8 * g + t][i]} << (8 * t);
            x = Transpose8x8(x);  // bit column c is now byte 7 - c, row t at bit t
            for (int c = 0; c < 8; ++c)
                masks[c] |= static_cast<uint32_t>((x >> (56 - 8 * c)) & 0xFF) << (8 * g);
        }
        for (int c = 0; c < 8; ++c) Emit<kOrder>(out, i, c, masks[c]);
    }
}

#if QUORVEL_X86_KERNELS
// Rows t and t + 16 share a vector (one per 128-bit lane). A 16 x 16 byte
// transpose inside the lanes leaves byte i of all 32 rows in v[i]: rows 0 to
// 15 in the low lane, 16 to 31 in the high one, each 8 rows one 64-bit word.
// rowAt(t) gives the 16 bytes of tile row t.
template <class RowAt>
__attribute__((target("avx2"), always_inline)) inline void GatherByteColumns(RowAt rowAt,
                                                                             __m256i v[16]) {
    __m256i w[16];
    for (int t = 0; t < 16; ++t)
        v[t] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowAt(t)))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowAt(t + 16))), 1);
    for (int k = 0; k < 8; ++k) {  // w[2k + h]: rows 2k, 2k + 1; bytes 8h .. 8h + 7
        w[2 * k] = _mm256_unpacklo_epi8(v[2 * k], v[2 * k + 1]);
        w[2 * k + 1] = _mm256_unpackhi_epi8(v[2 * k], v[2 * k + 1]);
    }
    for (int m = 0; m < 4; ++m)  // v[4m + s]: rows 4m .. 4m + 3; bytes 4s .. 4s + 3
        for (int h = 0; h < 2; ++h) {
            v[4 * m + 2 * h] = _mm256_unpacklo_epi16(w[4 * m + h], w[4 * m + 2 + h]);
            v[4 * m + 2 * h + 1] = _mm256_unpackhi_epi16(w[4 * m + h], w[4 * m + 2 + h]);
        }
    for (int o = 0; o < 2; ++o)  // w[8o + u]: rows 8o .. 8o + 7; bytes 2u, 2u + 1
        for (int s = 0; s < 4; ++s) {
            w[8 * o + 2 * s] = _mm256_unpacklo_epi32(v[8 * o + s], v[8 * o + 4 + s]);
            w[8 * o + 2 * s + 1] = _mm256_unpackhi_epi32(v[8 * o + s], v[8 * o + 4 + s]);
        }
    for (int u = 0; u < 8; ++u) {
        v[2 * u] = _mm256_unpacklo_epi64(w[u], w[8 + u]);
        v[2 * u + 1] = _mm256_unpackhi_epi64(w[u], w[8 + u]);
    }
}

// The sign bits of a byte column, shifted up bit by bit, are its bit columns.
template <BitOrder kOrder>
__attribute__((target("avx2"))) void SplitTileAvx2(const uint8_t* const* rows, const TileOut& out) {
    __m256i v[16];
    GatherByteColumns([rows](int t) { return rows[t]; }, v);
    for (int i = 0; i < kTileBytes; ++i) {
        __m256i x = v[i];
        for (int c = 0; c < 8; ++c, x = _mm256_add_epi8(x, x))
            Emit<kOrder>(out, i, c, static_cast<uint32_t>(_mm256_movemask_epi8(x)));
    }
}
#endif

template <BitOrder kOrder>
TileFn TileFor(bool vectors) {
#if QUORVEL_X86_KERNELS
    if (vectors) return SplitTileAvx2<kOrder>;
#endif
    (void)vectors;
    return SplitTileWords<kOrder>;
}

TileFn PickTile(BitOrder order, bool vectors) {
    switch (order) {
        case BitOrder::LowFirst: return TileFor<BitOrder::LowFirst>(vectors);
        case BitOrder::HighFirst: return TileFor<BitOrder::HighFirst>(vectors);
        case BitOrder::FromEnd: break;
    }
    return TileFor<BitOrder::FromEnd>(vectors);
}

// FromEnd: bit position k goes to byte LB - 1 - (M + k) / 8 with bit value
// 2^(7 - k mod 8), M = 8 x LB - rows. Byte j of the block's stream (its
// bit positions from k0 rounded down to 8) reaches byte LB - 1 - (M / 8) -
// k0 / 8 - j, bits 2^u and up; its lower bits, u = M mod 8, go one byte on.
Span FromEndSpan(const BitJob& job, int64_t k0, int64_t n) {
    const int64_t m = 8 * job.lineBytes - job.rows;
    const int64_t top = job.lineBytes - 1 - FloorDiv(m, 8) - FloorDiv(k0, 8);
    const int64_t jFirst = FloorDiv(m + k0, 8) - FloorDiv(m, 8) - FloorDiv(k0, 8);
    const int64_t jLast = FloorDiv(m + k0 + n - 1, 8) - FloorDiv(m, 8) - FloorDiv(k0, 8);
    const auto keepByte = static_cast<uint8_t>(0xFFu << FloorMod(m, 8));
    return Span{top - jLast, static_cast<unsigned>(FloorMod(k0, 8)),
                static_cast<int>(jLast - jFirst + 1), keepByte * 0x0101010101010101ull,
                static_cast<unsigned>(64 - 8 * (jLast + 1))};
}

// Spans of every row block, block b's high and low bits at b x bits + q.
const Span* BlockSpans(const BitJob& job, HeadScratch& scratch) {
    const int bits = PixelBits(job.order);
    Span* const spans = scratch.Take<Span>(HeadScratch::kSpans, static_cast<size_t>((job.rows + kTileRows - 1) / kTileRows * bits));
    Span* next = spans;
    for (int64_t r0 = 0; r0 < job.rows; r0 += kTileRows) {
        const int64_t n = std::min<int64_t>(kTileRows, job.rows - r0);
        for (int q = 0; q < bits; ++q) {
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

// Output lines of `count` pixels from `firstPixel`, null for the columns not
// taken; false when none is.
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

// Pointers to the 32 rows of a tile. Rows past the plane read zeros; where a
// row ends inside the tile, its bytes are staged zero-filled. `reversed`
// takes the rows in reverse order within every group of 8.
class TileRows {
public:
    TileRows(const BitJob& job, bool reversed) : job_(job), reversed_(reversed) {}

    // True when the 32 rows from r0 can be read in place, one stride apart.
    bool Direct(int64_t b0, int64_t r0) const {
        return job_.half == 0 && r0 + kTileRows <= job_.rows && b0 + kTileBytes <= job_.rowBytes;
    }

    const uint8_t* const* At(int64_t b0, int64_t r0) {
        static const uint8_t kZeros[kTileBytes] = {};
        const int64_t readable = std::min<int64_t>(kTileBytes, job_.rowBytes - b0);
        for (int t = 0; t < kTileRows; ++t) {
            const int64_t r = r0 + (reversed_ ? (t ^ 7) : t);
            if (r >= job_.rows) {
                rows_[t] = kZeros;
                continue;
            }
            const uint8_t* at = job_.plane + SourceRow(job_, r) * job_.rowBytes + b0;
            if (readable < kTileBytes) {
                std::memset(staged_[t], 0, kTileBytes);
                std::memcpy(staged_[t], at, static_cast<size_t>(readable));
                at = staged_[t];
            }
            rows_[t] = at;
        }
        return rows_;
    }

private:
    const BitJob& job_;
    bool reversed_;
    uint8_t staged_[kTileRows][kTileBytes];
    const uint8_t* rows_[kTileRows];
};

// ---- 2-bit planes on whole output bytes ------------------------------------

#if QUORVEL_X86_KERNELS
// When the bit offset and the row count are multiples of 8, every 8 rows fill
// one output byte and a line's bits for 256 rows are 32 consecutive bytes.
// The plane is then split in runs of 256 rows: 8 x 8 bit transposes in
// Galois-field affine steps give, per 32-row block and source byte, the eight
// bit columns as 32-bit words; an 8 x 8 word transpose joins the blocks, so
// each line receives one 32-byte OR per run.
constexpr int kRunBlocks = 8;

// The 512-bit split also takes row counts that are not a multiple of 8, as
// long as a line's runs start on a byte and its two runs fit one vector: the
// low run is then joined to the high run in registers.
constexpr int64_t kJoinRows = 256;

bool WholeBytes512(const BitJob& job) {
    return job.order != BitOrder::FromEnd && job.firstBit % 8 == 0 &&
           (job.rows % 8 == 0 || job.rows <= kJoinRows);
}

bool WholeBytes(const BitJob& job) {
    return job.order != BitOrder::FromEnd && job.firstBit % 8 == 0 && job.rows % 8 == 0;
}

// out[c] = word c of every in[s], in s order.
__attribute__((target("avx2"), always_inline)) inline void TransposeWords(const __m256i in[8],
                                                                          __m256i out[8]) {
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
    const __m256i groups = _mm256_setr_epi8(3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12,
                                            3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12);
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
                    if (low)
                        GatherByteColumns([=](int t) { return base + (t ^ 7) * stride; }, v);
                    else
                        GatherByteColumns([=](int t) { return base + t * stride; }, v);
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

// The same split with 512-bit vectors, in runs of 512 rows of a 64-byte strip
// of the source. Three byte-transpose steps, each 8 x 8 within 64-bit words:
// 8 rows of 64 source bytes give each byte column's 8 rows as a word (then
// its bit columns, through the affine step); 8 such groups give each bit
// column's 64 rows as a word; 8 such blocks give its 512 rows as a vector.
// The first step runs over the whole run and keeps its results; the other
// two follow for half of the bit columns at a time, in registers.
constexpr int kStripBytes = 64;

// GCC's own 512-bit unpack intrinsics start from an undefined vector, which
// its flow analysis reports as possibly uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Word-wise transpose inside 128-bit lanes of 8 vectors, half of it: out[j]
// = output 4 half + j, where word h of lane L of output u holds byte 2u + h
// of lane L of every input, input r in byte r. The two halves' bytes come
// from opposite sides of the first-level unpacks, so each half costs half
// the whole.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void TransposeLaneBytesHalf(
    const __m512i v[8], int half, __m512i out[4]) {
    __m512i a[4], b[4];
    for (int k = 0; k < 4; ++k)
        a[k] = half ? _mm512_unpackhi_epi8(v[2 * k], v[2 * k + 1])
                    : _mm512_unpacklo_epi8(v[2 * k], v[2 * k + 1]);
    for (int h = 0; h < 2; ++h) {
        b[h] = _mm512_unpacklo_epi16(a[2 * h], a[2 * h + 1]);
        b[2 + h] = _mm512_unpackhi_epi16(a[2 * h], a[2 * h + 1]);
    }
    out[0] = _mm512_unpacklo_epi32(b[0], b[1]);
    out[1] = _mm512_unpackhi_epi32(b[0], b[1]);
    out[2] = _mm512_unpacklo_epi32(b[2], b[3]);
    out[3] = _mm512_unpackhi_epi32(b[2], b[3]);
}

// The whole transpose, in place.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void TransposeLaneBytes(
    __m512i v[8]) {
    __m512i out[8];
    TransposeLaneBytesHalf(v, 0, out);
    TransposeLaneBytesHalf(v, 1, out + 4);
    std::copy(out, out + 8, v);
}

// 8 x 8 transpose of 64-bit words: afterwards word w of every input, input r
// in word r, is v[w].
__attribute__((target("avx512f"), always_inline)) inline void TransposeWords64(__m512i v[8]) {
    __m512i t[8], u[8];
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm512_unpacklo_epi64(v[2 * k], v[2 * k + 1]);
        t[2 * k + 1] = _mm512_unpackhi_epi64(v[2 * k], v[2 * k + 1]);
    }
    for (int h = 0; h < 2; ++h)
        for (int e = 0; e < 2; ++e) {
            u[4 * h + e] = _mm512_shuffle_i64x2(t[4 * h + e], t[4 * h + 2 + e], 0x88);
            u[4 * h + 2 + e] = _mm512_shuffle_i64x2(t[4 * h + e], t[4 * h + 2 + e], 0xDD);
        }
    for (int c = 0; c < 4; ++c) {
        v[c] = _mm512_shuffle_i64x2(u[c], u[4 + c], 0x88);
        v[c + 4] = _mm512_shuffle_i64x2(u[c], u[4 + c], 0xDD);
    }
}

// The first transpose step over a run of up to 512 rows from r0 of the
// 64-byte strip at b0: groups[u][G][g] holds the bit columns of group g of
// block G (8 rows from r0 + 64 G + 8 g), lane L word h for byte column
// 16 L + 2 u + h. Rows past the plane read as zeros; `reversed` takes each
// group's rows last first. Rows exchanged by `half` are read from their
// source rows.
__attribute__((target("avx512f,avx512bw,gfni"), always_inline)) inline void GatherStrip(
    const BitJob& job, int64_t b0, int64_t r0, int runBlocks, __mmask64 rowMask, bool reversed,
    __m512i groups[8][8][8]) {
    const __m512i transpose = _mm512_set1_epi64(0x8040201008040201);
    // Kept in locals: vector stores may alias any memory, so the job's
    // fields would otherwise be read again after each one.
    const uint8_t* const plane = job.plane + b0;
    const int64_t stride = job.rowBytes;
    const int64_t rows = job.rows;
    const int64_t half = job.half;
    for (int G = 0; G < runBlocks; ++G)
        for (int g = 0; g < 8; ++g) {
            const int64_t groupRow = r0 + 64 * G + 8 * g;
            if (groupRow >= rows) {
                for (int u = 0; u < 8; ++u) groups[u][G][g] = _mm512_setzero_si512();
                continue;
            }
            __m512i v[8];
            const int64_t present = rows - groupRow;
            for (int t = 0; t < 8; ++t) {
                const int64_t row = groupRow + (reversed ? 7 - t : t);
                const int64_t from = half == 0 ? row : row < half ? row + half : row - half;
                v[t] = row - groupRow < present ? _mm512_maskz_loadu_epi8(rowMask, plane + from * stride)
                                                : _mm512_setzero_si512();
            }
            TransposeLaneBytes(v);  // v[u] lane L word h: byte column 16L + 2u + h
            for (int u = 0; u < 8; ++u) groups[u][G][g] = _mm512_gf2p8affine_epi64_epi8(transpose, v[u], 0);
        }
}

// columns[G][j]: lane L word h holds byte 2w + h of the lane, w = 4 half +
// j (word w / 4, bit value 2^(2 (w mod 4) + h)), over block G's 8 groups.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void HalfColumns(
    const __m512i groups[8][8], int runBlocks, int half, __m512i columns[8][4]) {
    for (int G = 0; G < 8; ++G) {
        if (G < runBlocks) {
            TransposeLaneBytesHalf(groups[G], half, columns[G]);
            continue;
        }
        for (int c = 0; c < 4; ++c) columns[G][c] = _mm512_setzero_si512();
    }
}

// run[q]: word q = 2L + h of every block, the run of 512 rows of one bit
// column. One or two blocks take a word permute per run instead of the
// whole transpose.
__attribute__((target("avx512f"), always_inline)) inline void RunOf(const __m512i columns[8][4],
                                                                   int runBlocks, int j, __m512i run[8]) {
    if (runBlocks <= 2) {
        const __m512i second = runBlocks == 2 ? columns[1][j] : _mm512_setzero_si512();
        for (int q = 0; q < 8; ++q)
            run[q] = _mm512_maskz_permutex2var_epi64(0x3, columns[0][j], _mm512_set_epi64(0, 0, 0, 0, 0, 0, 8 + q, q),
                                                     second);
        return;
    }
    for (int G = 0; G < 8; ++G) run[G] = columns[G][j];
    TransposeWords64(run);
}

// The last two transpose steps over the gathered groups: sink(u, w, run)
// receives the runs of every bit column (see RunOf) of byte word w of u.
template <class Sink>
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void ForEachRun(__m512i groups[8][8][8],
                                                                                  int runBlocks, Sink sink) {
    for (int u = 0; u < 8; ++u)
        for (int half = 0; half < 2; ++half) {
            __m512i columns[8][4];
            HalfColumns(groups[u], runBlocks, half, columns);
            for (int j = 0; j < 4; ++j) {
                __m512i run[8];
                RunOf(columns, runBlocks, j, run);
                sink(u, 4 * half + j, run);
            }
        }
}

// A strip's lines are put together in a scratch area first and then ORed
// into the output a whole vector at a time: a line gets a few wide ORs
// instead of one short OR per run. Each line's bytes (the high bits' run,
// then the low bits') form one stretch. When every column is taken, a strip
// goes to consecutive lines; where the stretches also fill most of a line,
// the scratch copies the lines' layout (the bytes between stretches stay
// zero) and the strip is ORed as one block, starting at the same place in a
// cache line as its output. Otherwise the stretches are packed and ORed line
// by line.
//
// Where the row count is not a multiple of 8, the runs are gathered as whole
// bytes (the missing rows read as zeros) and a line's low-bit run is joined
// to its high-bit run in registers (RunJoin) before the stretch is stored.
// Only the bytes the rows reach are ORed.
class StripScratch {
public:
    StripScratch(const BitJob& job, HeadScratch& storage)
        : lineBytes_(job.lineBytes), firstByte_(job.firstBit / 8), planeBytes_((job.rows + 7) / 8),
          stretch_(2 * planeBytes_), orBytes_((2 * job.rows + 7) / 8),
          block_(job.map.step == 1 && stretch_ <= lineBytes_ && lineBytes_ <= 2 * stretch_),
          forward_(job.map.dir > 0),
          slotBytes_(!block_ ? stretch_ : forward_ ? lineBytes_ : -lineBytes_),
          dataBytes_(kPixels * (block_ ? lineBytes_ : stretch_) + 128),
          data_(storage.Take<uint8_t>(HeadScratch::kStrip, static_cast<size_t>(dataBytes_))) {
        std::memset(data_, 0, static_cast<size_t>(dataBytes_));
    }

    // Places the strip whose pixels go to `lines` (null: not taken; at
    // least one is).
    void Start(uint8_t* const* lines) {
        lines_ = lines;
        if (!block_) {
            base_ = data_;
            return;
        }
        int first = 0, last = kPixels - 1;
        while (lines[first] == nullptr) ++first;
        while (lines[last] == nullptr) --last;
        lowest_ = forward_ ? lines[first] : lines[last];
        blockBytes_ = (last - first) * lineBytes_ + orBytes_;
        uint8_t* const low = data_ + (64 - CacheLinePlace(data_)) + CacheLinePlace(lowest_ + firstByte_);
        if (low != low_ && low_ != nullptr) std::memset(data_, 0, static_cast<size_t>(dataBytes_));
        low_ = low;
        base_ = low - (forward_ ? first : last) * slotBytes_;
    }

    // Where bit column c's run for strip pixel p starts; null when the
    // pixel's column is not taken.
    uint8_t* Run(int p, int c) const {
        return lines_[p] == nullptr ? nullptr : base_ + p * slotBytes_ + (c % 2) * planeBytes_;
    }

    __attribute__((target("avx512f,avx512bw"))) void OrIntoLines() const {
        if (block_) return OrStretch(lowest_ + firstByte_, low_, blockBytes_);
        for (int p = 0; p < kPixels; ++p)
            if (lines_[p] != nullptr)
                OrStretch(lines_[p] + firstByte_, base_ + p * slotBytes_, orBytes_);
    }

private:
    static constexpr int kPixels = kStripBytes * 4;

    static int64_t CacheLinePlace(const uint8_t* at) {
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(at) % 64);
    }

    __attribute__((target("avx512f,avx512bw"), always_inline)) static void OrPart(
        uint8_t* at, const uint8_t* from, int64_t bytes) {
        const __mmask64 m = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
        const __m512i old = _mm512_maskz_loadu_epi8(m, at);
        _mm512_mask_storeu_epi8(at, m, _mm512_or_si512(old, _mm512_maskz_loadu_epi8(m, from)));
    }

    // The part up to the output's next cache line, whole cache lines, the
    // rest.
    __attribute__((target("avx512f,avx512bw"))) static void OrStretch(uint8_t* at,
                                                                      const uint8_t* from,
                                                                      int64_t bytes) {
        int64_t k = std::min<int64_t>(bytes, (64 - CacheLinePlace(at)) % 64);
        if (k > 0) OrPart(at, from, k);
        for (; k + 64 <= bytes; k += 64)
            _mm512_storeu_si512(at + k, _mm512_or_si512(_mm512_loadu_si512(at + k),
                                                        _mm512_loadu_si512(from + k)));
        if (k < bytes) OrPart(at + k, from + k, bytes - k);
    }

    int64_t lineBytes_;
    int64_t firstByte_;
    int64_t planeBytes_;
    int64_t stretch_;
    int64_t orBytes_;     // the bytes 2 x rows bits reach
    bool block_;
    bool forward_;
    int64_t slotBytes_;
    int64_t dataBytes_;
    uint8_t* data_;
    uint8_t* const* lines_ = nullptr;
    uint8_t* base_ = nullptr;
    uint8_t* low_ = nullptr;
    uint8_t* lowest_ = nullptr;
    int64_t blockBytes_ = 0;
};

// Which strip pixel and bit column (0 = top bit) the run of bit column q
// (word q of the last transpose) of blocks [u][w] belongs to: source byte
// 16 (q / 2) + 2u + w / 4 of the strip, bit value 2^(2 (w mod 4) + q mod 2).
struct RunPlace {
    int pixel;
    int bit;
};
constexpr RunPlace PlaceOfRun(int u, int w, int q) {
    const int column = 16 * (q / 2) + 2 * u + w / 4;
    const int c = 7 - (2 * (w % 4) + q % 2);
    return {4 * column + c / 2, c};
}

// A line's stretch from its two runs (each the rows' bits as a stream from
// byte 0, the missing rows zero) when both fit one vector: the low run moved
// up by N bits (N the row count), in 64-bit words in stream order
// (byte-swapped for high-first bytes), ORed onto the high run. Needed where
// N is not a multiple of 8; where it is, one store a line instead of two
// is still the faster way.
class RunJoin {
public:
    __attribute__((target("avx512f,avx512bw"))) explicit RunJoin(const BitJob& job)
        : active_(job.rows <= kJoinRows), highFirst_(job.order == BitOrder::HighFirst) {
        const int64_t words = job.rows / 64, bits = job.rows % 64;
        alignas(64) int64_t a[8], b[8];
        for (int q = 0; q < 8; ++q) {
            a[q] = (q - words) & 7;
            b[q] = (q - words - 1) & 7;
        }
        fromA_ = _mm512_load_si512(a);
        fromB_ = _mm512_load_si512(b);
        maskA_ = static_cast<__mmask8>(0xFFu << words);
        maskB_ = static_cast<__mmask8>(0xFFu << (words + 1));
        up_ = _mm512_set1_epi64(bits);
        down_ = _mm512_set1_epi64(64 - bits);
        store_ = static_cast<__mmask64>((uint64_t{1} << (2 * ((job.rows + 7) / 8) % 64)) - 1);
        if (2 * ((job.rows + 7) / 8) == 64) store_ = ~__mmask64{0};
        // The rows in a run's last word (1 to 64); shifts of 64 clear a word.
        const int64_t n = job.rows - 64 * ((std::max<int64_t>(job.rows, 1) - 1) / 64);
        laneUp_ = _mm512_set_epi64(64, n, 64, n, 64, n, 64, n);
        laneDown_ = _mm512_set_epi64(64 - n, 64, 64 - n, 64, 64 - n, 64, 64 - n, 64);
        pairUp_ = _mm512_set1_epi64(n);
        pairDown_ = _mm512_set1_epi64(64 - n);
        swap_ = _mm512_set_epi64(0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F,
                                 0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607,
                                 0x08090A0B0C0D0E0F, 0x0001020304050607);
    }

    bool Active() const { return active_; }

    // Rows of one word (at most 64, so a stretch fits 16 bytes): lane L of a
    // column vector holds one pixel's low run (word 2L) and high run (word
    // 2L + 1). The low run is moved up within the lane, so one vector gives
    // four stretches with no word crossing a lane.
    __attribute__((target("avx512f,avx512bw"), always_inline)) __m512i JoinLanes(__m512i x) const {
        const __m512i lowRun = _mm512_shuffle_epi32(MaybeSwap(x), _MM_PERM_BABA);  // word 0 of each lane, twice
        const __m512i moved = _mm512_or_si512(Up(lowRun, laneUp_), Down(lowRun, laneDown_));
        const __m512i high = _mm512_maskz_shuffle_epi32(0x3333, x, _MM_PERM_DCDC);  // word 1 to word 0
        return _mm512_or_si512(high, MaybeSwap(moved));
    }

    // Rows of two words (65 to 128): the runs' first words are lane L of
    // `first`, their second words lane L of `second`. Lane L of `head` gets
    // the stretch's first 16 bytes, lane L of `tail` the rest.
    __attribute__((target("avx512f,avx512bw"), always_inline)) void JoinLanePairs(__m512i first, __m512i second,
                                                                                 __m512i& head,
                                                                                 __m512i& tail) const {
        const __m512i lowRun = MaybeSwap(_mm512_unpacklo_epi64(first, second));
        const __m512i up = Up(lowRun, pairUp_), down = Down(lowRun, pairDown_);
        head = _mm512_or_si512(_mm512_unpackhi_epi64(first, second), MaybeSwap(_mm512_bslli_epi128(up, 8)));
        tail = MaybeSwap(_mm512_or_si512(down, _mm512_bsrli_epi128(up, 8)));
    }

    // Rows of three words (129 to 192): as for two, with the runs' third
    // words in lane L of `third`; lanes L of `head`, `middle` and `tail`
    // get the stretch's bytes 0-15, 16-31 and the rest.
    __attribute__((target("avx512f,avx512bw"), always_inline)) void JoinLaneTriples(
        __m512i first, __m512i second, __m512i third, __m512i& head, __m512i& middle, __m512i& tail) const {
        const __m512i lowRuns = MaybeSwap(_mm512_unpacklo_epi64(first, second));  // low run words 0, 1
        const __m512i lastLow = _mm512_shuffle_epi32(MaybeSwap(third), _MM_PERM_BABA);  // low run word 2, twice
        const __m512i up = Up(lowRuns, pairUp_), down = Down(lowRuns, pairDown_);
        const __m512i intoMiddle = _mm512_or_si512(up, _mm512_bslli_epi128(down, 8));
        const __m512i intoTail = _mm512_or_si512(_mm512_or_si512(Up(lastLow, laneUp_), Down(lastLow, laneDown_)),
                                                 _mm512_bsrli_epi128(down, 8));
        head = _mm512_unpackhi_epi64(first, second);
        middle = _mm512_or_si512(_mm512_maskz_shuffle_epi32(0x3333, third, _MM_PERM_DCDC), MaybeSwap(intoMiddle));
        tail = MaybeSwap(intoTail);
    }

    // The stretches of K-word runs: lane L of word k holds word k of one
    // pixel's two runs; lane L of the parts gives its bytes 16k on.
    template <int K>
    __attribute__((target("avx512f,avx512bw"), always_inline)) void JoinLaneWords(const __m512i (&words)[K],
                                                                                 __m512i (&parts)[K]) const {
        static_assert(K >= 1 && K <= 3);
        if constexpr (K == 1)
            parts[0] = JoinLanes(words[0]);
        else if constexpr (K == 2)
            JoinLanePairs(words[0], words[1], parts[0], parts[1]);
        else
            JoinLaneTriples(words[0], words[1], words[2], parts[0], parts[1], parts[2]);
    }

    // A stretch's bytes from `from` on, as far as the stretch goes (at
    // most 16).
    __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) void StorePart(uint8_t* at, int from,
                                                                                      __m128i v) const {
        _mm_mask_storeu_epi8(at + from, static_cast<__mmask16>(store_ >> from), v);
    }

    // A stretch to the scratch, in the narrowest vector that holds it: a
    // masked store that reaches into the next cache line holds up the loads
    // after it.
    __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) void Store(uint8_t* at,
                                                                                  __m512i v) const {
        if (store_ >> 16 == 0)
            return _mm_mask_storeu_epi8(at, static_cast<__mmask16>(store_), _mm512_castsi512_si128(v));
        if (store_ >> 32 == 0)
            return _mm256_mask_storeu_epi8(at, static_cast<__mmask32>(store_), _mm512_castsi512_si256(v));
        _mm512_mask_storeu_epi8(at, store_, v);
    }

    __attribute__((target("avx512f,avx512bw"), always_inline)) __m512i Join(__m512i high,
                                                                           __m512i low) const {
        const __m512i x = highFirst_ ? _mm512_shuffle_epi8(low, swap_) : low;
        const __m512i a = _mm512_maskz_permutexvar_epi64(maskA_, fromA_, x);
        const __m512i b = _mm512_maskz_permutexvar_epi64(maskB_, fromB_, x);
        const __m512i moved = highFirst_ ? _mm512_or_si512(_mm512_srlv_epi64(a, up_), _mm512_sllv_epi64(b, down_))
                                         : _mm512_or_si512(_mm512_sllv_epi64(a, up_), _mm512_srlv_epi64(b, down_));
        return _mm512_or_si512(high, highFirst_ ? _mm512_shuffle_epi8(moved, swap_) : moved);
    }

private:
    // Moves along the bit stream: up is to later bits (left in low-first
    // words, right in byte-swapped high-first words).
    __attribute__((target("avx512f,avx512bw"), always_inline)) __m512i MaybeSwap(__m512i v) const {
        return highFirst_ ? _mm512_shuffle_epi8(v, swap_) : v;
    }
    __attribute__((target("avx512f"), always_inline)) __m512i Up(__m512i v, __m512i bits) const {
        return highFirst_ ? _mm512_srlv_epi64(v, bits) : _mm512_sllv_epi64(v, bits);
    }
    __attribute__((target("avx512f"), always_inline)) __m512i Down(__m512i v, __m512i bits) const {
        return highFirst_ ? _mm512_sllv_epi64(v, bits) : _mm512_srlv_epi64(v, bits);
    }

    bool active_;
    bool highFirst_;
    __m512i fromA_, fromB_, up_, down_, swap_, laneUp_, laneDown_, pairUp_, pairDown_;
    __mmask8 maskA_ = 0, maskB_ = 0;
    __mmask64 store_ = 0;
};

// Rows of up to three words: the first transpose's half columns already hold
// each pixel's two runs in one lane, word k of the runs in the half columns
// of block k (see RunJoin::JoinLanes and the pair and triple forms), so the
// word transpose and the word permutes of longer runs are not needed.
constexpr int kMaxLaneWords = 3;

// Words of 64 rows per run when they take the lane joins, else 0.
int LaneWords(int64_t rows) { return rows <= 64 * kMaxLaneWords ? static_cast<int>((rows + 63) / 64) : 0; }

// Lane L of the joined parts is one stretch: whole 16-byte pieces, then the
// rest of the stretch from the last part.
template <int K, int L>
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void StoreLaneStretch(
    const StripScratch& scratch, const RunJoin& join, int u, int w, const __m512i (&parts)[K]) {
    const RunPlace place = PlaceOfRun(u, w, 2 * L + 1);
    uint8_t* at = scratch.Run(place.pixel, place.bit);
    if (at == nullptr) return;
    for (int k = 0; k + 1 < K; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * k), _mm512_extracti32x4_epi32(parts[k], L));
    join.StorePart(at, 16 * (K - 1), _mm512_extracti32x4_epi32(parts[K - 1], L));
}

template <int K>
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void LaneWordRuns(
    const __m512i groups[8][8][8], const RunJoin& join, const StripScratch& scratch) {
    for (int u = 0; u < 8; ++u)
        for (int half = 0; half < 2; ++half) {
            __m512i columns[K][4];
            for (int k = 0; k < K; ++k) TransposeLaneBytesHalf(groups[u][k], half, columns[k]);
            for (int j = 0; j < 4; ++j) {
                const int w = 4 * half + j;
                __m512i words[K], parts[K];
                for (int k = 0; k < K; ++k) words[k] = columns[k][j];
                join.JoinLaneWords<K>(words, parts);
                StoreLaneStretch<K, 0>(scratch, join, u, w, parts);
                StoreLaneStretch<K, 1>(scratch, join, u, w, parts);
                StoreLaneStretch<K, 2>(scratch, join, u, w, parts);
                StoreLaneStretch<K, 3>(scratch, join, u, w, parts);
            }
        }
}

__attribute__((target("avx512f,avx512bw,avx512vl,gfni"))) void RunWholeBytes512(const BitJob& job,
                                                                                  HeadScratch& storage) {
    const bool low = job.order == BitOrder::LowFirst;  // rows enter each word reversed
    const int64_t byteColumns = (job.columns + 3) / 4;
    constexpr int64_t kRunRows = 8 * 8 * 8;
    uint8_t* lines[kStripBytes * 4];
    StripScratch scratch(job, storage);
    const RunJoin join(job);
    __m512i groups[8][8][8];  // [u][G][g]
    for (int64_t b0 = 0; b0 < byteColumns; b0 += kStripBytes) {
        if (!TileLines(job, b0 * 4, kStripBytes * 4, lines)) continue;
        scratch.Start(lines);
        const int64_t readable = std::min<int64_t>(kStripBytes, job.rowBytes - b0);
        const __mmask64 rowMask = readable >= 64 ? ~__mmask64{0} : (__mmask64{1} << readable) - 1;
        for (int64_t r0 = 0; r0 < job.rows; r0 += kRunRows) {
            const int64_t runRows = std::min<int64_t>(kRunRows, job.rows - r0);
            const int runBlocks = static_cast<int>((runRows + 63) / 64);
            GatherStrip(job, b0, r0, runBlocks, rowMask, low, groups);
            switch (LaneWords(job.rows)) {
                case 1: LaneWordRuns<1>(groups, join, scratch); continue;
                case 2: LaneWordRuns<2>(groups, join, scratch); continue;
                case 3: LaneWordRuns<3>(groups, join, scratch); continue;
            }
            const int64_t runBytes = (runRows + 7) / 8;
            const __mmask64 runMask = runBytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << runBytes) - 1;
            ForEachRun(groups, runBlocks, [&](int u, int w, const __m512i* run)
                                              __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) {
                if (join.Active()) {
                    // Words 2L and 2L + 1: the low and high runs of one
                    // pixel, whose stretch is stored whole.
                    for (int q = 0; q < 8; q += 2) {
                        const RunPlace place = PlaceOfRun(u, w, q + 1);
                        if (uint8_t* at = scratch.Run(place.pixel, place.bit))
                            join.Store(at, join.Join(run[q + 1], run[q]));
                    }
                    return;
                }
                for (int q = 0; q < 8; ++q) {
                    const RunPlace place = PlaceOfRun(u, w, q);
                    if (uint8_t* at = scratch.Run(place.pixel, place.bit))
                        _mm512_mask_storeu_epi8(at + r0 / 8, runMask, run[q]);
                }
            });
        }
        scratch.OrIntoLines();
    }
}

// 1-bit mirrored planes (FromEnd) whose bit offset falls on a byte and whose
// rows fit one run: a pixel's rows come out of the split as one run in
// high-bit-first bytes. FromEnd moves the bits of each run byte below
// 2^(M mod 8) to the byte before it and lays the bytes from the line's end
// backwards: the run is blended with itself one byte on, reversed, and ORed
// with one masked store per line whose vector ends at the line's byte of
// run byte 0 (the elements masked off before the stretch are not accessed).
constexpr int64_t kMirrorRows = 504;  // the run and its spill byte fit a vector

bool Mirrored512(const BitJob& job) {
    return job.order == BitOrder::FromEnd && job.firstBit % 8 == 0 && job.rows <= kMirrorRows;
}

__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i MirroredStretch(__m512i run,
                                                                                        __m512i keep) {
    // Byte i of the run and byte i - 1 (zero before byte 0), then the
    // vector's bytes in reverse order.
    const __m512i before = _mm512_or_si512(_mm512_slli_epi64(run, 8),
                                           _mm512_srli_epi64(_mm512_alignr_epi64(run, _mm512_setzero_si512(), 7), 56));
    const __m512i blended = _mm512_ternarylogic_epi32(keep, run, before, 0xCA);
    const __m512i reverse = _mm512_broadcast_i32x4(_mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    return _mm512_shuffle_i64x2(_mm512_shuffle_epi8(blended, reverse), _mm512_shuffle_epi8(blended, reverse), 0x1B);
}

__attribute__((target("avx512f,avx512bw,avx512vl,gfni"))) void RunMirrored512(const BitJob& job) {
    const int64_t m = 8 * job.lineBytes - job.rows;
    // Run byte 0 goes to byte hi of a line, the last stretch byte to lo.
    const int64_t hi = job.lineBytes - 1 - FloorDiv(m + job.firstBit, 8);
    const int64_t lo = job.lineBytes - 1 - FloorDiv(m + job.firstBit + job.rows - 1, 8);
    const __mmask64 stretch = ~__mmask64{0} << (63 - (hi - lo));
    const __m512i keep = _mm512_set1_epi8(static_cast<char>(0xFFu << FloorMod(m, 8)));
    const int64_t byteColumns = (job.columns + 7) / 8;
    const int runBlocks = static_cast<int>((job.rows + 63) / 64);
    uint8_t* lines[kStripBytes * 8];
    __m512i groups[8][8][8];  // [u][G][g]
    for (int64_t b0 = 0; b0 < byteColumns; b0 += kStripBytes) {
        if (!TileLines(job, b0 * 8, kStripBytes * 8, lines)) continue;
        const int64_t readable = std::min<int64_t>(kStripBytes, job.rowBytes - b0);
        const __mmask64 rowMask = readable >= 64 ? ~__mmask64{0} : (__mmask64{1} << readable) - 1;
        GatherStrip(job, b0, 0, runBlocks, rowMask, false, groups);
        ForEachRun(groups, runBlocks, [&](int u, int w, const __m512i* run)
                                          __attribute__((target("avx512f,avx512bw"), always_inline)) {
            for (int q = 0; q < 8; ++q) {
                // Source byte 16 (q / 2) + 2u + w / 4, bit value 2^(2 (w mod 4) + q mod 2).
                const int pixel = 8 * (16 * (q / 2) + 2 * u + w / 4) + 7 - (2 * (w % 4) + q % 2);
                if (lines[pixel] == nullptr) continue;
                // The vector ends at byte hi; where it would start before
                // the output, the stretch is ORed in from a staging copy.
                if (lines[pixel] + hi - job.output < 63) {
                    alignas(64) uint8_t staged[64];
                    _mm512_store_si512(staged, MirroredStretch(run[q], keep));
                    for (int64_t b = lo; b <= hi; ++b) lines[pixel][b] |= staged[63 - hi + b];
                    continue;
                }
                uint8_t* const at = lines[pixel] + hi - 63;
                const __m512i old = _mm512_maskz_loadu_epi8(stretch, at);
                _mm512_mask_storeu_epi8(at, stretch, _mm512_or_si512(old, MirroredStretch(run[q], keep)));
            }
        });
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

void RunBytesPlain(const ByteJob& job) {
    for (int64_t l = 0; l < job.bytes; ++l) {
        uint8_t* line = job.first + l * job.lineStride;
        for (int64_t r = 0; r < job.rows; ++r) line[r] = job.plane[r * job.rowBytes + l];
    }
}

#if QUORVEL_X86_KERNELS
// The first `count` bytes of `v` to `at`, through a staging copy when
// that is not the whole vector.
__attribute__((target("avx2"), always_inline)) inline void StoreRows(uint8_t* at, __m256i v,
                                                                     int64_t count) {
    if (count >= 32) return _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
    uint8_t staged[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(staged), v);
    std::memcpy(at, staged, static_cast<size_t>(count));
}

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
            for (int i = 0; i < columns; ++i)
                StoreRows(job.first + (b0 + i) * job.lineStride + r0, v[i], count);
        }
    }
}
#endif

// Tiles of 32 rows by 16 source bytes, split by 64-bit words or (vectors)
// 256-bit vectors: every plane.
void RunTiles(const BitJob& job, HeadScratch& scratch, bool vectors) {
    const TileFn split = PickTile(job.order, vectors);
    const int bits = PixelBits(job.order);
    const int perByte = 8 / bits;
    const Span* const spans = BlockSpans(job, scratch);
    TileRows tile(job, job.order != BitOrder::LowFirst);
    const int64_t byteColumns = (job.columns + perByte - 1) / perByte;
    uint8_t* lines[kTileBytes * 8];
    for (int64_t b0 = 0; b0 < byteColumns; b0 += kTileBytes) {
        if (!TileLines(job, b0 * perByte, kTileBytes * perByte, lines)) continue;
        for (int64_t r0 = 0; r0 < job.rows; r0 += kTileRows)
            split(tile.At(b0, r0), TileOut{lines, spans + r0 / kTileRows * bits});
    }
}

// The bit kernels by level. A kernel may decline a plane it has no path for
// (false), which then goes to the kernel of the next lower level.
using BitsFn = bool (*)(const BitJob&, HeadScratch&);

bool BitsWords(const BitJob& job, HeadScratch& scratch) {
    RunTiles(job, scratch, false);
    return true;
}

#if QUORVEL_X86_KERNELS
bool BitsAvx2(const BitJob& job, HeadScratch& scratch) {
    RunTiles(job, scratch, true);
    return true;
}

bool BitsAvx2Gfni(const BitJob& job, HeadScratch&) {
    if (!WholeBytes(job)) return false;
    RunWholeBytes(job);
    return true;
}

bool BitsAvx512Gfni(const BitJob& job, HeadScratch& scratch) {
    if (WholeBytes512(job)) {
        RunWholeBytes512(job, scratch);
        return true;
    }
    if (!Mirrored512(job)) return false;
    RunMirrored512(job);
    return true;
}
#endif

constexpr platform::LevelKernel<BitsFn> kBitKernels[] = {
    {platform::SimdLevel::Plain, BitsWords},
#if QUORVEL_X86_KERNELS
    {platform::SimdLevel::Avx2, BitsAvx2},
    {platform::SimdLevel::Avx2Gfni, BitsAvx2Gfni},
    {platform::SimdLevel::Avx512Gfni, BitsAvx512Gfni},
#endif
};

using BytesFn = void (*)(const ByteJob&);
constexpr platform::LevelKernel<BytesFn> kByteKernels[] = {
    {platform::SimdLevel::Plain, RunBytesPlain},
#if QUORVEL_X86_KERNELS
    {platform::SimdLevel::Avx2, RunBytesAvx2},
#endif
};

platform::SimdLevel Runnable(platform::SimdLevel level) { return std::min(level, platform::ProcessorLevel()); }

}  // namespace

void RunBits(const BitJob& job, platform::SimdLevel level) {
    HeadScratch scratch;
    RunBits(job, level, scratch);
}

void RunBits(const BitJob& job, platform::SimdLevel level, HeadScratch& scratch) {
    if (job.rows <= 0 || job.columns <= 0) return;
    level = Runnable(level);
    for (size_t k = std::size(kBitKernels); k-- > 0;)
        if (kBitKernels[k].level <= level && kBitKernels[k].fn(job, scratch)) return;
}

void RunBytes(const ByteJob& job, platform::SimdLevel level) {
    if (job.rows <= 0 || job.bytes <= 0) return;
    platform::PickKernel(kByteKernels, Runnable(level))(job);
}

}  // namespace quorvel
