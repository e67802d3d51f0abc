#include "host/virtual_printer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <string>

#include "host/cli.h"
#include "host/transpose.h"
#include "platform/simd_level.h"
#include "quorvel/head_geometry.h"

namespace host {
namespace {

// Bounds that keep every size product below 2^63.
constexpr int64_t kMaxSide = int64_t{1} << 24;
constexpr int64_t kMaxLineBytes = int64_t{1} << 16;
constexpr int kMaxChannels = 32;
constexpr int64_t kMaxArea = int64_t{1} << 30;  // bytes of the rotation area or merged planes

// The copy's fixed layouts.
constexpr int64_t kBlockLine = 48;      // line of the line-block members
constexpr int64_t kBlockTaken = 180;    // bytes of a plane per block of four lines
constexpr int64_t kBlockAdvance = 192;  // plane bytes per block of four lines
constexpr int64_t kBlock512 = 512;
constexpr int64_t kBlock512Stream = 4096;
constexpr int kMergedPlanes = 16;
constexpr int kMergedTaken = 23;    // plane bytes merged per line
constexpr int kMergedColumns = 45;  // merged bytes sent per line

[[noreturn]] void Refuse(const std::string& what) {
    throw HostError(kExitFailed, "virtual printer: cannot decode " + what);
}

void Require(bool ok, const std::string& what) {
    if (!ok) Refuse(what);
}

struct Bound {
    int64_t value, low, high;
    const char* field;
};

void RequireRange(const Bound& b) {
    if (b.value < b.low || b.value > b.high)
        Refuse(std::string(b.field) + " = " + std::to_string(b.value) + " (" + std::to_string(b.low) + " to " +
               std::to_string(b.high) + ")");
}

void RequireAll(std::initializer_list<Bound> bounds) {
    for (const Bound& b : bounds) RequireRange(b);
}

int64_t RoundUp(int64_t v, int64_t unit) { return (v + unit - 1) / unit * unit; }

// Transposes an 8 x 8 bit matrix: bit c of byte r becomes bit r of byte c.
[[gnu::always_inline]] inline uint64_t TransposeBits(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Bit b of a byte moved to bit 2b: the high bits of four 2-bit pixels go to
// (Spread << 1), the low bits to Spread.
const std::array<uint16_t, 256> kSpread = [] {
    std::array<uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 8; ++b) t[size_t(v)] = uint16_t(t[size_t(v)] | (((v >> b) & 1) << (2 * b)));
    return t;
}();

// A merged byte holds two planes' bits alternately, plane a's first from
// bit 7 down: a nibble of a from bits 7, 5, 3, 1 and of b from 6, 4, 2, 0
// (bit t of the nibble from bit 7 - 2t, or 6 - 2t).
const std::array<uint8_t, 256> kMergedA = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 4; ++b) t[size_t(v)] = uint8_t(t[size_t(v)] | (((v >> (7 - 2 * b)) & 1) << b));
    return t;
}();
const std::array<uint8_t, 256> kMergedB = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 4; ++b) t[size_t(v)] = uint8_t(t[size_t(v)] | (((v >> (6 - 2 * b)) & 1) << b));
    return t;
}();

// The channel orders of the copy: slot k of the stream carries plane
// order[k]. Swaps exchange planes k and k + d for k < count; rotations move
// blocks of `width` planes one block on: new block g = old block g - 1.
struct Reorder {
    int arrangement;
    int d;       // swap distance; 0 for a rotation
    int count;   // swap count, or the rotation's block width
    int blocks;  // rotation blocks
};

constexpr Reorder kBySix[] = {{3, 0, 6, 4}, {5, 12, 12, 0}, {7, 6, 6, 0}, {8, 12, 6, 0}, {9, 18, 6, 0}};
constexpr Reorder kByEightOf24[] = {{3, 0, 8, 3}, {7, 8, 8, 0}, {8, 16, 8, 0}};
constexpr Reorder kByEightOf32[] = {{3, 0, 8, 4}, {5, 16, 16, 0}, {7, 8, 8, 0}, {8, 16, 8, 0}, {9, 24, 8, 0}};
constexpr Reorder kSixteenOf3000[] = {{1, 6, 6, 0}};

