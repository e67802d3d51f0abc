#include "headdata/head_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <span>
#include <vector>

#include "diag/debug_bitmap.h"
#include "headdata/bit_transpose.h"
#include "headdata/line_geometry.h"
#include "headdata/pair_runs.h"

namespace quorvel {
namespace {

constexpr int kMaxPlanes = 32;
// The bit interleave always merges 32 planes into 16.
constexpr int kMergedPlanes = kMaxPlanes / 2;
constexpr int32_t kHead1000 = 0x1000;
constexpr int32_t kHead3000 = 0x3000;
constexpr int32_t kHead4000 = 0x4000;
constexpr int64_t kBlockLineBytes = 48;    // line of the 0x1000/0x3000 line blocks
constexpr int64_t kBlockStride = 192;      // four such lines per block
constexpr int64_t kBlockBytes = 180;       // bytes of a plane taken per block
constexpr int64_t kInterleavedBytes = 23;  // bytes of a line that are bit-interleaved
constexpr int64_t kMergedColumns = 45;     // stream columns of a merged line
// A merged line: the 46 interleaved bytes of two planes' 23, then zeros. The
// stream reads no further into a line, so lines of planes longer than 24
// bytes are merged into lines of this size too, and the working area stays
// the 768 bytes a line of 16 merged planes whatever the planes' size.
constexpr int64_t kMergedLineBytes = 48;
constexpr int64_t kChunk512 = 512;
constexpr int64_t kBlock4096 = 4096;

enum class Member {
    ColumnPairs1000,
    ColumnPairs3000,
    BitPairs4000,
    ColumnGroups,
    LineBlock1000,
    LineBlock3000,
    BitBlocks4000,
    Blocks512,
};

Member PickMember(const HeadCopyParam& d) {
    const bool lines = d.linemode == 1;
    switch (d.headkind) {
    case kHead1000: return lines ? Member::LineBlock1000 : Member::ColumnPairs1000;
    case kHead3000: return lines ? Member::LineBlock3000 : Member::ColumnPairs3000;
    case kHead4000: return lines ? Member::BitBlocks4000 : Member::BitPairs4000;
    default: return lines ? Member::Blocks512 : Member::ColumnGroups;
    }
}

// ---- channel order -------------------------------------------------------

struct OrderInputs {
    int64_t n;
    int64_t active;        // A = headfactor x groupfactor x chanfactor
    int64_t activeNoHead;  // A' = groupfactor x chanfactor
    uint32_t keeporder;
    uint32_t feedcheck;
    uint16_t groupfactor;
    uint16_t pairstart;
};

enum class Op : uint8_t { Swap, Rotate };
// How far a swap runs: k below a fixed count, below A, below A', or from
// `pairstart` to A - 1 (with partner 16 + k - `pairstart`).
enum class Span : uint8_t { Fixed, Active, ActiveNoHead, FromPairStart };

struct Permutation {
    uint8_t arrangement;  // 0: any arrangement
    Op op;
    int distance;  // swap: k <-> k + distance; rotate: new[x] = old[(x + distance) mod count]
    Span span;
    int count;
};

struct OrderRule {
    Member member;
    bool (*applies)(const OrderInputs&);
    std::span<const Permutation> permutations;
};

// Arrangements 3 to 9 in groups of six channels.
constexpr Permutation kBySix[] = {
    {3, Op::Rotate, 18, Span::Fixed, 24}, {5, Op::Swap, 12, Span::Fixed, 12}, {7, Op::Swap, 6, Span::Fixed, 6},
    {8, Op::Swap, 12, Span::Fixed, 6},    {9, Op::Swap, 18, Span::Fixed, 6},
};
constexpr Permutation kByEight24[] = {
    {3, Op::Rotate, 16, Span::Fixed, 24},
    {7, Op::Swap, 8, Span::Fixed, 8},
    {8, Op::Swap, 16, Span::Fixed, 8},
};
constexpr Permutation kByEight32[] = {
    {3, Op::Rotate, 24, Span::Fixed, 32}, {5, Op::Swap, 16, Span::Fixed, 16}, {7, Op::Swap, 8, Span::Fixed, 8},
    {8, Op::Swap, 16, Span::Fixed, 8},    {9, Op::Swap, 24, Span::Fixed, 8},
};
constexpr Permutation kSwapActive8[] = {{1, Op::Swap, 8, Span::Active, 0}};
constexpr Permutation kSwapFixed6[] = {{1, Op::Swap, 6, Span::Fixed, 6}};
constexpr Permutation kSwapActive16[] = {{1, Op::Swap, 16, Span::Active, 0}};
constexpr Permutation kSwapNoHead6[] = {{1, Op::Swap, 6, Span::ActiveNoHead, 0}};
constexpr Permutation kSwapPairStart[] = {{0, Op::Swap, 16, Span::FromPairStart, 0}};

bool KeepUnlessGrouped(const OrderInputs& in) { return in.keeporder == 0 || in.groupfactor > 1; }

constexpr OrderRule kOrderRules[] = {
    {Member::ColumnPairs1000, [](const OrderInputs& in) { return in.n == 16 && in.active < 16; }, kSwapActive8},
    {Member::ColumnPairs1000,
     [](const OrderInputs& in) { return in.n > 23 && KeepUnlessGrouped(in) && in.feedcheck != 6; }, kBySix},
    {Member::ColumnPairs3000, [](const OrderInputs& in) { return in.n == 16; }, kSwapFixed6},
    {Member::ColumnPairs3000, [](const OrderInputs& in) { return in.n > 23 && in.keeporder == 0 && in.feedcheck != 6; },
     kBySix},
    {Member::BitPairs4000, [](const OrderInputs& in) { return in.groupfactor == 1 && in.active < in.n; },
     kSwapActive16},
    {Member::LineBlock1000,
     [](const OrderInputs& in) {
         return in.n == 16 && in.activeNoHead < 16 && in.groupfactor < 2 && in.keeporder == 0;
     },
     kSwapNoHead6},
    {Member::LineBlock1000, [](const OrderInputs& in) { return in.n == 24 && KeepUnlessGrouped(in); }, kByEight24},
    {Member::LineBlock1000, [](const OrderInputs& in) { return in.n == 32 && KeepUnlessGrouped(in); }, kByEight32},
    {Member::LineBlock3000,
     [](const OrderInputs& in) {
         return in.n == 16 && !(in.keeporder != 0 && in.groupfactor < 2) && in.activeNoHead <= 15 &&
                in.groupfactor <= 1;
     },
     kSwapNoHead6},
    {Member::LineBlock3000, [](const OrderInputs& in) { return (in.n == 24 || in.n == 32) && in.keeporder == 0; },
     kBySix},
    {Member::BitBlocks4000, [](const OrderInputs& in) { return in.groupfactor == 1 && in.active < in.n; },
     kSwapActive16},
    {Member::BitBlocks4000, [](const OrderInputs& in) { return in.groupfactor == 2; }, kSwapPairStart},
};

bool ApplyPermutation(const Permutation& p, const OrderInputs& in, int order[kMaxPlanes]) {
    if (p.op == Op::Rotate) {
        int old[kMaxPlanes];
        std::copy(order, order + kMaxPlanes, old);
        for (int x = 0; x < p.count; ++x) order[x] = old[(x + p.distance) % p.count];
        return true;
    }
    int64_t from = 0, to = p.count, distance = p.distance;
    if (p.span == Span::Active) to = in.active;
    if (p.span == Span::ActiveNoHead) to = in.activeNoHead;
    if (p.span == Span::FromPairStart) {
        from = in.pairstart;
        to = in.active;
        distance = p.distance - in.pairstart;
    }
    for (int64_t k = from; k < to; ++k) {
        const int64_t other = k + distance;
        if (k < 0 || k >= kMaxPlanes || other < 0 || other >= kMaxPlanes) return false;
        std::swap(order[k], order[other]);
    }
    return true;
}

bool BitInterleaves(Member m) { return m == Member::BitPairs4000 || m == Member::BitBlocks4000; }

// The member's channel order: order[k] is the plane output at position k.
// False when the order would take a plane beyond the n the source holds into
// the stream. The bit interleave takes all 32 positions, and positions that
// name a plane beyond n are blank there.
bool ChannelOrder(Member member, const HeadCopyParam& d, int order[kMaxPlanes]) {
    std::iota(order, order + kMaxPlanes, 0);
    const OrderInputs in{d.channels,
                         int64_t{d.headfactor} * d.groupfactor * d.chanfactor,
                         int64_t{d.groupfactor} * d.chanfactor,
                         d.keeporder,
                         d.feedcheck,
                         d.groupfactor,
                         d.pairstart};
    for (const OrderRule& rule : kOrderRules) {
        if (rule.member != member || !rule.applies(in)) continue;
        for (const Permutation& p : rule.permutations)
            if (p.arrangement == 0 || p.arrangement == d.arrangement) {
                if (!ApplyPermutation(p, in, order)) return false;
                break;
            }
        break;
    }
    const int checked = BitInterleaves(member) ? 0 : d.channels;
    for (int k = 0; k < checked; ++k)
        if (order[k] >= d.channels) return false;
    return true;
}

// ---- buffers -------------------------------------------------------------

// The source as the descriptor describes it: n planes of `planelines` lines
// of L bytes, plane k's first line being `firstline`. Every size is checked:
// the host's fields may be as large as their types allow.
struct Planes {
    const uint8_t* source;
    int64_t lineBytes;  // L
    int64_t extent;     // bytes the source holds
    int64_t firstline;
    int64_t planelines;

