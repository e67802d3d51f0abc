#include "headdata/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/debug_bitmap.h"
#include "headdata/bit_transpose.h"

namespace quorvel {
namespace {

constexpr int kMaxChannels = 32;
constexpr int32_t kHead1000 = 0x1000;
constexpr int32_t kHead3000 = 0x3000;
constexpr int32_t kHead4000 = 0x4000;
constexpr int64_t kUnit144 = 144;
constexpr int64_t kUnit288 = 288;
// No host buffer comes near this; it keeps every offset product in range.
constexpr int64_t kMaxAreaBytes = int64_t{1} << 40;
constexpr int kDumpWidth = 180;  // debug bitmap of a rotated 0x1000/0x3000 channel
constexpr int kSkipGroup = 9;
constexpr int kSharedGroup = 8;

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }
int64_t RoundUp(int64_t v, int64_t unit) { return FloorDiv(v + unit - 1, unit) * unit; }

enum class Member {
    PlaneSplitLow,      // 144 lines, 0x1000/0x3000
    LineCopy,           // 144 lines, 0x1000/0x3000 with halfmode and feedmode 0
    PlaneSplitHigh,     // 144 lines, 0x4000
    Mirrored,           // 144 lines, other heads
    ByteColumns2,       // 288 lines, 0x1000/0x3000
    PlaneSplitHigh288,  // 288 lines, 0x4000
    ByteColumns1,       // 288 lines, other heads
};

// Where bit position k of an output line lives.
enum class BitOrder {
    LowFirst,   // byte k / 8, bit value 2^(k mod 8)
    HighFirst,  // byte k / 8, bit value 2^(7 - k mod 8)
    FromEnd,    // byte LB - 1 - (M + k) / 8, bit value 2^(7 - k mod 8)
};

// Values of the whole call, derived once from the descriptor.
struct Call {
    const HeadRotateParam& d;
    bool forward = false;
    bool family13 = false;  // head 0x1000 or 0x3000
    int64_t unit = kUnit144;
    int64_t pad = 0;        // lines that round the image up to whole units
    int64_t areaBytes = 0;  // one channel's output area
    int64_t areaLines = 0;
    int64_t step = 1;       // S, the column step
    int channels = 0;       // channels the loop visits
    int64_t destBytes = 0;  // all visited channels' areas
};

// Columns taken and their output lines: columns i = rem (mod step) go to
// line line0 + dir x (i - rem) / step.
struct ColumnMap {
    int64_t step = 1;
    int64_t rem = 0;
    int64_t line0 = 0;
    int64_t dir = 1;

    bool Line(int64_t i, int64_t* line) const {
        const int64_t k = i - rem;
        if (k < 0 || k % step != 0) return false;
        *line = line0 + dir * (k / step);
        return true;
    }
    // First and last column taken below `columns`; false when none is.
    bool Range(int64_t columns, int64_t* first, int64_t* last) const {
        if (rem >= columns) return false;
        *first = rem;
        *last = rem + (columns - 1 - rem) / step * step;
        return true;
    }
};

// One channel's work, fully checked before anything is written.
struct Plan {
    Member member = Member::PlaneSplitLow;
    int channel = 0;
    bool skip = false;
    const uint8_t* source = nullptr;
    uint8_t* area = nullptr;      // the channel's output area
    int64_t startBytes = 0;       // offset of output line 0 in the area
    ColumnMap map;                // bit members, thinned byte columns
    // Byte columns.
    int64_t firstLine = 0;        // line of packed byte 0
    int64_t lineStep = 0;         // lines between packed bytes (+-Q)
    bool writesPosition = false;
    int64_t phase = 0;
    int64_t position = 0;
    // Line copy.
    int64_t copySourceLine = 0;
    int64_t copyOutLine = 0;
};

Member PickMember(const HeadRotateParam& d, bool family13) {
    if (d.unit288 == 1) {
        if (family13) return Member::ByteColumns2;
        return d.headkind == kHead4000 ? Member::PlaneSplitHigh288 : Member::ByteColumns1;
    }
    if (family13) return d.halfmode && d.feedmode == 0 ? Member::LineCopy : Member::PlaneSplitLow;
    return d.headkind == kHead4000 ? Member::PlaneSplitHigh : Member::Mirrored;
}

bool IsBitMember(Member m) {
    return m == Member::PlaneSplitLow || m == Member::PlaneSplitHigh ||
           m == Member::PlaneSplitHigh288 || m == Member::Mirrored;
}

int64_t ChannelLimit(const HeadRotateParam& d) {
    int64_t limit = int64_t{d.channelfactor} * d.groupcols * d.grouprows;
    if (d.headkind != kHead3000) return limit;
    if (d.channelcount == 16 && limit >= 12) return 12;
    if (d.channelcount == 24) {
        if (limit < 12 && d.limitbase == 0) return 6;
        if (limit >= 12 && limit <= 16) return 12;
    }
    return limit;
}

int VisitedChannels(const HeadRotateParam& d) {
    const bool stopAt12 =
        d.headkind == kHead3000 && (((d.feedmode == 5 || d.feedmode == 6) && d.groupflag != 0) ||
                                    (d.halfmode != 0 && d.feedmode == 0));
    const int64_t stop = stopAt12 ? 12 : ChannelLimit(d);
    return static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(d.channelcount, stop), 0,
                                                kMaxChannels));
}