template <size_t N>
void ApplyReorder(const Reorder (&table)[N], int arrangement, std::vector<int>& order) {
    for (const Reorder& r : table) {
        if (r.arrangement != arrangement) continue;
        if (r.d != 0) {
            for (int k = 0; k < r.count; ++k) std::swap(order[size_t(k)], order[size_t(k + r.d)]);
            return;
        }
        const std::vector<int> old = order;
        for (int g = 0; g < r.blocks; ++g)
            for (int k = 0; k < r.count; ++k)
                order[size_t(k + r.count * g)] = old[size_t(k + r.count * ((g + r.blocks - 1) % r.blocks))];
        return;
    }
}

// Bytes one plane gives to the column-pair layout: per line the columns
// from 0 or 1 (alternating) in steps of two, each with its right-hand
// neighbour; the last column's neighbour is byte 0 of the next line, if the
// plane has one.
size_t ColumnPairBytes(int64_t bytes, int64_t lines, int64_t planeLines) {
    size_t total = 0;
    for (int64_t i = 0; i < lines; ++i) {
        const int64_t first = i & 1;
        if (first >= bytes) continue;
        const int64_t columns = (bytes - first + 1) / 2;
        const bool lastShort = first + 2 * (columns - 1) == bytes - 1 && i + 1 >= planeLines;
        total += size_t(2 * columns - (lastShort ? 1 : 0));
    }
    return total;
}

}  // namespace

VirtualPrinter::VirtualPrinter(const HeadRotateParam& rotate, const HeadCopyParam& copy, platform::SimdLevel level)
    : m_splitRows(SplitWordRowsAt(level)), m_byteColumns(ByteColumnsToRowsAt(level)) {
#if defined(__x86_64__)
    m_bitsKernel = level >= platform::SimdLevel::Avx512Gfni ? BitsKernel::kAvx512Gfni
                   : level >= platform::SimdLevel::Avx2     ? BitsKernel::kAvx2
                                                            : BitsKernel::kPortable;
#endif
    ReadRotation(rotate);
    ReadCopy(copy);
    SizeArea();
    MarkLinesRead();
}

void VirtualPrinter::ReadRotation(const HeadRotateParam& r) {
    RequireAll({{r.stepmode, 0, 0, "a column step: stepmode"},
                {r.halfmode, 0, 0, "half mode: halfmode"},
                {r.lineoffset, 0, 0, "a line offset: lineoffset"},
                {r.groupsize, 1, 1, "row groups: groupsize"},
                {r.channelcount, 1, kMaxChannels, "channelcount"},
                {r.srcwidth, 1, kMaxSide, "srcwidth"},
                {r.srcrows, 1, kMaxLineBytes, "srcrows"},
                {r.imagelines, 1, kMaxSide, "imagelines"},
                {r.outlinebytes, 1, kMaxLineBytes, "outlinebytes"},
                {r.bitoffset, 0, kMaxLineBytes, "bitoffset"},
                {r.extraoffset, 0, kMaxSide, "extraoffset"}});

    const int kind = r.headkind;
    const bool twoBitKind = kind == 0x1000 || kind == 0x3000 || kind == 0x4000;
    const bool unit288 = r.unit288 == 1;
    if (kind == 0x4000) m_rotation = Rotation::kPlaneSplitHigh;
    else if (unit288) m_rotation = Rotation::kByteColumns;
    else if (twoBitKind) m_rotation = Rotation::kPlaneSplitLow;
    else m_rotation = Rotation::kMirrored;
    m_bits = twoBitKind ? 2 : 1;

    m_channels = r.channelcount;
    m_rows = r.srcrows;
    m_width = r.srcwidth;
    m_rowBytes = size_t(quorvel::PackedLineBytes(m_width, m_bits));
    m_lineBytes = r.outlinebytes;
    m_areaLines = RoundUp(r.imagelines, unit288 ? 288 : 144);

    // The channel limit; 0x3000 heads cap it further.
    int64_t limit = int64_t{r.channelfactor} * r.groupcols * r.grouprows;
    if (kind == 0x3000) {
        if (m_channels == 16 && limit >= 12) limit = 12;
        if (m_channels == 24) {
            if (limit < 12 && r.limitbase == 0) limit = 6;
            else if (limit >= 12 && limit <= 16) limit = 12;
        }
        if ((r.feedmode == 5 || r.feedmode == 6) && r.groupflag != 0) limit = 12;
    }
    m_rotated = int(std::clamp<int64_t>(limit, 0, m_channels));

    if (m_rotation == Rotation::kByteColumns) PlaceByteColumns(r);
    else PlaceBits(r);
}

