#include "headdata/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diag/debug_bitmap.h"
#include "headdata/byte_transpose.h"
#include "headdata/rotation_bits.h"
#include "quorvel/head_geometry.h"

namespace quorvel {
namespace {

constexpr int kMaxChannels = 32;
constexpr int32_t kHead1000 = 0x1000;
constexpr int32_t kHead3000 = 0x3000;
constexpr int32_t kHead4000 = 0x4000;
constexpr int64_t kUnit144 = 144;
constexpr int64_t kUnit288 = 288;
// No host buffer comes near these. With lines of at most 16 MiB, every line
// index the 32-bit fields make (below 2^34) times the line size stays far
// inside 64 bits, so the offsets below need no further checks.
constexpr int64_t kMaxAreaBytes = int64_t{1} << 40;
constexpr int64_t kMaxLineBytes = int64_t{1} << 24;
// Each source row is one bit (or byte) of a line: more rows than the longest
// line has bits never fit, and the kernels' working storage grows with them.
constexpr int64_t kMaxRows = 8 * kMaxLineBytes;
constexpr int kDumpWidth = 180;  // debug bitmap of a rotated 0x1000/0x3000 channel
constexpr int kSkipGroup = 9;
constexpr int kSharedGroup = 8;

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

// Values of the whole call, derived once from the descriptor.
struct Call {
    const HeadRotateParam& d;
    platform::SimdLevel level;
    HeadScratch& scratch;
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

// One channel's work, fully checked before anything is written.
struct Plan {
    Member member = Member::PlaneSplitLow;
    int channel = 0;
    bool skip = false;
    uint8_t* source = nullptr;  // thinned byte columns write their rows back
    uint8_t* area = nullptr;    // the channel's output area
    int64_t startBytes = 0;     // offset of output line 0 in the area
    ColumnMap map;              // bit members, thinned byte columns
    // Byte columns.
    int64_t firstLine = 0;  // line of packed byte 0
    int64_t lineStep = 0;   // lines between packed bytes (+-Q)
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
    return m == Member::PlaneSplitLow || m == Member::PlaneSplitHigh || m == Member::PlaneSplitHigh288 ||
           m == Member::Mirrored;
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
    const bool stopAt12 = d.headkind == kHead3000 && (((d.feedmode == 5 || d.feedmode == 6) && d.groupflag != 0) ||
                                                      (d.halfmode != 0 && d.feedmode == 0));
    const int64_t stop = stopAt12 ? 12 : ChannelLimit(d);
    return static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(d.channelcount, stop), 0, kMaxChannels));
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
    if (d.srcwidth < 0 || d.srcrows < 0 || d.imagelines < 0 || d.outlinebytes < 0 || d.outlinebytes > kMaxLineBytes ||
        d.srcrows > kMaxRows || d.bitoffset < 0)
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
    const int64_t start =
        c.forward ? o + (d.reverse ? 0 : c.pad) : int64_t{d.imagelines} - d.srcwidth - o + (d.reverse ? c.pad : 0);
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

// Output line 0 of a 288-line member taking every column, E being the image
// lines rounded up to whole bytes of pixels: where the padding comes first,
// the image ends E lines before the last unit's end.
int64_t Start288Lines(const Call& c, int64_t e) {
    const HeadRotateParam& d = c.d;
    return PadAtStart(c) ? RoundUp(d.imagelines, kUnit288) + d.lineoffset - e : int64_t{d.lineoffset};
}

// ---- bit members -------------------------------------------------------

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

BitJob MakeBitJob(const Call& c, const Plan& plan) {
    const HeadRotateParam& d = c.d;
    BitJob job{};
    job.plane = plan.source;
    const int64_t bits = plan.member == Member::Mirrored ? 1 : 2;
    job.rowBytes = PackedLineBytes(d.srcwidth, bits);
    job.rows = d.srcrows;
    job.columns = d.srcwidth;
    job.order = plan.member == Member::PlaneSplitLow ? BitOrder::LowFirst
                : plan.member == Member::Mirrored    ? BitOrder::FromEnd
                                                     : BitOrder::HighFirst;
    if (plan.member == Member::Mirrored && d.groupsize > 0)
        job.half = (d.srcrows + int64_t{d.groupsize} - 1) / d.groupsize / 2;
    job.lines = plan.area + plan.startBytes;
    job.output = c.d.destination;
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
    if (d.stepmode == 0 && is288) {
        // The 0x4000 288-line split starts where the 2-bit byte columns do:
        // E is the image rounded up to whole bytes of four pixels, so an
        // image of 10 lines starts 276 lines into its unit, not 278.
        plan->startBytes = Start288Lines(c, RoundUp(d.imagelines, 4)) * d.outlinebytes;
    } else if (d.stepmode == 0) {
        plan->startBytes = (base + (PadAtStart(c) ? c.pad : 0)) * d.outlinebytes;
    } else if (!SteppedStart(c, base, &plan->startBytes)) {
        return false;
    }
    if (!StepColumns(c, o, &plan->map)) return false;
    int64_t first = 0, last = 0;
    if (d.srcrows == 0 || !plan->map.Range(d.srcwidth, &first, &last)) return true;
    const BitJob job = MakeBitJob(c, *plan);
    int64_t lo, hi;
    const int64_t bits = plan->member == Member::Mirrored ? 1 : 2;
    BitBytes(job, d.bitoffset, bits * job.rows, &lo, &hi);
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
        // Only a reverse of exactly 1 counts down from E here; the start and
        // the phase above take any non-zero value.
        const int64_t top = d.reverse == 1 ? e : FloorDiv(d.imagelines, q) * q - (plan->phase > f ? q : 0);
        plan->firstLine = top - idx - q;
        plan->lineStep = -q;
    }
    plan->startBytes = Start288Lines(c, e) * d.outlinebytes;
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
    // Each source row is one byte of an output line. A row past the line's
    // end would land in a later line, where rows of other columns overwrite
    // it (or it overwrites them).
    if (d.srcrows > d.outlinebytes) return false;
    const int64_t q = PixelsPerByte(plan->member);
    const int64_t bits = 8 / q;
    int64_t packedBytes;
    if (d.stepmode == 0) {
        PlaceByteColumns(c, o, q, plan);
        packedBytes = (bits * d.srcwidth + 7) / 8;
    } else {
        if (!SteppedStart(c, d.lineoffset, &plan->startBytes) || !StepColumns(c, o, &plan->map)) return false;
        // Taken columns go to lines t0, t0 + 1, ...; the packed bytes start at
        // the Q-line boundary below t0 and the phase records the rest.
        int64_t first = 0, last = 0, lineFirst = 0;
        if (plan->map.Range(d.srcwidth, &first, &last)) plan->map.Line(plan->map.dir > 0 ? first : last, &lineFirst);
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
uint8_t ThinnedByte(const uint8_t* row, int64_t bits, const ColumnMap& map, int64_t taken, int64_t columns, int64_t l) {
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

// Packs the taken pixels of every source row densely and writes them back
// over the row's first `packedBytes` bytes (the bytes after them stay): a
// host that reads or rotates the source again gets the thinned rows.
void ThinRows(const Call& c, const Plan& plan, int64_t bits, int64_t rowBytes, int64_t taken, int64_t packedBytes) {
    uint8_t* packed = c.scratch.Take<uint8_t>(HeadScratch::kThinnedRow, static_cast<size_t>(packedBytes));
    for (int64_t r = 0; r < c.d.srcrows; ++r) {
        uint8_t* row = plan.source + r * rowBytes;
        for (int64_t l = 0; l < packedBytes; ++l) packed[l] = ThinnedByte(row, bits, plan.map, taken, c.d.srcwidth, l);
        std::memcpy(row, packed, static_cast<size_t>(packedBytes));
    }
}

void RunByteColumns(const Call& c, const Plan& plan) {
    const HeadRotateParam& d = c.d;
    const int64_t q = PixelsPerByte(plan.member);
    const int64_t bits = 8 / q;
    const int64_t rowBytes = PackedLineBytes(d.srcwidth, bits);
    const int64_t lb = d.outlinebytes;
    uint8_t* out = plan.area + plan.startBytes;
    const bool thin = d.stepmode != 0;
    const int64_t taken = thin ? TakenCount(plan, d.srcwidth) : 0;
    const int64_t packedBytes = thin ? (taken + q - 1) / q : (bits * d.srcwidth + 7) / 8;
    // No rows, nothing to thin: the working row would be as long as the
    // (unread) width says.
    if (thin && packedBytes > 0 && d.srcrows > 0) ThinRows(c, plan, bits, rowBytes, taken, packedBytes);
    RunBytes({plan.source, rowBytes, d.srcrows, packedBytes, out + plan.firstLine * lb, plan.lineStep * lb}, c.level);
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
    if (sourceIndex < 0 || sourceIndex >= d.channelcount || d.sources[sourceIndex] == nullptr) return false;
    plan->source = d.sources[sourceIndex];
    plan->copySourceLine = d.grouplines[j];
    int64_t a = int64_t{d.lineoffset} / 2 + d.extraoffset;
    if (PadAtStart(c)) a = (a - ((int64_t{d.imagelines} + 143) % 144) + 143) / 2;
    plan->copyOutLine = a + (c.forward ? o / 2 : (int64_t{d.imagelines} - d.srcwidth - o) / 2);
    const int64_t count = d.srcwidth / 2;
    if (count == 0 || d.outlinebytes == 0) return true;
    const int64_t lb = d.outlinebytes;
    return Inside(c, j, plan->copyOutLine * lb, count * lb);
}

void RunLineCopy(const Call& c, const Plan& plan) {
    const int64_t lb = c.d.outlinebytes;
    if (lb == 0) return;  // lines of no bytes: up to 2^30 empty copies otherwise
    for (int64_t i = 0; i < c.d.srcwidth / 2; ++i)
        std::memcpy(plan.area + (plan.copyOutLine + i) * lb, plan.source + (plan.copySourceLine + 2 * i) * lb,
                    static_cast<size_t>(lb));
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

void RunChannel(Call& c, const Plan& plan) {
    if (plan.skip) return;
    if (plan.member == Member::LineCopy) RunLineCopy(c, plan);
    else if (IsBitMember(plan.member)) RunBits(MakeBitJob(c, plan), c.level, c.scratch);
    else RunByteColumns(c, plan);
}

// The rotated area of a 0x1000/0x3000 channel as a 2-bit picture, 180
// pixels wide, when the writer's rows stay inside the destination.
void DumpChannel(const Call& c, const Plan& plan) {
    const int64_t rows = RoundUp(int64_t{c.d.lineoffset} + c.d.imagelines, kUnit144);
    const int64_t rowBytes = PackedLineBytes(kDumpWidth, 2);
    if (rows <= 0 || rows > INT32_MAX || !Inside(c, plan.channel, 0, rows * rowBytes)) return;
    char path[96];
    std::snprintf(path, sizeof path, "e:\\OutTemp\\Rotation_H_%02d_%dcolor.bmp", c.d.srcwidth, plan.channel);
    WriteDebugBitmap(path, plan.area, kDumpWidth, static_cast<int>(rows), 2, 1);
}

}  // namespace

int RotateHeads(const HeadRotateParam& desc) { return RotateHeads(desc, platform::ActiveLevel()); }

int RotateHeads(const HeadRotateParam& desc, platform::SimdLevel level) {
    HeadScratch scratch;
    return RotateHeads(desc, level, scratch);
}

int RotateHeads(const HeadRotateParam& desc, platform::SimdLevel level, HeadScratch& scratch) {
    Call call{desc, level, scratch};
    if (!MakeCall(desc, &call)) return 0;
    Plan plans[kMaxChannels];
    SharedGroupCounter shared;
    for (int j = 0; j < call.channels; ++j)
        if (!PlanChannel(call, j, &shared, &plans[j])) return 0;
    for (int j = 0; j < call.channels; ++j) {
        RunChannel(call, plans[j]);
        const Member m = plans[j].member;
        if (!plans[j].skip && (m == Member::PlaneSplitLow || m == Member::LineCopy)) DumpChannel(call, plans[j]);
    }
    return 1;
}

}  // namespace quorvel