int64_t ColumnStep(const HeadRotateParam& d) {
    int64_t step = d.stepfactor;
    const double ref = d.halveref;
    if (d.halvestep != 0 && d.halveblock == 0 && std::isfinite(ref) && std::fabs(ref) < 1e9 &&
        std::lround(ref) * 2 == d.halvecompare)
        step >>= 1;
    return step;
}

bool MakeCall(const HeadRotateParam& d, Call* call) {
    if (d.channelcount < 0 || d.channelcount > kMaxChannels) return false;
    if (d.srcwidth < 0 || d.srcrows < 0 || d.imagelines < 0 || d.outlinebytes < 0 ||
        d.bitoffset < 0)
        return false;
    call->forward = d.direction != 0;
    call->family13 = d.headkind == kHead1000 || d.headkind == kHead3000;
    call->unit = d.unit288 == 1 ? kUnit288 : kUnit144;
    call->pad = RoundUp(d.imagelines, call->unit) - d.imagelines;
    call->areaLines = std::max<int64_t>(0, RoundUp(int64_t{d.lineoffset} + d.imagelines, call->unit));
    call->areaBytes = call->areaLines * d.outlinebytes;
    if (call->areaBytes > kMaxAreaBytes) return false;
    call->step = ColumnStep(d);
    call->channels = VisitedChannels(d);
    call->destBytes = call->areaBytes * call->channels;
    if (call->channels == 0) return true;
    const int16_t* offsets = call->forward ? d.offsetsfwd : d.offsetsback;
    return d.sources != nullptr && d.destination != nullptr && offsets != nullptr;
}

// True when `bytes` bytes at `offset` of channel j's area lie inside the
// destination.
bool Inside(const Call& c, int j, int64_t offset, int64_t bytes) {
    const int64_t at = j * c.areaBytes + offset;
    return at >= 0 && bytes >= 0 && at + bytes <= c.destBytes;
}

// Whether the forward/backward choice takes the padding at the start.
bool PadAtStart(const Call& c) { return (c.d.reverse == 0) == c.forward; }

// Output lines of the columns for a bit member or thinned byte columns.
bool StepColumns(const Call& c, int64_t o, ColumnMap* map) {
    const HeadRotateParam& d = c.d;
    if (d.stepmode == 0) {
        *map = c.forward ? ColumnMap{1, 0, o, 1} : ColumnMap{1, 0, d.imagelines - o - 1, -1};
        return true;
    }
    const int64_t s = c.step;
    if (s <= 0 || d.stepphase < 0) return false;
    const int64_t start = c.forward ? o + (d.reverse ? 0 : c.pad)
                                    : int64_t{d.imagelines} - d.srcwidth - o + (d.reverse ? c.pad : 0);
    int64_t t0 = FloorDiv(start, s);
    if (t0 * s + d.stepphase < start) ++t0;
    const int64_t skip = FloorMod(s + d.stepphase - FloorMod(start, s), s);
    if (c.forward) {
        *map = ColumnMap{s, skip, t0, 1};
    } else {
        const int64_t first = int64_t{d.srcwidth} - skip - 1;
        const int64_t rem = FloorMod(first, s);
        *map = ColumnMap{s, rem, t0 + FloorDiv(first - rem, s), -1};
    }
    return true;
}