// Which bit of a line holds which row, and which line each column of each
// channel went to.
void VirtualPrinter::PlaceBits(const HeadRotateParam& r) {
    const int64_t n = m_rows, b = r.bitoffset, lineBits = 8 * m_lineBytes;
    std::vector<int64_t> byteOf, bitOf;  // per placed bit: byte in the line, value exponent
    std::vector<int> rowOf;
    std::vector<bool> low;
    if (m_rotation == Rotation::kMirrored) {
        // Rows counted from the end of the line, the two halves exchanged.
        Require(n <= lineBits,
                "srcrows = " + std::to_string(n) + " rows in lines of " + std::to_string(lineBits) + " bits");
        const int64_t m = lineBits - n, h = n / 2;
        for (int64_t pos = 0; pos < n; ++pos) {
            rowOf.push_back(int(pos < h ? pos + h : pos - h));
            byteOf.push_back(m_lineBytes - 1 - (m + b + pos) / 8);
            bitOf.push_back(7 - (b + pos) % 8);
            low.push_back(false);
        }
    } else {
        Require(b + 2 * n <= lineBits, "bitoffset = " + std::to_string(b) + " with two planes of " + std::to_string(n) +
                                           " rows in lines of " + std::to_string(lineBits) + " bits");
        const bool lowFirst = m_rotation == Rotation::kPlaneSplitLow;
        for (int plane = 0; plane < 2; ++plane)
            for (int64_t row = 0; row < n; ++row) {
                const int64_t k = b + row + plane * n;
                rowOf.push_back(int(row));
                byteOf.push_back(k / 8);
                bitOf.push_back(lowFirst ? k % 8 : 7 - k % 8);
                low.push_back(plane == 1);
            }
    }
    const auto [lo, hi] = std::minmax_element(byteOf.begin(), byteOf.end());
    m_window = *lo;
    m_windowBytes = RoundUp(*hi - *lo + 1, 8);
    // Rows no bit carries read the zero byte after the transposed window.
    const int zero = int(8 * m_windowBytes);
    m_high.assign(size_t(n), zero);
    m_low.assign(size_t(n), zero);
    for (size_t i = byteOf.size(); i-- > 0;) {
        std::vector<int>& to = low[i] ? m_low : m_high;
        to[size_t(rowOf[i])] = int(8 * (byteOf[i] - m_window) + bitOf[i]);
    }

    const bool forward = r.direction != 0;
    const bool padFirst = (r.reverse == 0) == forward;
    int64_t start;
    if (m_rotation == Rotation::kPlaneSplitHigh && r.unit288 == 1)
        start = padFirst ? m_areaLines - RoundUp(r.imagelines, 4) : 0;
    else start = r.extraoffset + (padFirst ? m_areaLines - r.imagelines : 0);
    const int16_t* offsets = forward ? r.offsetsfwd : r.offsetsback;
    m_lines.resize(size_t(m_channels));
    for (int j = 0; j < m_channels; ++j) {
        const int64_t o = offsets != nullptr ? offsets[j] : 0;
        RequireRange({o, 0, kMaxSide, "a channel offset"});
        m_lines[size_t(j)] = forward ? ChannelLines{start + o, 1} : ChannelLines{start + r.imagelines - o - 1, -1};
    }
}