    // Offset of plane k's first line; -1 when it is beyond any buffer.
    int64_t Offset(int k) const {
        return CheckedProduct(CheckedSum(firstline, CheckedProduct(planelines, k)), lineBytes);
    }
    // Only the planes that Holds vouched for are read; the pointer of any
    // other plane stays at the source's start.
    const uint8_t* Plane(int k) const {
        const int64_t at = Offset(k);
        return at >= 0 && at <= extent ? source + at : source;
    }
    // True when lines [0, lines) of every plane below n lie in the source.
    bool Holds(int n, int64_t lines) const {
        if (n == 0 || lines <= 0) return true;
        const int64_t bytes = CheckedProduct(lines, lineBytes);
        for (int k = 0; k < n; ++k) {
            const int64_t end = CheckedSum(Offset(k), bytes);
            if (end < 0 || end > extent) return false;
        }
        return true;
    }
};

// Bytes the bitmap writer reads for a picture.
int64_t PictureBytes(int64_t width, int64_t rows, int bits) {
    const int64_t row = PackedLineBytes(width, bits == 2 ? 2 : 1);
    return row * rows;
}

struct Dump {
    const char* format;
    int64_t width;
    int64_t rows;
    int bits;
    int packing;
};

// Writes `count` planes as bitmaps named by (pass, plane), each plane that the
// writer would read beyond `extent` being left out.
void DumpPlanes(const Dump& dump, uint32_t pass, int count, const uint8_t* base, const int64_t* offsets,
                int64_t extent) {
    if (dump.width <= 0 || dump.rows <= 0 || dump.width > INT32_MAX || dump.rows > INT32_MAX) return;
    const int64_t bytes = PictureBytes(dump.width, dump.rows, dump.bits);
    for (int k = 0; k < count; ++k) {
        if (offsets[k] < 0 || offsets[k] + bytes > extent) continue;
        char path[96];
        std::snprintf(path, sizeof path, dump.format, static_cast<int>(pass), k);
        WriteDebugBitmap(path, base + offsets[k], static_cast<int>(dump.width), static_cast<int>(dump.rows), dump.bits,
                         dump.packing);
    }
}

void DumpSourcePlanes(const Dump& dump, const HeadCopyParam& d, const Planes& planes, const int* order) {
    int64_t offsets[kMaxPlanes];
    for (int k = 0; k < d.channels; ++k) offsets[k] = planes.Offset(order ? order[k] : k);
    DumpPlanes(dump, d.passnumber, d.channels, planes.source, offsets, planes.extent);
}

// ---- column pairs --------------------------------------------------------

enum class PairOrder {
    Single,       // every plane in turn, two bytes each
    Pairs,        // plane k's two bytes, then plane k + n/2's
    Interleaved,  // A[j], B[j], A[j + 1], B[j + 1]
};

// A stream of byte pairs taken column-wise from a set of planes: line i
// starts at column i mod 2, columns advance by 2; the second byte of the last
// column is byte 0 of the next line while the plane has one.
struct PairStream {
    const uint8_t* planes[kMaxPlanes];
    int count;
    int64_t lineBytes;
    int64_t columns;
    int64_t lines;
    int64_t planeLines;  // the next-line rule looks at this count
    bool alwaysTwo;      // past the plane's lines, the last column still gives 2 bytes
    PairOrder order;
    platform::SimdLevel level;  // of the pair kernels
};

// The second byte of column j on line i, or nullptr when there is none.
inline const uint8_t* SecondByte(const PairStream& s, const uint8_t* plane, int64_t i, int64_t j) {
    if (j + 1 < s.columns) return plane + i * s.lineBytes + j + 1;
    if (i + 1 < s.planeLines) return plane + (i + 1) * s.lineBytes;
    return s.alwaysTwo ? plane + i * s.lineBytes + j + 1 : nullptr;
}

int SlotCount(const PairStream& s) { return s.order == PairOrder::Single ? s.count : s.count / 2 * 2; }

// Lines of [from, to) whose number has the parity of `parity`.
int64_t LinesOfParity(int64_t from, int64_t to, int64_t parity) {
    const auto below = [parity](int64_t n) { return (n + 1 - parity) / 2; };
    return to > from ? below(to) - below(from) : 0;
}

// Stream bytes and the last line read (relative to each plane's start),
// counted per start column since lines of one parity give the same pairs;
// false when the stream would be larger than any buffer.
bool MeasurePairs(const PairStream& s, int64_t* bytes, int64_t* lastLine) {
    *bytes = 0;
    *lastLine = s.lines - 1;
    for (int64_t start = 0; start < 2 && start < s.columns; ++start) {
        *bytes = CheckedSum(
            *bytes, CheckedProduct((s.columns - start + 1) / 2 * 2, LinesOfParity(0, s.lines, start), SlotCount(s)));
        if (*bytes < 0) return false;
        if ((s.columns - 1 - start) % 2 != 0) continue;  // the last column is not a pair's first
        // Lines before the plane's last take that column's second byte from
        // the next line; the later ones give one byte less unless alwaysTwo.
        const int64_t joined = std::max<int64_t>(0, std::min(s.lines, s.planeLines - 1));
        const int64_t lastJoined = joined - 1 - ((joined - 1 - start) & 1);
        if (lastJoined >= 0) *lastLine = std::max(*lastLine, lastJoined + 1);
        if (!s.alwaysTwo) *bytes -= LinesOfParity(joined, s.lines, start) * SlotCount(s);
    }
    return true;
}

// Plane pointers in stream order: plane k + n/2 follows plane k in the paired
// orders. Returns the number of slots.
int StreamSlots(const PairStream& s, const uint8_t* slots[kMaxPlanes]) {
    if (s.order == PairOrder::Single) {
        std::copy(s.planes, s.planes + s.count, slots);
        return s.count;
    }
    const int half = s.count / 2;
    for (int k = 0; k < half; ++k) {
        slots[2 * k] = s.planes[k];
        slots[2 * k + 1] = s.planes[k + half];
    }
    return 2 * half;
}

// Column j of line i for every slot; returns the stream position after it.
uint8_t* WriteColumn(const PairStream& s, const uint8_t* const* slots, int count, int64_t i, int64_t j, uint8_t* out) {
    const int64_t at = i * s.lineBytes + j;
    if (j + 1 < s.columns) {  // both bytes on line i: whole pairs
        if (s.order != PairOrder::Interleaved) {
            for (int k = 0; k < count; ++k, out += 2) std::memcpy(out, slots[k] + at, 2);
            return out;
        }
        for (int k = 0; k + 1 < count; k += 2, out += 4) {
            out[0] = slots[k][at];
            out[1] = slots[k + 1][at];
            out[2] = slots[k][at + 1];
            out[3] = slots[k + 1][at + 1];
        }
        return out;
    }
    const int step = s.order == PairOrder::Interleaved ? 2 : 1;
    for (int k = 0; k < count; k += step) {
        const int partners = std::min(step, count - k);
        for (int p = 0; p < partners; ++p) *out++ = slots[k + p][at];
        for (int p = 0; p < partners; ++p)
            if (const uint8_t* second = SecondByte(s, slots[k + p], i, j)) *out++ = *second;
    }
    return out;
}

// Whether the second byte of line i's last column follows its first in the
// plane (a line as long as its columns, or no next line to take it from).
bool LastPairJoined(const PairStream& s, int64_t i) {
    return i + 1 < s.planeLines ? s.lineBytes == s.columns : s.alwaysTwo;
}

// Pair runs handed to the transpose a batch at a time. `interleaved`: the
// planes go in twos whose pairs are then interleaved byte by byte (while the
// batch's output is still in cache).
class RunBatch {
public:
    RunBatch(platform::SimdLevel level, const uint8_t* const* planes, int count, bool interleaved = false)
        : m_level(level), m_planes(planes), m_count(count), m_interleaved(interleaved) {}
    ~RunBatch() { Flush(); }
    void Add(const PairRun& run) {
        m_runs[m_held++] = run;
        if (m_held == kBatch) Flush();
    }

private:
    static constexpr int kBatch = 32;
    void Flush() {
        TransposePairRunsAt(m_level, m_planes, m_count, m_runs, m_held);
        for (int r = 0; m_interleaved && r < m_held; ++r)
            InterleavePairBytesAt(m_level, m_runs[r].out, m_runs[r].pairs * m_count / 2);
        m_held = 0;
    }
    platform::SimdLevel m_level;
    const uint8_t* const* m_planes;
    int m_count;
    bool m_interleaved;
    PairRun m_runs[kBatch];
    int m_held = 0;
};

// Lines are handed to the pair transpose in batches, so the short end of one
// line's pairs shares a vector block with the start of the next.
void WritePairs(const PairStream& s, uint8_t* out) {
    const uint8_t* slots[kMaxPlanes];
    const int count = StreamSlots(s, slots);
    RunBatch batch(s.level, slots, count, s.order == PairOrder::Interleaved);
    for (int64_t i = 0; i < s.lines; ++i) {
        int64_t j = i & 1;
        if (j < s.columns) {
            // The pairs whose bytes lie side by side, every slot at once.
            int64_t pairs = (s.columns - j) / 2;
            if ((s.columns - j) % 2 == 1 && LastPairJoined(s, i)) ++pairs;
            batch.Add(PairRun{i * s.lineBytes + j, pairs, out});
            out += 2 * count * pairs;
            j += 2 * pairs;
        }
        for (; j < s.columns; j += 2) out = WriteColumn(s, slots, count, i, j, out);
    }
}

// ---- the call --------------------------------------------------------------

struct Copy {
    const HeadCopyParam& d;
    Member member;
    int n;
    Planes planes;
    int order[kMaxPlanes];
    HeadScratch& scratch;
    platform::SimdLevel level;  // of the pair and interleave kernels
};

int64_t RoundUp4(int64_t v) { return (v + 3) & ~int64_t{3}; }

int64_t LineBytesOf(Member m, const HeadCopyParam& d) {
    switch (m) {
    case Member::LineBlock1000:
    case Member::LineBlock3000: return kBlockLineBytes;
    case Member::ColumnGroups:
    case Member::Blocks512: return d.planebytes;
    default: return RoundUp4(d.planebytes);
    }
}

bool OutputHolds(const HeadCopyParam& d, int64_t bytes) { return bytes >= 0 && bytes <= int64_t{d.outputbytes}; }

void ClearOutput(const HeadCopyParam& d) {
    if (d.outputbytes) std::memset(d.output, 0, d.outputbytes);
}

// A column-pair stream writes every byte of [0, streamBytes): only the rest
// of the output needs clearing.
void ClearAfter(const HeadCopyParam& d, int64_t streamBytes) {
    if (d.outputbytes > streamBytes)
        std::memset(d.output + streamBytes, 0, static_cast<size_t>(d.outputbytes - streamBytes));
}

// The stream's shape; its planes are set once the source is known to hold them.
PairStream SourcePairs(const Copy& c, int64_t lines, PairOrder po) {
    PairStream s{};
    s.level = c.level;
    s.count = c.n;
    s.lineBytes = c.planes.lineBytes;
    s.columns = c.d.planebytes;
    s.lines = lines;
    s.planeLines = c.d.planelines;
    s.order = po;
    return s;
}

int RunColumnPairs(Copy& c) {
    const HeadCopyParam& d = c.d;
    const bool is3000 = c.member == Member::ColumnPairs3000;
    const int64_t lines = int64_t{d.endline} - d.firstline;
    if (lines < 0) return 0;
    const PairOrder po = d.paired != 1 ? PairOrder::Single : is3000 ? PairOrder::Interleaved : PairOrder::Pairs;
    PairStream s = SourcePairs(c, lines, po);
    int64_t bytes, lastLine;
    if (!MeasurePairs(s, &bytes, &lastLine) || !OutputHolds(d, bytes) || !c.planes.Holds(c.n, lastLine + 1)) return 0;
    for (int k = 0; k < c.n; ++k) s.planes[k] = c.planes.Plane(c.order[k]);
    ClearAfter(d, bytes);
    const Dump dump{
        is3000 ? "e:\\OutTemp\\CopyData_Finale_H_%02d_%dcolor.bmp" : "e:\\OutTemp\\CopyData_H_%02d_%dcolor.bmp",
        4 * int64_t{d.planebytes}, d.endline, d.dumpbits, 1};
    DumpSourcePlanes(dump, d, c.planes, is3000 ? c.order : nullptr);
    if (bytes > 0) WritePairs(s, d.output);  // no walk over lines that give no bytes
    return 1;
}

// Column groups with every channel active: group l of plane k is a plane of
// its own (k x groupcount + l), and a line is one run of pairs over them.
void WriteGroupRuns(const Copy& c, int64_t lines, int64_t pairs, int64_t per) {
    const HeadCopyParam& d = c.d;
    const uint8_t* planes[kMaxPlanes];
    int count = 0;
    for (int k = 0; k < c.n; ++k)
        for (int64_t l = 0; l < d.groupcount; ++l) planes[count++] = c.planes.Plane(k) + l * per;
    RunBatch batch(c.level, planes, count);
    for (int64_t line = 0; line < lines; ++line)
        batch.Add({line * d.planebytes, pairs, d.output + line * pairs * count * 2});
}

int RunColumnGroups(Copy& c) {
    const HeadCopyParam& d = c.d;
    if (d.groupcount <= 0) return 0;
    const int64_t per = d.planebytes / d.groupcount;
    const int64_t pairs = per / 2;
    const int64_t lines = d.endline;
    const int64_t active = std::min<int64_t>(int64_t{d.groupfactor} * d.chanfactor, c.n);
    const int64_t bytes = CheckedProduct(CheckedProduct(lines, pairs, c.n), d.groupcount, 2);
    if (!OutputHolds(d, bytes) || !c.planes.Holds(static_cast<int>(active), lines)) return 0;
    ClearOutput(d);
    DumpSourcePlanes({"e:\\OutTemp\\CopyData_H_%02d_%dcolor.bmp", 8 * int64_t{d.planebytes}, d.endline, d.dumpbits, 0},
                     d, c.planes, nullptr);
    if (bytes == 0) return 1;
    if (active == c.n && int64_t{c.n} * d.groupcount <= kMaxPlanes) {
        WriteGroupRuns(c, lines, pairs, per);
        return 1;
    }
    uint8_t* out = d.output;
    for (int64_t line = 0; line < lines; ++line)
        for (int64_t j = 0; j < pairs; ++j)
            for (int k = 0; k < c.n; ++k)
                for (int64_t l = 0; l < d.groupcount; ++l, out += 2) {
                    if (k >= active) continue;  // inactive channels stay zero
                    const uint8_t* at = c.planes.Plane(k) + line * d.planebytes + j * 2 + l * per;
                    out[0] = at[0];
                    out[1] = at[1];
                }
    return 1;
}

int RunLineBlocks(Copy& c) {
    const HeadCopyParam& d = c.d;
    const int64_t lines = int64_t{d.endline} - d.firstline;
    if (lines < 0) return 0;
    const int64_t blocks = lines / 4;
    const bool paired = d.paired == 1;
    const int64_t blockBytes = c.n * kBlockBytes * (paired ? 2 : 1);
    const int64_t readLines =
        blocks == 0 ? 0 : ((blocks - 1) * kBlockStride + kBlockBytes + kBlockLineBytes - 1) / kBlockLineBytes;
    if (!OutputHolds(d, blocks * blockBytes) || !c.planes.Holds(c.n, readLines)) return 0;
    ClearOutput(d);
    DumpSourcePlanes({"e:\\OutTemp\\bbb%02d_%dcolor.bmp", 192, d.endline, d.dumpbits, 0}, d, c.planes, nullptr);
    if (blocks * blockBytes == 0) return 1;
    const int half = c.n / 2;
    for (int64_t b = 0; !paired && b < blocks; ++b)
        for (int k = 0; k < c.n; ++k)
            std::memcpy(d.output + b * blockBytes + k * kBlockBytes, c.planes.Plane(c.order[k]) + b * kBlockStride,
                        kBlockBytes);
    // Paired: planes k and k + n/2 side by side, pair by pair, in every block.
    for (int k = 0; paired && k < half; ++k) {
        const uint8_t* both[2] = {c.planes.Plane(c.order[k]), c.planes.Plane(c.order[k + half])};
        RunBatch batch(c.level, both, 2);
        for (int64_t b = 0; b < blocks; ++b)
            batch.Add({b * kBlockStride, kBlockBytes / 2, d.output + b * blockBytes + k * 2 * kBlockBytes});
    }
    return 1;
}

// The working area: 16 merged planes of `lines` merged lines of
// `mergedLine` bytes, one after the other, and one zero line after the last
// plane, which is all that the stream reads beyond the planes (a working
// area of 768 bytes a line, as long as 16 merged planes of 48 bytes, holds
// zeros there too). It is not cleared as a whole: every merged line is
// written in full.
class WorkingArea {
public:
    WorkingArea(int64_t bytes, int64_t mergedLine, HeadScratch& scratch)
        : m_bytes(bytes), m_data(scratch.Take<uint8_t>(HeadScratch::kWorkingArea, static_cast<size_t>(m_bytes))) {
        std::memset(m_data + m_bytes - mergedLine, 0, static_cast<size_t>(mergedLine));
    }
    uint8_t* Data() const { return m_data; }
    int64_t Bytes() const { return m_bytes; }

private:
    int64_t m_bytes;
    uint8_t* m_data;
};

// Bytes of the working area, or -1 when no buffer could be that large.
int64_t WorkingAreaBytes(int64_t lines, int64_t mergedLine) {
    return CheckedProduct(CheckedSum(CheckedProduct(kMergedPlanes, lines), 1), mergedLine);
}

// Merged plane m from source positions 2m and 2m + 1. The head takes 32
// planes: a position whose plane the descriptor does not have (n below 32,
// or a reorder that moved a plane past n) is blank, so the merged plane
// holds only the other plane's bits, or zeros.
void MergePlanes(const Copy& c, int m, int64_t lines, uint8_t* out, int64_t mergedLine) {
    const int pa = c.order[2 * m], pb = c.order[2 * m + 1];
    if (pa >= c.n && pb >= c.n) {
        std::memset(out, 0, static_cast<size_t>(lines * mergedLine));
        return;
    }
    const int64_t lb = c.planes.lineBytes;
    const uint8_t* blank = nullptr;
    if (pa >= c.n || pb >= c.n) {
        uint8_t* zeros = c.scratch.Take<uint8_t>(HeadScratch::kBlankPlane, static_cast<size_t>(lines * lb));
        std::memset(zeros, 0, static_cast<size_t>(lines * lb));
        blank = zeros;
    }
    const uint8_t* a = pa < c.n ? c.planes.Plane(pa) : blank;
    const uint8_t* b = pb < c.n ? c.planes.Plane(pb) : blank;
    InterleaveLinesAt(c.level, {a, b, lb, out, mergedLine, lines, kInterleavedBytes});
}

// Pairs of planes merged bit by bit into a working area, then streamed as
// column pairs. The merged planes follow one another without a gap, so the
// next-line byte of a plane's last line is byte 0 of the next plane's first
// line; after the last plane it is a zero of the working area.
int RunBitInterleave(Copy& c) {
    const HeadCopyParam& d = c.d;
    const bool blocks = c.member == Member::BitBlocks4000;
    const int64_t lines = blocks ? int64_t{d.endline} : int64_t{d.endline} - d.firstline;
    const int64_t lb = c.planes.lineBytes;
    if (lines < 0 || 2 * lb < 2 * kInterleavedBytes) return 0;
    const int64_t mergedLine = kMergedLineBytes;
    const int64_t areaBytes = WorkingAreaBytes(lines, mergedLine);
    if (areaBytes < 0) return 0;
    const int64_t mergedPlane = lines * mergedLine;

    PairStream s{};
    s.level = c.level;
    s.count = kMergedPlanes;
    s.lineBytes = mergedLine;
    s.columns = kMergedColumns;
    s.lines = lines;
    s.planeLines = d.planelines;
    s.alwaysTwo = true;
    s.order = PairOrder::Single;
    int64_t bytes, lastLine;
    if (!MeasurePairs(s, &bytes, &lastLine) || !OutputHolds(d, bytes) || !c.planes.Holds(c.n, lines)) return 0;
    ClearAfter(d, bytes);
    DumpSourcePlanes({blocks ? "e:\\OutTemp\\bbb%02d_%dcolor.bmp" : "e:\\OutTemp\\CopyData_H_%02d_%dcolor.bmp", 180,
                      d.endline, 1, 0},
                     d, c.planes, nullptr);

    const WorkingArea work(areaBytes, mergedLine, c.scratch);
    int64_t offsets[kMergedPlanes];
    for (int m = 0; m < kMergedPlanes; ++m) {
        uint8_t* plane = work.Data() + m * mergedPlane;
        MergePlanes(c, m, lines, plane, mergedLine);
        offsets[m] = m * mergedPlane;
        s.planes[m] = plane;
    }
    DumpPlanes({blocks ? "e:\\OutTemp\\aaa%02d_%dcolor.bmp" : "e:\\OutTemp\\CopyData_H_280_%02d_%dcolor.bmp", 360,
                lines, 1, 0},
               d.passnumber, kMergedPlanes, work.Data(), offsets, work.Bytes());
    WritePairs(s, d.output);
    return 1;
}

int RunBlocks512(Copy& c) {
    const HeadCopyParam& d = c.d;
    const int64_t active = int64_t{d.groupfactor} * d.chanfactor;
    if (active > c.n) return 0;
    const int64_t blocks = d.endline / 8;
    const int64_t bytes = blocks == 0 || active == 0 ? 0 : (blocks - 1) * kBlock4096 + active * kChunk512;
    const int64_t readLines = d.planebytes == 0 ? 0 : (blocks * kChunk512 + d.planebytes - 1) / d.planebytes;
    if (d.planebytes == 0 && blocks > 0 && active > 0) return 0;
    if (!OutputHolds(d, bytes) || !c.planes.Holds(static_cast<int>(active), readLines)) return 0;
    ClearOutput(d);
    DumpSourcePlanes({"e:\\OutTemp\\bbb%02d_%dcolor.bmp", 8 * int64_t{d.planebytes}, d.endline, d.dumpbits, 0}, d,
                     c.planes, nullptr);
    if (bytes == 0) return 1;
    for (int64_t b = 0; b < blocks; ++b)
        for (int k = 0; k < active; ++k)
            std::memcpy(d.output + b * kBlock4096 + k * kChunk512, c.planes.Plane(k) + b * kChunk512, kChunk512);
    return 1;
}

bool CheckCommon(const HeadCopyParam& d) {
    if (d.channels < 0 || d.channels > kMaxPlanes) return false;
    if (d.planebytes < 0 || d.firstline < 0 || d.endline < 0 || d.planelines < 0) return false;
    if (d.outputbytes != 0 && d.output == nullptr) return false;
    return d.channels == 0 || d.source != nullptr;
}

}  // namespace

int CopyHeads(const HeadCopyParam& desc) {
    HeadScratch scratch;
    return CopyHeads(desc, platform::ActiveLevel(), scratch);
}

int CopyHeads(const HeadCopyParam& desc, platform::SimdLevel level) {
    HeadScratch scratch;
    return CopyHeads(desc, level, scratch);
}

int CopyHeads(const HeadCopyParam& desc, platform::SimdLevel level, HeadScratch& scratch) {
    if (!CheckCommon(desc)) return 0;
    Copy c{desc, PickMember(desc), desc.channels, {}, {}, scratch, level};
    const int64_t lb = LineBytesOf(c.member, desc);
    c.planes =
        Planes{desc.source, lb, CheckedProduct(desc.channels, desc.planelines, lb), desc.firstline, desc.planelines};
    if (c.planes.extent < 0) return 0;
    if (!ChannelOrder(c.member, desc, c.order)) return 0;
    switch (c.member) {
    case Member::ColumnPairs1000:
    case Member::ColumnPairs3000: return RunColumnPairs(c);
    case Member::ColumnGroups: return RunColumnGroups(c);
    case Member::LineBlock1000:
    case Member::LineBlock3000: return RunLineBlocks(c);
    case Member::BitPairs4000:
    case Member::BitBlocks4000: return RunBitInterleave(c);
    case Member::Blocks512: return RunBlocks512(c);
    }
    return 0;
}

}  // namespace quorvel