// Offset of output line 0 when columns are stepped: the start lines times the
// line size, divided by S as whole bytes.
bool SteppedStart(const Call& c, int64_t startLines, int64_t* bytes) {
    const int64_t numerator = startLines * c.d.outlinebytes;
    if (numerator < 0 || c.step <= 0) return false;
    *bytes = numerator / c.step;
    return true;
}

// ---- bit members -------------------------------------------------------

struct BitJob {
    const uint8_t* plane;
    int64_t rowBytes;
    int bits;            // 2: two planes split from 2-bit pixels; 1: one plane
    int64_t rows;        // N
    int64_t columns;
    int64_t half;        // mirrored member: row positions exchanged by h
    BitOrder order;
    uint8_t* lines;      // output line 0
    int64_t lineBytes;
    int64_t firstBit;    // B
    ColumnMap map;
};

// Bytes of a line that bit positions [first, first + count) reach.
void BitBytes(const BitJob& job, int64_t first, int64_t count, int64_t* lo, int64_t* hi) {
    if (job.order != BitOrder::FromEnd) {
        *lo = first >> 3;
        *hi = (first + count - 1) >> 3;
        return;
    }
    const int64_t m = 8 * job.lineBytes - job.rows;
    *lo = job.lineBytes - 1 - FloorDiv(m + first + count - 1, 8);
    *hi = job.lineBytes - 1 - FloorDiv(m + first, 8);
}

// Bits of rows [from, to) of a strip in a transposed byte: row t at bit t
// for LowFirst, at bit 7 - t otherwise.
uint8_t RowsMask(BitOrder order, int from, int to) {
    if (from >= to) return 0;
    const unsigned run = ((1u << (to - from)) - 1u) << from;
    return static_cast<uint8_t>(order == BitOrder::LowFirst ? run : ReverseBits(uint8_t(run)));
}

// Where a strip of n rows whose first bit position is k0 goes in a line: a
// rotation that puts every bit at its bit value, and the one or two bytes
// (with masks) that receive them.
struct Target {
    int64_t idx0;
    int64_t idx1;
    uint8_t mask0;
    uint8_t mask1;
    unsigned shift;
};

Target TargetFor(const BitJob& job, int64_t k0, int n) {
    Target t{};
    int split;
    if (job.order == BitOrder::FromEnd) {
        const int64_t m = 8 * job.lineBytes - job.rows;
        t.idx0 = job.lineBytes - 1 - FloorDiv(m + k0, 8);
        t.idx1 = t.idx0 - 1;
        split = 8 - static_cast<int>(FloorMod(m + k0, 8));
    } else {
        t.idx0 = k0 >> 3;
        t.idx1 = t.idx0 + 1;
        split = 8 - static_cast<int>(k0 & 7);
    }
    t.shift = static_cast<unsigned>(k0 & 7);
    const int first = std::min(n, split);
    const uint8_t m0 = RowsMask(job.order, 0, first);
    const uint8_t m1 = RowsMask(job.order, first, n);
    if (job.order == BitOrder::LowFirst) {
        t.mask0 = RotateLeft8(m0, t.shift);
        t.mask1 = RotateLeft8(m1, t.shift);
    } else {
        t.mask0 = RotateRight8(m0, t.shift);
        t.mask1 = RotateRight8(m1, t.shift);
    }
    return t;
}

inline void OrStrip(uint8_t* line, const Target& t, uint8_t v, BitOrder order) {
    const uint8_t u = order == BitOrder::LowFirst ? RotateLeft8(v, t.shift) : RotateRight8(v, t.shift);
    line[t.idx0] |= u & t.mask0;
    if (t.mask1) line[t.idx1] |= u & t.mask1;
}

// Where every strip of 8 rows of each bit plane goes in a line.
struct StripTargets {
    std::vector<Target> targets;  // strip s of plane q at s x bits + q
    bool aligned = true;          // every strip fills whole bytes: plain ORs
};