// Byte columns: a line holds one byte of each row, every fourth (eighth at
// 1 bit) line one source byte further.
void VirtualPrinter::PlaceByteColumns(const HeadRotateParam& r) {
    Require(m_rows <= m_lineBytes, "srcrows = " + std::to_string(m_rows) + " byte columns in lines of " +
                                       std::to_string(m_lineBytes) + " bytes");
    const int64_t p = 8 / m_bits;  // pixels per byte
    const int64_t lines = r.imagelines, e = RoundUp(lines, p), f = lines % p;
    const bool forward = r.direction != 0;
    const bool padFirst = (r.reverse == 0) == forward;
    const int64_t start = padFirst ? m_areaLines - e : 0;
    m_carriedBytes = int((int64_t{m_bits} * m_width + 7) / 8);
    const int16_t* offsets = forward ? r.offsetsfwd : r.offsetsback;
    m_lines.resize(size_t(m_channels));
    for (int j = 0; j < m_channels; ++j) {
        int64_t o = offsets != nullptr ? offsets[j] : 0;
        RequireRange({o, 0, kMaxSide, "a channel offset"});
        if (forward) {
            if (r.reverse == 0) {
                const int64_t position = (p - f) % p + o;
                if (position / p > o / p) o = position;
            }
            m_lines[size_t(j)] = ChannelLines{start + o / p * p, p};
        } else {
            int64_t position;
            if (r.reverse != 0) {
                if ((e - o) % p != 0) o += p;
                position = e - o;
            } else {
                position = lines - o;
            }
            const int64_t phase = position % p;
            const int64_t top = r.reverse == 1 ? e : lines / p * p - (phase > f ? p : 0);
            m_lines[size_t(j)] = ChannelLines{start + top - o / p * p - p, -p};
        }
    }
}

void VirtualPrinter::ReadCopy(const HeadCopyParam& c) {
    RequireAll({{c.channels, 1, kMaxChannels, "channels"},
                {c.chanfactor, c.channels, c.channels, "an active channel count other than channels: chanfactor"},
                {c.groupfactor, 1, 1, "groupfactor"},
                {c.headfactor, 1, 1, "headfactor"},
                {c.firstline, 0, 0, "a first line: firstline"},
                {c.planebytes, 1, kMaxLineBytes, "planebytes"},
                {c.endline, 0, kMaxSide, "endline"},
                {c.planelines, 0, kMaxSide, "planelines"}});
    m_planes = c.channels;
    m_paired = c.paired == 1;
    m_planeBytes = c.planebytes;
    m_planeLines = c.planelines;

    const int kind = c.headkind;
    const bool blocks = c.linemode == 1;
    if (kind == 0x4000) m_copy = Copy::kBitPairs;
    else if (kind == 0x1000 || kind == 0x3000) m_copy = blocks ? Copy::kLineBlocks : Copy::kColumnPairs;
    else m_copy = blocks ? Copy::kBlocks512 : Copy::kColumnGroups;
    if (m_copy == Copy::kColumnPairs || m_copy == Copy::kLineBlocks)
        Require(!m_paired || m_planes % 2 == 0,
                "paired planes of an odd channel count: channels = " + std::to_string(m_planes));

    m_order.resize(size_t(m_planes));
    std::iota(m_order.begin(), m_order.end(), 0);
    // With every channel active only these rows of the order table apply.
    const bool reorder = c.keeporder == 0;
    const bool feedKeeps = c.feedcheck == 6;
    if (m_copy == Copy::kColumnPairs) {
        if (kind == 0x3000 && m_planes == 16) ApplyReorder(kSixteenOf3000, c.arrangement, m_order);
        if (m_planes > 23 && reorder && !feedKeeps) ApplyReorder(kBySix, c.arrangement, m_order);
        m_byteInterleave = m_paired && kind == 0x3000;
    } else if (m_copy == Copy::kLineBlocks && reorder) {
        if (kind == 0x3000 && (m_planes == 24 || m_planes == 32)) ApplyReorder(kBySix, c.arrangement, m_order);
        if (kind == 0x1000 && m_planes == 24) ApplyReorder(kByEightOf24, c.arrangement, m_order);
        if (kind == 0x1000 && m_planes == 32) ApplyReorder(kByEightOf32, c.arrangement, m_order);
    }

    // Plane line size, lines taken, and what the member reads of each plane.
    int64_t readBytes = 0;
    switch (m_copy) {
    case Copy::kColumnPairs:
    case Copy::kBitPairs:
        m_planeLine = RoundUp(m_planeBytes, 4);
        m_copyLines = c.endline;
        readBytes = m_copyLines * m_planeLine;
        break;
    case Copy::kColumnGroups:
        RequireRange({c.groupcount, 1, 1, "column groups: groupcount"});
        m_planeLine = m_planeBytes;
        m_copyLines = c.endline;
        readBytes = m_copyLines * m_planeLine;
        break;
    case Copy::kLineBlocks:
        m_planeLine = kBlockLine;
        m_copyLines = c.endline / 4;
        readBytes = m_copyLines * kBlockAdvance;
        break;
    case Copy::kBlocks512:
        Require(m_planes * kBlock512 <= kBlock512Stream,
                std::to_string(m_planes) + " planes of 512 bytes in blocks of 4096 bytes");
        m_planeLine = m_planeBytes;
        m_copyLines = c.endline / 8;
        readBytes = m_copyLines * kBlock512;
        break;
    }
    Require(readBytes <= m_planeLines * m_planeLine, "a copy that reads " + std::to_string(readBytes) +
                                                         " bytes of planes of " + std::to_string(m_planeLines) +
                                                         " lines of " + std::to_string(m_planeLine) + " bytes");
    if (m_copy == Copy::kBitPairs) {
        Require(m_planeBytes >= kMergedTaken,
                "merged planes from lines of " + std::to_string(m_planeBytes) + " bytes (the merge takes 23)");
        Require(c.endline == c.planelines, "merged planes of endline = " + std::to_string(c.endline) +
                                               " lines from planes of planelines = " + std::to_string(c.planelines));
    }

    switch (m_copy) {
    case Copy::kColumnPairs:
        m_streamBytes = size_t(m_planes) * ColumnPairBytes(m_planeBytes, m_copyLines, m_planeLines);
        break;
    case Copy::kBitPairs:
        m_streamBytes = size_t(kMergedPlanes) * ColumnPairBytes(kMergedColumns, m_copyLines, m_planeLines);
        Require(kMergedPlanes * m_copyLines * 2 * m_planeLine <= kMaxArea,
                "merged planes of " + std::to_string(m_copyLines) + " lines of " + std::to_string(2 * m_planeLine) +
                    " bytes");
        m_merged.assign(size_t(kMergedPlanes) * size_t(m_copyLines) * size_t(2 * m_planeLine), 0);
        break;
    case Copy::kColumnGroups:
        m_streamBytes = size_t(m_copyLines) * size_t(m_planes) * size_t(m_planeBytes / 2 * 2);
        break;
    case Copy::kLineBlocks:
        m_streamBytes = size_t(m_copyLines) * size_t(m_planes) * size_t(kBlockTaken) * (m_paired ? 2 : 1);
        break;
    case Copy::kBlocks512: m_streamBytes = size_t(m_copyLines) * size_t(kBlock512Stream); break;
    }
}

