// The bit members' kernels with 512-bit vectors and Galois-field affine
// steps: 2-bit planes on whole output bytes, and mirrored 1-bit planes.
#include "headdata/rotation_bits_kernels.h"

#if QUORVEL_X86_KERNELS
namespace quorvel::kernels {
namespace {

// The 512-bit split also takes row counts that are not a multiple of 8, as
// long as a line's runs start on a byte and its two runs fit one vector: the
// low run is then joined to the high run in registers.
constexpr int64_t kJoinRows = 256;

bool WholeBytes512(const BitJob& job) {
    return job.order != BitOrder::FromEnd && job.firstBit % 8 == 0 && (job.rows % 8 == 0 || job.rows <= kJoinRows);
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
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void TransposeLaneBytesHalf(const __m512i v[8],
                                                                                              int half,
                                                                                              __m512i out[4]) {
    __m512i a[4], b[4];
    for (int k = 0; k < 4; ++k)
        a[k] = half ? _mm512_unpackhi_epi8(v[2 * k], v[2 * k + 1]) : _mm512_unpacklo_epi8(v[2 * k], v[2 * k + 1]);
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
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void TransposeLaneBytes(__m512i v[8]) {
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
__attribute__((target("avx512f,avx512bw,gfni"), always_inline)) inline void GatherStrip(const BitJob& job, int64_t b0,
                                                                                        int64_t r0, int runBlocks,
                                                                                        __mmask64 rowMask,
                                                                                        bool reversed,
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
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void HalfColumns(const __m512i groups[8][8],
                                                                                   int runBlocks, int half,
                                                                                   __m512i columns[8][4]) {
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
__attribute__((target("avx512f"), always_inline)) inline void RunOf(const __m512i columns[8][4], int runBlocks, int j,
                                                                    __m512i run[8]) {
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
        : m_lineBytes(job.lineBytes),
          m_firstByte(job.firstBit / 8),
          m_planeBytes((job.rows + 7) / 8),
          m_stretch(2 * m_planeBytes),
          m_orBytes((2 * job.rows + 7) / 8),
          m_block(job.map.step == 1 && m_stretch <= m_lineBytes && m_lineBytes <= 2 * m_stretch),
          m_forward(job.map.dir > 0),
          m_slotBytes(!m_block    ? m_stretch
                      : m_forward ? m_lineBytes
                                  : -m_lineBytes),
          m_dataBytes(kPixels * (m_block ? m_lineBytes : m_stretch) + 128),
          m_data(storage.Take<uint8_t>(HeadScratch::kStrip, static_cast<size_t>(m_dataBytes))) {
        std::memset(m_data, 0, static_cast<size_t>(m_dataBytes));
    }

    // Places the strip whose pixels go to `lines` (null: not taken; at
    // least one is).
    void Start(uint8_t* const* lines) {
        m_lines = lines;
        if (!m_block) {
            m_base = m_data;
            return;
        }
        int first = 0, last = kPixels - 1;
        while (lines[first] == nullptr) ++first;
        while (lines[last] == nullptr) --last;
        m_lowest = m_forward ? lines[first] : lines[last];
        m_blockBytes = (last - first) * m_lineBytes + m_orBytes;
        uint8_t* const low = m_data + (64 - CacheLinePlace(m_data)) + CacheLinePlace(m_lowest + m_firstByte);
        if (low != m_low && m_low != nullptr) std::memset(m_data, 0, static_cast<size_t>(m_dataBytes));
        m_low = low;
        m_base = low - (m_forward ? first : last) * m_slotBytes;
    }

    // Where bit column c's run for strip pixel p starts; null when the
    // pixel's column is not taken.
    uint8_t* Run(int p, int c) const {
        return m_lines[p] == nullptr ? nullptr : m_base + p * m_slotBytes + (c % 2) * m_planeBytes;
    }

    __attribute__((target("avx512f,avx512bw"))) void OrIntoLines() const {
        if (m_block) return OrStretch(m_lowest + m_firstByte, m_low, m_blockBytes);
        for (int p = 0; p < kPixels; ++p)
            if (m_lines[p] != nullptr) OrStretch(m_lines[p] + m_firstByte, m_base + p * m_slotBytes, m_orBytes);
    }

private:
    static constexpr int kPixels = kStripBytes * 4;

    static int64_t CacheLinePlace(const uint8_t* at) {
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(at) % 64);
    }

    __attribute__((target("avx512f,avx512bw"), always_inline)) static void OrPart(uint8_t* at, const uint8_t* from,
                                                                                  int64_t bytes) {
        const __mmask64 m = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
        const __m512i old = _mm512_maskz_loadu_epi8(m, at);
        _mm512_mask_storeu_epi8(at, m, _mm512_or_si512(old, _mm512_maskz_loadu_epi8(m, from)));
    }

    // The part up to the output's next cache line, whole cache lines, the
    // rest.
    __attribute__((target("avx512f,avx512bw"))) static void OrStretch(uint8_t* at, const uint8_t* from, int64_t bytes) {
        int64_t k = std::min<int64_t>(bytes, (64 - CacheLinePlace(at)) % 64);
        if (k > 0) OrPart(at, from, k);
        for (; k + 64 <= bytes; k += 64)
            _mm512_storeu_si512(at + k, _mm512_or_si512(_mm512_loadu_si512(at + k), _mm512_loadu_si512(from + k)));
        if (k < bytes) OrPart(at + k, from + k, bytes - k);
    }

    int64_t m_lineBytes;
    int64_t m_firstByte;
    int64_t m_planeBytes;
    int64_t m_stretch;
    int64_t m_orBytes;  // the bytes 2 x rows bits reach
    bool m_block;
    bool m_forward;
    int64_t m_slotBytes;
    int64_t m_dataBytes;
    uint8_t* m_data;
    uint8_t* const* m_lines = nullptr;
    uint8_t* m_base = nullptr;
    uint8_t* m_low = nullptr;
    uint8_t* m_lowest = nullptr;
    int64_t m_blockBytes = 0;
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
        : m_active(job.rows <= kJoinRows), m_highFirst(job.order == BitOrder::HighFirst) {
        const int64_t words = job.rows / 64, bits = job.rows % 64;
        alignas(64) int64_t a[8], b[8];
        for (int q = 0; q < 8; ++q) {
            a[q] = (q - words) & 7;
            b[q] = (q - words - 1) & 7;
        }
        m_fromA = _mm512_load_si512(a);
        m_fromB = _mm512_load_si512(b);
        m_maskA = static_cast<__mmask8>(0xFFu << words);
        m_maskB = static_cast<__mmask8>(0xFFu << (words + 1));
        m_up = _mm512_set1_epi64(bits);
        m_down = _mm512_set1_epi64(64 - bits);
        m_store = static_cast<__mmask64>((uint64_t{1} << (2 * ((job.rows + 7) / 8) % 64)) - 1);
        if (2 * ((job.rows + 7) / 8) == 64) m_store = ~__mmask64{0};
        // The rows in a run's last word (1 to 64); shifts of 64 clear a word.
        const int64_t n = job.rows - 64 * ((std::max<int64_t>(job.rows, 1) - 1) / 64);
        m_laneUp = _mm512_set_epi64(64, n, 64, n, 64, n, 64, n);
        m_laneDown = _mm512_set_epi64(64 - n, 64, 64 - n, 64, 64 - n, 64, 64 - n, 64);
        m_pairUp = _mm512_set1_epi64(n);
        m_pairDown = _mm512_set1_epi64(64 - n);
        m_swap = _mm512_set_epi64(0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607,
                                  0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607);
    }

    bool Active() const { return m_active; }

    // Rows of one word (at most 64, so a stretch fits 16 bytes): lane L of a
    // column vector holds one pixel's low run (word 2L) and high run (word
    // 2L + 1). The low run is moved up within the lane, so one vector gives
    // four stretches with no word crossing a lane.
    __attribute__((target("avx512f,avx512bw"), always_inline)) __m512i JoinLanes(__m512i x) const {
        const __m512i lowRun = _mm512_shuffle_epi32(MaybeSwap(x), _MM_PERM_BABA);  // word 0 of each lane, twice
        const __m512i moved = _mm512_or_si512(Up(lowRun, m_laneUp), Down(lowRun, m_laneDown));
        const __m512i high = _mm512_maskz_shuffle_epi32(0x3333, x, _MM_PERM_DCDC);  // word 1 to word 0
        return _mm512_or_si512(high, MaybeSwap(moved));
    }

    // Rows of two words (65 to 128): the runs' first words are lane L of
    // `first`, their second words lane L of `second`. Lane L of `head` gets
    // the stretch's first 16 bytes, lane L of `tail` the rest.
    __attribute__((target("avx512f,avx512bw"), always_inline)) void JoinLanePairs(__m512i first, __m512i second,
                                                                                  __m512i& head, __m512i& tail) const {
        const __m512i lowRun = MaybeSwap(_mm512_unpacklo_epi64(first, second));
        const __m512i up = Up(lowRun, m_pairUp), down = Down(lowRun, m_pairDown);
        head = _mm512_or_si512(_mm512_unpackhi_epi64(first, second), MaybeSwap(_mm512_bslli_epi128(up, 8)));
        tail = MaybeSwap(_mm512_or_si512(down, _mm512_bsrli_epi128(up, 8)));
    }

    // Rows of three words (129 to 192): as for two, with the runs' third
    // words in lane L of `third`; lanes L of `head`, `middle` and `tail`
    // get the stretch's bytes 0-15, 16-31 and the rest.
    __attribute__((target("avx512f,avx512bw"), always_inline)) void JoinLaneTriples(__m512i first, __m512i second,
                                                                                    __m512i third, __m512i& head,
                                                                                    __m512i& middle,
                                                                                    __m512i& tail) const {
        const __m512i lowRuns = MaybeSwap(_mm512_unpacklo_epi64(first, second));        // low run words 0, 1
        const __m512i lastLow = _mm512_shuffle_epi32(MaybeSwap(third), _MM_PERM_BABA);  // low run word 2, twice
        const __m512i up = Up(lowRuns, m_pairUp), down = Down(lowRuns, m_pairDown);
        const __m512i intoMiddle = _mm512_or_si512(up, _mm512_bslli_epi128(down, 8));
        const __m512i intoTail = _mm512_or_si512(_mm512_or_si512(Up(lastLow, m_laneUp), Down(lastLow, m_laneDown)),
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
        if constexpr (K == 1) parts[0] = JoinLanes(words[0]);
        else if constexpr (K == 2) JoinLanePairs(words[0], words[1], parts[0], parts[1]);
        else JoinLaneTriples(words[0], words[1], words[2], parts[0], parts[1], parts[2]);
    }

    // A stretch's bytes from `from` on, as far as the stretch goes (at
    // most 16).
    __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) void StorePart(uint8_t* at, int from,
                                                                                       __m128i v) const {
        _mm_mask_storeu_epi8(at + from, static_cast<__mmask16>(m_store >> from), v);
    }

    // A stretch to the scratch, in the narrowest vector that holds it: a
    // masked store that reaches into the next cache line holds up the loads
    // after it.
    __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) void Store(uint8_t* at, __m512i v) const {
        if (m_store >> 16 == 0)
            return _mm_mask_storeu_epi8(at, static_cast<__mmask16>(m_store), _mm512_castsi512_si128(v));
        if (m_store >> 32 == 0)
            return _mm256_mask_storeu_epi8(at, static_cast<__mmask32>(m_store), _mm512_castsi512_si256(v));
        _mm512_mask_storeu_epi8(at, m_store, v);
    }

    __attribute__((target("avx512f,avx512bw"), always_inline)) __m512i Join(__m512i high, __m512i low) const {
        const __m512i x = m_highFirst ? _mm512_shuffle_epi8(low, m_swap) : low;
        const __m512i a = _mm512_maskz_permutexvar_epi64(m_maskA, m_fromA, x);
        const __m512i b = _mm512_maskz_permutexvar_epi64(m_maskB, m_fromB, x);
        const __m512i moved = m_highFirst ? _mm512_or_si512(_mm512_srlv_epi64(a, m_up), _mm512_sllv_epi64(b, m_down))
                                          : _mm512_or_si512(_mm512_sllv_epi64(a, m_up), _mm512_srlv_epi64(b, m_down));
        return _mm512_or_si512(high, m_highFirst ? _mm512_shuffle_epi8(moved, m_swap) : moved);
    }

private:
    // Moves along the bit stream: up is to later bits (left in low-first
    // words, right in byte-swapped high-first words).
    __attribute__((target("avx512f,avx512bw"), always_inline)) __m512i MaybeSwap(__m512i v) const {
        return m_highFirst ? _mm512_shuffle_epi8(v, m_swap) : v;
    }
    __attribute__((target("avx512f"), always_inline)) __m512i Up(__m512i v, __m512i bits) const {
        return m_highFirst ? _mm512_srlv_epi64(v, bits) : _mm512_sllv_epi64(v, bits);
    }
    __attribute__((target("avx512f"), always_inline)) __m512i Down(__m512i v, __m512i bits) const {
        return m_highFirst ? _mm512_sllv_epi64(v, bits) : _mm512_srlv_epi64(v, bits);
    }

    bool m_active;
    bool m_highFirst;
    __m512i m_fromA, m_fromB, m_up, m_down, m_swap, m_laneUp, m_laneDown, m_pairUp, m_pairDown;
    __mmask8 m_maskA = 0, m_maskB = 0;
    __mmask64 m_store = 0;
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
            ForEachRun(
                groups, runBlocks,
                [&](int u, int w, const __m512i* run)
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

__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i MirroredStretch(__m512i run, __m512i keep) {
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
        ForEachRun(
            groups, runBlocks,
            [&](int u, int w, const __m512i* run) __attribute__((target("avx512f,avx512bw"), always_inline)) {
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

}  // namespace

bool BitsAvx512Gfni(const BitJob& job, HeadScratch& scratch) {
    if (WholeBytes512(job)) {
        RunWholeBytes512(job, scratch);
        return true;
    }
    if (!Mirrored512(job)) return false;
    RunMirrored512(job);
    return true;
}

}  // namespace quorvel::kernels
#endif