StripTargets TargetsFor(const BitJob& job) {
    StripTargets st;
    const int64_t strips = (job.rows + 7) / 8;
    st.targets.reserve(static_cast<size_t>(strips * job.bits));
    for (int64_t r0 = 0; r0 < job.rows; r0 += 8) {
        const int n = static_cast<int>(std::min<int64_t>(8, job.rows - r0));
        for (int q = 0; q < job.bits; ++q) {
            const Target t = TargetFor(job, job.firstBit + q * job.rows + r0, n);
            st.aligned = st.aligned && t.shift == 0 && t.mask1 == 0;
            st.targets.push_back(t);
        }
    }
    return st;
}

// Transposes the plane in 8 x 8 bit blocks: one source byte column (4 or 8
// pixels) at a time, so its few output lines stay in cache while every strip
// of 8 rows is ORed into them.
template <bool kAligned, bool kExchange>
void RunBitsWith(const BitJob& job, const StripTargets& st, int64_t firstByte, int64_t firstRow) {
    const int perByte = 8 / job.bits;
    const int64_t byteColumns = (job.columns + perByte - 1) / perByte;
    const bool rowsLow = job.order == BitOrder::LowFirst;
    for (int64_t b = firstByte; b < byteColumns; ++b) {
        uint8_t* pixelLine[8];
        const int pixels = static_cast<int>(std::min<int64_t>(perByte, job.columns - b * perByte));
        bool any = false;
        for (int p = 0; p < pixels; ++p) {
            int64_t line;
            pixelLine[p] = job.map.Line(b * perByte + p, &line) ? job.lines + line * job.lineBytes : nullptr;
            any = any || pixelLine[p] != nullptr;
        }
        if (!any) continue;
        const Target* target = st.targets.data() + firstRow / 8 * job.bits;
        for (int64_t r0 = firstRow; r0 < job.rows; r0 += 8, target += job.bits) {
            const int n = static_cast<int>(std::min<int64_t>(8, job.rows - r0));
            uint64_t x = 0;
            if (kExchange) {
                for (int t = 0; t < n; ++t) {
                    const int64_t r = r0 + t;
                    const int64_t src = r < job.half ? r + job.half : r - job.half;
                    x |= uint64_t{job.plane[src * job.rowBytes + b]} << (rowsLow ? 8 * t : 56 - 8 * t);
                }
            } else {
                const uint8_t* at = job.plane + r0 * job.rowBytes + b;
                for (int t = 0; t < n; ++t, at += job.rowBytes)
                    x |= uint64_t{*at} << (rowsLow ? 8 * t : 56 - 8 * t);
            }
            if (x == 0) continue;  // ORing zeros changes nothing
            x = Transpose8x8(x);
            for (int p = 0; p < pixels; ++p) {
                uint8_t* line = pixelLine[p];
                if (!line) continue;
                for (int q = 0; q < job.bits; ++q) {
                    const auto v = static_cast<uint8_t>(x >> (56 - 8 * (p * job.bits + q)));
                    if (kAligned)
                        line[target[q].idx0] |= v;
                    else if (v)
                        OrStrip(line, target[q], v, job.order);
                }
            }
        }
    }
}

#if defined(__SSE2__)
// Transposes 16 rows of 16 bytes: afterwards v[i] holds byte i of every row,
// row t in byte t.
void TransposeBytes16(__m128i v[16]) {
    __m128i a[16], b[16];
    for (int k = 0; k < 8; ++k) {  // row pairs
        a[k] = _mm_unpacklo_epi8(v[2 * k], v[2 * k + 1]);
        a[k + 8] = _mm_unpackhi_epi8(v[2 * k], v[2 * k + 1]);
    }
    for (int h = 0; h < 2; ++h)  // row quads: bytes 8h + 4s .. + 3 at 8h + 2k + s
        for (int k = 0; k < 4; ++k) {
            b[8 * h + 2 * k] = _mm_unpacklo_epi16(a[8 * h + 2 * k], a[8 * h + 2 * k + 1]);
            b[8 * h + 2 * k + 1] = _mm_unpackhi_epi16(a[8 * h + 2 * k], a[8 * h + 2 * k + 1]);
        }
    for (int h = 0; h < 2; ++h)  // row octets m: bytes 8h + 4s + 2u .. + 1 at 8h + 4u + 2s + m
        for (int s = 0; s < 2; ++s)
            for (int m = 0; m < 2; ++m) {
                const __m128i x = b[8 * h + 4 * m + s];
                const __m128i y = b[8 * h + 4 * m + 2 + s];
                a[8 * h + 2 * s + m] = _mm_unpacklo_epi32(x, y);
                a[8 * h + 4 + 2 * s + m] = _mm_unpackhi_epi32(x, y);
            }
    for (int h = 0; h < 2; ++h)
        for (int u = 0; u < 2; ++u)
            for (int s = 0; s < 2; ++s) {
                const __m128i x = a[8 * h + 4 * u + 2 * s];
                const __m128i y = a[8 * h + 4 * u + 2 * s + 1];
                const int byte = 8 * h + 4 * s + 2 * u;
                v[byte] = _mm_unpacklo_epi64(x, y);
                v[byte + 1] = _mm_unpackhi_epi64(x, y);
            }
}