// The area holds both what the rotation wrote and what the copy read, with
// guards for the bytes around a line that the bit members look at.
void VirtualPrinter::SizeArea() {
    const int64_t rotated = int64_t{m_channels} * m_areaLines * m_lineBytes;
    const int64_t copied = int64_t{m_planes} * m_planeLines * m_planeLine;
    m_guard = std::max<int64_t>({8, -m_window, m_window + m_windowBytes - m_lineBytes});
    const int64_t bytes = std::max(rotated, copied) + 2 * m_guard;
    Require(bytes <= kMaxArea, "an area of " + std::to_string(bytes) + " bytes");
    m_area.assign(size_t(bytes), 0);
}

// Where the copy's planes are the rotation's channel areas, the column-pair
// layouts skip the lines no channel reads (padding, and three lines of four
// in the byte columns).
void VirtualPrinter::MarkLinesRead() {
    if (m_copy != Copy::kColumnPairs && m_copy != Copy::kBitPairs) return;
    if (m_planeLine != m_lineBytes || m_planeLines != m_areaLines || m_copyLines != m_areaLines) return;
    m_linesRead.assign(size_t(m_areaLines), 0);
    const bool bytes = m_rotation == Rotation::kByteColumns;
    const int64_t count = bytes ? m_carriedBytes : m_width;
    // The lines a column's window touches, relative to its own.
    const auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const int64_t before = bytes ? 0 : floorDiv(m_window, m_lineBytes);
    const int64_t after = bytes ? 0 : floorDiv(m_window + m_windowBytes - 1, m_lineBytes);
    for (int j = 0; j < m_rotated; ++j)
        for (int64_t i = 0; i < count; ++i) {
            const int64_t line = m_lines[size_t(j)].first + m_lines[size_t(j)].step * i;
            if (line < 0 || line >= m_areaLines) continue;
            for (int64_t l = std::max<int64_t>(0, line + before); l <= std::min(m_areaLines - 1, line + after); ++l)
                m_linesRead[size_t(l)] = 1;
        }
}

void VirtualPrinter::Decode(const uint8_t* stream, uint8_t* dots) {
    UndoCopy(stream);
    UndoRotation(dots);
}

const uint8_t* VirtualPrinter::Area() const { return m_area.data() + m_guard; }

void VirtualPrinter::UndoCopy(const uint8_t* stream) {
    uint8_t* area = m_area.data() + m_guard;
    std::vector<uint8_t*> planes(m_order.size());
    for (int k = 0; k < m_planes; ++k)
        planes[size_t(k)] = area + size_t(m_order[size_t(k)]) * size_t(m_planeLines * m_planeLine);
    const size_t n = size_t(m_planes);
    switch (m_copy) {
    case Copy::kColumnPairs: {
        // Paired: plane k beside plane k + n/2.
        std::vector<uint8_t*> slots = planes;
        if (m_paired)
            for (size_t k = 0; k < n / 2; ++k) {
                slots[2 * k] = planes[k];
                slots[2 * k + 1] = planes[k + n / 2];
            }
        UndoColumnPairs(stream, slots, m_planeBytes, size_t(m_planeLine), m_byteInterleave);
        break;
    }
    case Copy::kBitPairs: UndoBitPairs(stream); break;
    case Copy::kColumnGroups: {
        const int64_t pairs = m_planeBytes / 2;
        for (int64_t i = 0; i < m_copyLines; ++i)
            for (int64_t j = 0; j < pairs; ++j)
                for (size_t k = 0; k < n; ++k) {
                    std::memcpy(planes[k] + i * m_planeLine + 2 * j, stream, 2);
                    stream += 2;
                }
        break;
    }
    case Copy::kLineBlocks:
        for (int64_t b = 0; b < m_copyLines; ++b) {
            const size_t at = size_t(b * kBlockAdvance);
            if (!m_paired) {
                for (size_t k = 0; k < n; ++k, stream += kBlockTaken) std::memcpy(planes[k] + at, stream, kBlockTaken);
                continue;
            }
            // Plane k and plane k + n/2 alternate word by word.
            for (size_t k = 0; k < n / 2; ++k, stream += 2 * kBlockTaken) {
                uint8_t* const to[2] = {planes[k] + at, planes[k + n / 2] + at};
                m_splitRows(stream, 2, kBlockTaken / 2, to);
            }
            stream += n * kBlockTaken;  // the paired block's second half stays zero
        }
        break;
    case Copy::kBlocks512:
        for (int64_t b = 0; b < m_copyLines; ++b)
            for (size_t k = 0; k < n; ++k)
                std::memcpy(planes[k] + b * kBlock512, stream + b * kBlock512Stream + int64_t(k) * kBlock512,
                            kBlock512);
        break;
    }
}

// The column-pair layout: line after line, columns from 0 or 1 in steps of
// two; per column each slot's byte and its neighbour (the next line's byte 0
// after the last column). With byteInterleave the slots go in pairs A, B as
// A[j], B[j], A[j+1], B[j+1].
void VirtualPrinter::UndoColumnPairs(const uint8_t* s, const std::vector<uint8_t*>& slots, int bytes, size_t lineStride,
                                     bool byteInterleave) const {
    const size_t n = slots.size();
    const size_t group = byteInterleave ? 2 : 1;  // slots sharing a column's bytes
    for (int64_t i = 0; i < m_copyLines; ++i) {
        const size_t first = size_t(i & 1);
        const size_t pairs = size_t(std::max<int64_t>(0, (bytes - int64_t(first)) / 2));
        const bool lastColumn = first + 2 * pairs == size_t(bytes) - 1;
        const bool next = i + 1 < m_planeLines;
        // A line's last column also carries byte 0 of the next line.
        if (!m_linesRead.empty() && !m_linesRead[size_t(i)] &&
            !(i + 1 < int64_t(m_linesRead.size()) && m_linesRead[size_t(i) + 1])) {
            s += n * (2 * pairs + (lastColumn ? (next ? 2 : 1) : 0));
            continue;
        }
        // A slot's pairs of one line lie 2n stream bytes apart; four slots
        // by four pairs at a time are a 4 x 4 transpose of 16-bit words.
        // Where lines hold exactly `bytes`, the last column and byte 0 of the
        // next line are neighbours in the plane too: one more whole pair.
        const bool joined = lastColumn && next && lineStride == size_t(bytes);
        const size_t count = pairs + (joined ? 1 : 0);
        if (!byteInterleave) {
            uint8_t* to[std::max(kMaxChannels, kMergedPlanes)];
            for (size_t k = 0; k < n; ++k) to[k] = slots[k] + size_t(i) * lineStride + first;
            m_splitRows(s, n, count, to);
        } else {
            for (size_t k = 0; k < n; k += 2) {
                uint8_t* a = slots[k] + size_t(i) * lineStride + first;
                uint8_t* b = slots[k + 1] + size_t(i) * lineStride + first;
                const uint8_t* from = s + 2 * k;
                for (size_t t = 0; t < count; ++t) {
                    const uint8_t* x = from + 2 * n * t;
                    a[2 * t] = x[0];
                    b[2 * t] = x[1];
                    a[2 * t + 1] = x[2];
                    b[2 * t + 1] = x[3];
                }
            }
        }
        s += 2 * n * count;
        if (!lastColumn || joined) continue;
        // The last column's neighbour is byte 0 of the next line, if any.
        const size_t j = first + 2 * pairs;
        for (size_t k = 0; k < n; k += group) {
            for (size_t g = 0; g < group; ++g) slots[k + g][size_t(i) * lineStride + j] = *s++;
            if (next)
                for (size_t g = 0; g < group; ++g) slots[k + g][size_t(i + 1) * lineStride] = *s++;
        }
    }
}