// Blocks of 16 rows by 16 source bytes, every column taken and every strip
// on whole bytes: the sign bits of the transposed bytes give 16 rows of one
// bit column at once. Returns the first byte column and row it left over.
void RunBitsWide(const BitJob& job, const StripTargets& st, int64_t* byteEnd, int64_t* rowEnd) {
    const int perByte = 8 / job.bits;
    *byteEnd = std::min<int64_t>(job.columns / perByte, job.rowBytes) / 16 * 16;
    *rowEnd = job.rows / 16 * 16;
    const bool rowsLow = job.order == BitOrder::LowFirst;
    for (int64_t b0 = 0; b0 < *byteEnd; b0 += 16) {
        uint8_t* lines[128];
        for (int p = 0; p < 16 * perByte; ++p) {
            int64_t line = 0;
            job.map.Line(b0 * perByte + p, &line);
            lines[p] = job.lines + line * job.lineBytes;
        }
        for (int64_t r0 = 0; r0 < *rowEnd; r0 += 16) {
            __m128i v[16];
            // High-first lines want row 0 in the top bit: rows enter each
            // half of the block in reverse.
            for (int t = 0; t < 16; ++t) {
                const int row = rowsLow ? t : (t ^ 7);
                v[t] = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(job.plane + (r0 + row) * job.rowBytes + b0));
            }
            TransposeBytes16(v);
            const Target* target = st.targets.data() + r0 / 8 * job.bits;
            for (int i = 0; i < 16; ++i) {
                __m128i x = v[i];
                for (int c = 0; c < 8; ++c, x = _mm_slli_epi64(x, 1)) {
                    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(x));
                    if (mask == 0) continue;
                    const int q = c % job.bits;
                    // Two whole-byte strips in a row: bytes idx0 and idx0 + 1,
                    // the first strip's rows in the first byte (x86: little-endian).
                    uint8_t* at = lines[i * perByte + c / job.bits] + target[q].idx0;
                    uint16_t both;
                    std::memcpy(&both, at, 2);
                    both |= static_cast<uint16_t>(mask);
                    std::memcpy(at, &both, 2);
                }
            }
        }
    }
}
#endif

void RunBits(const BitJob& job) {
    const StripTargets st = TargetsFor(job);
    if (job.half != 0) return RunBitsWith<false, true>(job, st, 0, 0);
    if (!st.aligned) return RunBitsWith<false, false>(job, st, 0, 0);
#if defined(__SSE2__)
    if (job.map.step == 1 && job.order != BitOrder::FromEnd) {
        int64_t byteEnd = 0, rowEnd = 0;
        RunBitsWide(job, st, &byteEnd, &rowEnd);
        // The rows below the last whole block of 16, then the columns beside it.
        if (rowEnd < job.rows) {
            BitJob left = job;
            left.columns = std::min<int64_t>(job.columns, byteEnd * (8 / job.bits));
            RunBitsWith<true, false>(left, st, 0, rowEnd);
        }
        return RunBitsWith<true, false>(job, st, byteEnd, 0);
    }
#endif
    RunBitsWith<true, false>(job, st, 0, 0);
}