// Bit-interleaved members: the stream holds 16 merged planes in the
// column-pair layout, 45 bytes a line; merged plane m holds planes 2m and
// 2m + 1 bit by bit, a line's first 23 bytes as 46.
void VirtualPrinter::UndoBitPairs(const uint8_t* stream) {
    const size_t mergedLine = size_t(2 * m_planeLine);
    const size_t mergedPlane = size_t(m_copyLines) * mergedLine;
    std::vector<uint8_t*> slots(kMergedPlanes);
    for (size_t m = 0; m < slots.size(); ++m) slots[m] = m_merged.data() + m * mergedPlane;
    UndoColumnPairs(stream, slots, kMergedColumns, mergedLine, false);

    uint8_t* area = m_area.data() + m_guard;
    const size_t planeBytes = size_t(m_planeLines * m_planeLine);
    for (int m = 0; 2 * m < m_planes; ++m) {
        uint8_t* a = area + size_t(m_order[size_t(2 * m)]) * planeBytes;
        uint8_t* b = 2 * m + 1 < m_planes ? area + size_t(m_order[size_t(2 * m + 1)]) * planeBytes : nullptr;
        const uint8_t* merged = slots[size_t(m)];
        for (int64_t i = 0; i < m_copyLines; ++i, merged += mergedLine, a += m_planeLine) {
            for (int x = 0; x < kMergedTaken; ++x) {
                const uint8_t high = merged[2 * x], low = merged[2 * x + 1];
                a[x] = uint8_t(kMergedA[high] << 4 | kMergedA[low]);
                if (b != nullptr) b[x] = uint8_t(kMergedB[high] << 4 | kMergedB[low]);
            }
            if (b != nullptr) b += m_planeLine;
        }
    }
}

void VirtualPrinter::UndoRotation(uint8_t* dots) const {
    const size_t plane = size_t(m_rows) * m_rowBytes;
    for (int j = 0; j < m_channels; ++j) {
        uint8_t* out = dots + size_t(j) * plane;
        if (j >= m_rotated) std::memset(out, 0, plane);
        else if (m_rotation == Rotation::kByteColumns) UndoByteColumnsOfChannel(j, out);
#if defined(__x86_64__)
        else if (m_bitsKernel != BitsKernel::kPortable) UndoBitsWide(j, out);
#endif
        else UndoBitsOfChannel(j, out);
    }
}

// Line `line` of channel j's area, or null when the area has no such line.
const uint8_t* VirtualPrinter::LineAt(int j, int64_t line) const {
    if (line < 0 || line >= m_areaLines) return nullptr;
    return m_area.data() + m_guard + (int64_t{j} * m_areaLines + line) * m_lineBytes;
}

// The window of column `column`'s line, or `zeros` where the column or its
// line does not exist.
const uint8_t* VirtualPrinter::ColumnWindow(int j, int64_t column, const uint8_t* zeros) const {
    const ChannelLines& cl = m_lines[size_t(j)];
    const uint8_t* line = column < m_width ? LineAt(j, cl.first + cl.step * column) : nullptr;
    return line != nullptr ? line + m_window : zeros;
}