BitJob MakeBitJob(const Call& c, const Plan& plan) {
    const HeadRotateParam& d = c.d;
    BitJob job{};
    job.bits = plan.member == Member::Mirrored ? 1 : 2;
    job.plane = plan.source;
    job.rowBytes = ((int64_t{job.bits} * d.srcwidth + 31) / 8) & ~int64_t{3};
    job.rows = d.srcrows;
    job.columns = d.srcwidth;
    job.order = plan.member == Member::PlaneSplitLow ? BitOrder::LowFirst
                : plan.member == Member::Mirrored    ? BitOrder::FromEnd
                                                     : BitOrder::HighFirst;
    if (plan.member == Member::Mirrored && d.groupsize > 0)
        job.half = (d.srcrows + int64_t{d.groupsize} - 1) / d.groupsize / 2;
    job.lines = plan.area + plan.startBytes;
    job.lineBytes = d.outlinebytes;
    job.firstBit = d.bitoffset;
    job.map = plan.map;
    return job;
}

bool PlanBits(const Call& c, int64_t o, Plan* plan) {
    const HeadRotateParam& d = c.d;
    if (plan->member == Member::Mirrored && d.groupsize <= 0) return false;
    // Line 0 of the output.
    const bool is288 = plan->member == Member::PlaneSplitHigh288;
    const int64_t base = int64_t{d.lineoffset} + (is288 ? 0 : d.extraoffset);
    if (d.stepmode == 0) {
        plan->startBytes = (base + (PadAtStart(c) ? c.pad : 0)) * d.outlinebytes;
    } else if (!SteppedStart(c, base, &plan->startBytes)) {
        return false;
    }
    if (!StepColumns(c, o, &plan->map)) return false;
    int64_t first = 0, last = 0;
    if (d.srcrows == 0 || !plan->map.Range(d.srcwidth, &first, &last)) return true;
    const BitJob job = MakeBitJob(c, *plan);
    int64_t lo, hi;
    BitBytes(job, d.bitoffset, job.bits * job.rows, &lo, &hi);
    int64_t lineA = 0, lineB = 0;
    plan->map.Line(first, &lineA);
    plan->map.Line(last, &lineB);
    const int64_t lb = d.outlinebytes;
    return Inside(c, plan->channel, plan->startBytes + lineA * lb + lo, hi - lo + 1) &&
           Inside(c, plan->channel, plan->startBytes + lineB * lb + lo, hi - lo + 1);
}

// ---- byte columns ------------------------------------------------------

// Phase, position and first line of the byte columns when every column is
// taken.
void PlaceByteColumns(const Call& c, int64_t o, int64_t q, Plan* plan) {
    const HeadRotateParam& d = c.d;
    const int64_t e = RoundUp(d.imagelines, q);
    const int64_t f = d.imagelines % q;
    int64_t position;
    if (c.forward) {
        if (d.reverse) {
            position = o;
        } else {
            position = (q - f) % q + o;
            if (FloorDiv(position, q) > FloorDiv(o, q)) o = position;
        }
    } else if (d.reverse) {
        if (FloorMod(e - o, q) != 0) o += q;
        position = e - o;
    } else {
        position = int64_t{d.imagelines} - o;
    }
    plan->phase = FloorMod(position, q);
    plan->position = position;
    plan->writesPosition = true;
    const int64_t idx = FloorDiv(o, q) * q;
    if (c.forward) {
        plan->firstLine = idx;
        plan->lineStep = q;
    } else {
        const int64_t top = d.reverse ? e : FloorDiv(d.imagelines, q) * q - (plan->phase > f ? q : 0);
        plan->firstLine = top - idx - q;
        plan->lineStep = -q;
    }
    plan->startBytes = (PadAtStart(c) ? RoundUp(d.imagelines, kUnit288) + d.lineoffset - e
                                      : int64_t{d.lineoffset}) * d.outlinebytes;
}

int64_t PixelsPerByte(Member m) { return m == Member::ByteColumns2 ? 4 : 8; }

// Columns taken when thinning, in output order.
int64_t TakenCount(const Plan& plan, int64_t columns) {
    int64_t first = 0, last = 0;
    return plan.map.Range(columns, &first, &last) ? (last - first) / plan.map.step + 1 : 0;
}