// The windows of the 32 columns from `column` on.
void VirtualPrinter::ColumnWindows(int j, int64_t column, const uint8_t* zeros, const uint8_t* windows[32]) const {
    const ChannelLines& cl = m_lines[size_t(j)];
    const uint8_t* first = column + 31 < m_width ? LineAt(j, cl.first + cl.step * column) : nullptr;
    if (first != nullptr && LineAt(j, cl.first + cl.step * (column + 31)) != nullptr) {
        for (int c = 0; c < 32; ++c) windows[c] = first + cl.step * c * m_lineBytes + m_window;
        return;
    }
    for (int c = 0; c < 32; ++c) windows[c] = ColumnWindow(j, column + c, zeros);
}

// Bit members, eight columns at a time: the windows of their eight lines are
// transposed so that each bit position of the line becomes a byte of eight
// columns, from which every row takes its bit(s).
void VirtualPrinter::UndoBitsOfChannel(int j, uint8_t* dots) const {
    const std::vector<uint8_t> zeroLine(size_t(m_windowBytes), 0);
    std::vector<uint8_t> bits(size_t(8 * m_windowBytes + 8), 0);  // the last 8 bytes stay zero
    const int64_t groups = (m_width + 7) / 8;
    const int* high = m_high.data();
    const int* low = m_low.data();
    for (int64_t g = 0; g < groups; ++g) {
        const uint8_t* from[8];
        for (int c = 0; c < 8; ++c) from[c] = ColumnWindow(j, 8 * g + c, zeroLine.data());
        for (int64_t q = 0; q < m_windowBytes; q += 8) {
            uint64_t w[8];
            for (int c = 0; c < 8; ++c) w[7 - c] = Load64(from[c] + q);
            TransposeBytes(w);
            for (int b = 0; b < 8; ++b) Store64(bits.data() + 8 * (q + b), TransposeBits(w[b]));
        }
        uint8_t* out = dots + (m_bits == 2 ? 2 * g : g);
        if (m_bits == 2) {
            for (int s = 0; s < m_rows; ++s, out += m_rowBytes) {
                const unsigned v = unsigned(kSpread[bits[size_t(high[s])]] << 1 | kSpread[bits[size_t(low[s])]]);
                out[0] = uint8_t(v >> 8);
                out[1] = uint8_t(v);
            }
        } else {
            for (int s = 0; s < m_rows; ++s, out += m_rowBytes) *out = bits[size_t(high[s])];
        }
    }
    const size_t written = size_t(m_bits == 2 ? 2 * groups : groups);
    for (int s = 0; s < m_rows; ++s) std::memset(dots + size_t(s) * m_rowBytes + written, 0, m_rowBytes - written);
}

// Byte columns: source byte l of every row lies in one line, byte r of the
// line for row r; eight lines are gathered into the rows at a time.
void VirtualPrinter::UndoByteColumnsOfChannel(int j, uint8_t* dots) const {
    const ChannelLines& cl = m_lines[size_t(j)];
    const std::vector<uint8_t> zeroLine(size_t(RoundUp(m_rows, 8)), 0);
    for (int64_t l0 = 0; l0 < m_carriedBytes; l0 += 8) {
        const int64_t count = std::min<int64_t>(8, m_carriedBytes - l0);
        const uint8_t* from[8];
        for (int c = 0; c < 8; ++c) {
            const uint8_t* line = c < count ? LineAt(j, cl.first + cl.step * (l0 + c)) : nullptr;
            from[c] = line != nullptr ? line : zeroLine.data();
        }
        m_byteColumns(from, size_t(count), size_t(m_rows), dots + l0, m_rowBytes);
    }
    // The last source byte carries the row's padding bits too.
    const int tailBits = int((int64_t{m_bits} * m_width) % 8);
    const uint8_t keep = tailBits == 0 ? 0xFF : uint8_t(0xFF << (8 - tailBits));
    for (int s = 0; s < m_rows; ++s) {
        uint8_t* row = dots + size_t(s) * m_rowBytes;
        row[m_carriedBytes - 1] &= keep;
        std::memset(row + m_carriedBytes, 0, m_rowBytes - size_t(m_carriedBytes));
    }
}

}  // namespace host