bool PlanByteColumns(const Call& c, int64_t o, Plan* plan) {
    const HeadRotateParam& d = c.d;
    if (d.phasestate == nullptr || d.posstate == nullptr) return false;
    const int64_t q = PixelsPerByte(plan->member);
    const int64_t bits = 8 / q;
    int64_t packedBytes;
    if (d.stepmode == 0) {
        PlaceByteColumns(c, o, q, plan);
        packedBytes = (bits * d.srcwidth + 7) / 8;
    } else {
        if (!SteppedStart(c, d.lineoffset, &plan->startBytes) || !StepColumns(c, o, &plan->map))
            return false;
        // Taken columns go to lines t0, t0 + 1, ...; the packed bytes start at
        // the Q-line boundary below t0 and the phase records the rest.
        int64_t first = 0, last = 0, lineFirst = 0;
        if (plan->map.Range(d.srcwidth, &first, &last))
            plan->map.Line(plan->map.dir > 0 ? first : last, &lineFirst);
        plan->firstLine = FloorDiv(lineFirst, q) * q;
        plan->lineStep = q;
        plan->phase = FloorMod(lineFirst, q);
        packedBytes = (TakenCount(*plan, d.srcwidth) + q - 1) / q;
    }
    if (packedBytes == 0 || d.srcrows == 0) return true;
    const int64_t lb = d.outlinebytes;
    const int64_t lastLine = plan->firstLine + plan->lineStep * (packedBytes - 1);
    return Inside(c, plan->channel, plan->startBytes + plan->firstLine * lb, d.srcrows) &&
           Inside(c, plan->channel, plan->startBytes + lastLine * lb, d.srcrows);
}

// Packed byte l of a source row after thinning: Q taken pixels, first in the
// top bits.
uint8_t ThinnedByte(const uint8_t* row, int64_t bits, const ColumnMap& map, int64_t taken,
                    int64_t columns, int64_t l) {
    const int64_t q = 8 / bits;
    const int64_t mask = (1 << bits) - 1;
    // Taken column k in output order: ascending for forward maps, descending
    // (from the last column) for backward ones.
    int64_t first = 0, last = 0;
    map.Range(columns, &first, &last);
    unsigned packed = 0;
    for (int64_t p = 0; p < q; ++p) {
        const int64_t k = l * q + p;
        unsigned pixel = 0;
        if (k < taken) {
            const int64_t col = map.dir > 0 ? first + k * map.step : last - k * map.step;
            const int64_t bit = col * bits;
            pixel = (row[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
        }
        packed |= pixel << (8 - bits * (p + 1));
    }
    return static_cast<uint8_t>(packed);
}

void RunByteColumns(const Call& c, const Plan& plan) {
    const HeadRotateParam& d = c.d;
    const int64_t q = PixelsPerByte(plan.member);
    const int64_t bits = 8 / q;
    const int64_t rowBytes = ((bits * d.srcwidth + 31) / 8) & ~int64_t{3};
    const int64_t lb = d.outlinebytes;
    uint8_t* out = plan.area + plan.startBytes;
    const bool thin = d.stepmode != 0;
    const int64_t taken = thin ? TakenCount(plan, d.srcwidth) : 0;
    const int64_t packedBytes = thin ? (taken + q - 1) / q : (bits * d.srcwidth + 7) / 8;
    for (int64_t l = 0; l < packedBytes; ++l) {
        uint8_t* line = out + (plan.firstLine + plan.lineStep * l) * lb;
        for (int64_t r = 0; r < d.srcrows; ++r) {
            const uint8_t* row = plan.source + r * rowBytes;
            line[r] = thin ? ThinnedByte(row, bits, plan.map, taken, d.srcwidth, l) : row[l];
        }
    }
    d.phasestate[plan.channel] = static_cast<int32_t>(plan.phase);
    if (plan.writesPosition) d.posstate[plan.channel] = static_cast<int32_t>(plan.position);
}

// ---- line copy ---------------------------------------------------------

// Source selection of the line-copy member, kept across the channel loop.
struct SharedGroupCounter {
    int64_t index = 0;
    int64_t served = 0;
};

bool PlanLineCopy(const Call& c, int64_t o, SharedGroupCounter* shared, Plan* plan) {
    const HeadRotateParam& d = c.d;
    if (d.groupnumbers == nullptr || d.grouplines == nullptr) return false;
    const int j = plan->channel;
    const int64_t g = d.groupnumbers[j];
    if (g == kSkipGroup) {
        plan->skip = true;
        return true;
    }
    const int64_t perGroup = int64_t{d.groupcols} * d.grouprows;
    const int64_t groupSize = d.headkind == kHead3000 ? 4 : perGroup;
    const int64_t divisor = d.headkind == kHead3000 ? 6 : 8;
    int64_t sourceIndex;
    if (g < d.firstgroup || g != kSharedGroup) {
        sourceIndex = groupSize / 2 * g + j / divisor;
    } else {
        sourceIndex = d.firstgroup + shared->index;
        if (++shared->served == perGroup) {
            ++shared->index;
            shared->served = 0;
        }
    }
    if (sourceIndex < 0 || sourceIndex >= d.channelcount || d.sources[sourceIndex] == nullptr)
        return false;
    plan->source = d.sources[sourceIndex];
    plan->copySourceLine = d.grouplines[j];
    int64_t a = d.lineoffset / 2 + d.extraoffset;
    if (PadAtStart(c)) a = (a - ((d.imagelines + 143) % 144) + 143) / 2;
    plan->copyOutLine = a + (c.forward ? o / 2 : (int64_t{d.imagelines} - d.srcwidth - o) / 2);
    const int64_t count = d.srcwidth / 2;
    if (count == 0 || d.outlinebytes == 0) return true;
    const int64_t lb = d.outlinebytes;
    return Inside(c, j, plan->copyOutLine * lb, count * lb);
}

void RunLineCopy(const Call& c, const Plan& plan) {
    const int64_t lb = c.d.outlinebytes;
    for (int64_t i = 0; i < c.d.srcwidth / 2; ++i)
        std::memcpy(plan.area + (plan.copyOutLine + i) * lb,
                    plan.source + (plan.copySourceLine + 2 * i) * lb, static_cast<size_t>(lb));
}

// ---- channel loop ------------------------------------------------------

bool PlanChannel(const Call& c, int j, SharedGroupCounter* shared, Plan* plan) {
    const HeadRotateParam& d = c.d;
    plan->channel = j;
    plan->member = PickMember(d, c.family13);
    plan->area = d.destination + j * c.areaBytes;
    int64_t o = (c.forward ? d.offsetsfwd : d.offsetsback)[j];
    if (d.unit288 == 1 && d.halfmode != 0) o /= 2;
    if (plan->member == Member::LineCopy) return PlanLineCopy(c, o, shared, plan);
    plan->source = d.sources[j];
    if (plan->source == nullptr) return false;
    if (IsBitMember(plan->member)) return PlanBits(c, o, plan);
    return PlanByteColumns(c, o, plan);
}

void RunChannel(const Call& c, const Plan& plan) {
    if (plan.skip) return;
    if (plan.member == Member::LineCopy)
        RunLineCopy(c, plan);
    else if (IsBitMember(plan.member))
        RunBits(MakeBitJob(c, plan));
    else
        RunByteColumns(c, plan);
}

// The rotated area of a 0x1000/0x3000 channel as a 2-bit picture, 180
// pixels wide, when the writer's rows stay inside the destination.
void DumpChannel(const Call& c, const Plan& plan) {
    const int64_t rows = RoundUp(int64_t{c.d.lineoffset} + c.d.imagelines, kUnit144);
    const int64_t rowBytes = ((2 * kDumpWidth + 31) / 8) & ~3;
    if (rows <= 0 || rows > INT32_MAX || !Inside(c, plan.channel, 0, rows * rowBytes)) return;
    char path[96];
    std::snprintf(path, sizeof path, "e:\\OutTemp\\Rotation_H_%02d_%dcolor.bmp", c.d.srcwidth,
                  plan.channel);
    WriteDebugBitmap(path, plan.area, kDumpWidth, static_cast<int>(rows), 2, 1);
}

}  // namespace

int RotateHeads(const HeadRotateParam& desc) {
    Call call{desc};
    if (!MakeCall(desc, &call)) return 0;
    Plan plans[kMaxChannels];
    SharedGroupCounter shared;
    for (int j = 0; j < call.channels; ++j)
        if (!PlanChannel(call, j, &shared, &plans[j])) return 0;
    for (int j = 0; j < call.channels; ++j) {
        RunChannel(call, plans[j]);
        const Member m = plans[j].member;
        if (!plans[j].skip && (m == Member::PlaneSplitLow || m == Member::LineCopy))
            DumpChannel(call, plans[j]);
    }
    return 1;
}

}  // namespace quorvel
