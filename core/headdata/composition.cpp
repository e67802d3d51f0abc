#include "headdata/composition.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#include "diag/debug_bitmap.h"
#include "headdata/bit_transpose.h"
#include "headdata/line_geometry.h"

namespace quorvel {
namespace {

constexpr int kMaxStripes = 32;
constexpr int kSplitStartEntries = 33;

// Writes the debug bitmap named by `format` with (pass, index), but only
// when everything the writer reads lies within `available` bytes of `data`.
int DumpBitmap(const char* format, int pass, int64_t index, const uint8_t* data, int64_t available, int64_t width,
               int64_t rows, int bits, int packing) {
    if (width <= 0 || rows <= 0 || width > INT32_MAX || rows > INT32_MAX) return kBitmapFault;
    const int64_t rowBytes = PackedLineBytes(width, bits == 2 ? 2 : 1);
    if (CheckedProduct(rowBytes, rows) > available) return kBitmapFault;
    char path[128];
    std::snprintf(path, sizeof path, format, pass, static_cast<int>(index));
    return WriteDebugBitmap(path, data, int(width), int(rows), bits, packing);
}

// Values of the record that place the printing lines of a head, in lines.
struct HeadLines {
    int64_t top, bottom, height, leftover;
};

HeadLines HeadLinesOf(const CoreDataParam& param) {
    const int64_t height = RecordProduct(param.printnozzles, param.rowspercolor);
    return {RecordProduct(param.topskip, param.rowspercolor), RecordProduct(param.bottomskip, param.rowspercolor),
            height, param.passcount > 0 ? height % param.passcount : 0};
}

// ORs byte f into a line starting `bitOffset` bits into byte `at`.
void OrUnaligned(uint8_t* line, int64_t at, int bitOffset, uint8_t f) {
    line[at] |= static_cast<uint8_t>(f >> bitOffset);
    if (bitOffset) line[at + 1] |= static_cast<uint8_t>(f << (8 - bitOffset));
}

}  // namespace

uint8_t StripePatternByte(int bits, int pattern, int line) {
    struct Pattern {
        int bits, pattern, period;
        std::array<uint8_t, 8> bytes;
    };
    static constexpr Pattern kPatterns[] = {
        {1, 1, 2, {0xAA, 0x55}},
        {1, 2, 4, {0x92, 0x49, 0x24, 0x49}},
        {1, 3, 4, {0x88, 0x22, 0x44, 0x11}},
        {1, 4, 8, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
        {2, 1, 2, {0xCC, 0x33}},
        {2, 2, 4, {0xC0, 0x0C, 0x30, 0x03}},
    };
    for (const Pattern& p : kPatterns)
        if (p.bits == bits && p.pattern == pattern) return p.bytes[((line % p.period) + p.period) % p.period];
    return 0xFF;
}

int ComposeStripeColumns(const CoreDataParam& param, const uint8_t* src, uint8_t* dst, const StripeLayout& s) {
    const int64_t bits = param.bitsperpixel;
    if (src == nullptr || dst == nullptr || s.width < 0 || s.blockLines < 0 || s.blocks < 0 || s.margin < 0 ||
        s.stripeCount < 0 || s.stripeCount > kMaxStripes || s.blocks > s.stripeCount ||
        (s.stripeCount > 0 && s.stripeStart == nullptr) || bits < 1 || param.passcount < 1)
        return 0;

    const int64_t unit = 8 * bits;  // pixels of one whole byte
    const int64_t stripePixels = (static_cast<uint16_t>(s.stripeWidth) / unit) * unit;
    const int64_t gapPixels = (s.margin / unit) * unit;
    const int64_t sidePixels = stripePixels * s.blocks + gapPixels;
    const int64_t srcLine = PackedLineBytes(s.width, bits);
    const int64_t stripeBytes = stripePixels * bits / 8;
    const int64_t sideBytes = sidePixels * bits / 8;
    const int64_t gapBytes = gapPixels * bits / 8;
    const bool left = s.sides & 2, right = s.sides & 1;
    const int64_t dstLine = PackedLineBytes(s.width + (left && right ? 2 : 1) * sidePixels, bits);
    const int64_t lines = CheckedProduct(s.blocks, s.blockLines);
    if (lines < 0 || CheckedProduct(lines, std::max(srcLine, dstLine)) < 0) return 0;
    if (!left && !right) return 1;

    // Lines of block k that carry the stripe: in the first passes only the
    // lines the image reaches from below, in the last ones only those it
    // still covers.
    const int64_t share = s.blockLines / param.passcount;
    std::array<int64_t, kMaxStripes> lo{}, hi{};
    for (int k = 0; k < s.stripeCount; ++k) {
        lo[k] = 0;
        hi[k] = s.blockLines;
        if (s.passIndex < param.passcount - 1)
            lo[k] = s.stripeStart[k] + s.blockLines - share * (int64_t{s.passIndex} + 1);
        if (s.passIndex >= int64_t{s.lastPass} - param.passcount + 1)
            hi[k] = s.stripeStart[k] + share * (int64_t{s.lastPass} - s.passIndex);
    }

    const HeadLines head = HeadLinesOf(param);
    const int64_t imageAt = left ? sideBytes : 0;
    const int64_t copyBytes = std::min(srcLine, dstLine - imageAt);  // padding stays in the line
    const int64_t rightBase = (left ? sideBytes : 0) + gapBytes + s.width * bits / 8;
    const int rightBitOffset = static_cast<int>((s.width * bits) % 8);
    for (int64_t p = 0; p < s.blocks; ++p) {
        for (int64_t i = std::max<int64_t>(head.top, 0); i < s.blockLines - head.leftover - head.bottom; ++i) {
            const int64_t t = p * s.blockLines + i;
            uint8_t* line = dst + t * dstLine;
            if (copyBytes > 0) std::memcpy(line + imageAt, src + t * srcLine, size_t(copyBytes));
            if (i < lo[p] || i > hi[p]) continue;
            const uint8_t f = StripePatternByte(int(bits), param.stripepattern, int(i));
            if (left) std::memset(line + p * stripeBytes, f, size_t(stripeBytes));
            if (right)
                for (int64_t j = 0; j < stripeBytes; ++j)
                    OrUnaligned(line, rightBase + p * stripeBytes + j, rightBitOffset, f);
        }
    }
    return 1;
}

namespace {

struct PlaneMove {
    int64_t first, end;  // planes first .. end - 1
    int64_t distance;    // lines
};

// The moves the record's shift fields select, in the order they run (at most
// two). Held without allocating: the moves run under the slot's fault guard.
struct ShiftMoves {
    std::array<PlaneMove, 2> moves{};
    int count = 0;
    const PlaneMove* begin() const { return moves.data(); }
    const PlaneMove* end() const { return moves.data() + count; }
};

ShiftMoves ShiftPlan(const CoreDataParam& param, const HeadLines& head, int64_t planeLimit, int64_t planeCount,
                     int64_t tailPlanes, int64_t firstPlane) {
    const int64_t colors = param.colorcount, H = head.height;
    if (param.shiftmode == 1) return {};
    if (param.shiftenable == 0)
        return {{{{0, colors, head.bottom}, {planeCount - tailPlanes, planeCount, head.bottom - H}}}, 2};
    if (param.extrachannels == 0) return {{{{0, planeLimit, H}}}, 1};
    if (param.shiftlast == 0) return {{{{firstPlane - 1, planeLimit, H}}}, 1};
    if (param.shiftmode < 3 || tailPlanes < 1) return {{{{colors, planeCount, H}}}, 1};
    return {{{{0, colors, H}, {colors, planeCount - tailPlanes, 2 * H}}}, 2};
}

}  // namespace

int ShiftPassLines(const CoreDataParam& param, uint8_t* planes, int planeLines, int lineBytes, int planeLimit,
                   int planeCount, int tailPlanes, int firstPlane, int passIndex) {
    if (param.shiftmode == 1) return kBitmapNoRoom;
    if (planes == nullptr || planeLines < 0 || lineBytes < 0 || planeCount < 0) return 0;
    const int64_t planeBytes = CheckedProduct(planeLines, lineBytes);
    if (planeBytes < 0 || CheckedProduct(planeBytes, planeCount) < 0) return 0;

    const HeadLines head = HeadLinesOf(param);
    const auto plan = ShiftPlan(param, head, planeLimit, planeCount, tailPlanes, firstPlane);
    for (const PlaneMove& move : plan) {
        if (move.first >= move.end || head.height <= 0) continue;
        const int64_t lowest = head.top + std::min<int64_t>(0, move.distance);
        const int64_t highest = head.top + std::max<int64_t>(0, move.distance) + head.height;
        if (move.first < 0 || move.end > planeCount || lowest < 0 || highest > planeLines) return 0;
    }

    for (const PlaneMove& move : plan) {
        // A move by no lines leaves the band where it is instead of clearing it.
        if (move.distance == 0) continue;
        for (int64_t k = move.first; k < move.end; ++k) {
            uint8_t* plane = planes + k * planeBytes;
            for (int64_t t = 0; t < head.height; ++t) {
                uint8_t* from = plane + (head.top + t) * lineBytes;
                std::memmove(plane + (head.top + move.distance + t) * lineBytes, from, size_t(lineBytes));
                std::memset(from, 0, size_t(lineBytes));
            }
        }
    }

    int result = kBitmapNoRoom;
    for (int i = 0; i < planeCount; ++i)
        result = DumpBitmap("e:\\QVtemp\\EEEX%02d_%dcolor.bmp", passIndex, i, planes + i * planeBytes,
                            (planeCount - i) * planeBytes, int64_t{lineBytes} * 4, planeLines, param.bitsperpixel, 0);
    return result;
}

namespace {

// Number of parts the split fills: four per colour at 8 rows per colour,
// two at 4, one otherwise.
int64_t FilledParts(int rowsPerColor, int64_t colors) {
    return rowsPerColor == 8 ? 4 * colors : rowsPerColor == 4 ? 2 * colors : colors;
}

// Source line (from the start of the data) that row r of part `part` takes.
int64_t SplitSourceLine(const CoreDataParam& param, const SplitRequest& req, int64_t part, int64_t r) {
    const int64_t N = param.nozzlesperrow;
    switch (param.rowspercolor) {
    case 8: {
        static constexpr int kQuarter[4] = {1, 3, 2, 0};  // part 4c + q takes colour lines kQuarter[q] N + r
        return (part / 4) * 4 * N + kQuarter[part % 4] * N + r;
    }
    case 4: {
        const int64_t c = part / 2, second = part % 2;
        if (req.pairMode) {
            const bool swapped = req.alternate && req.passIndex % 2 == 0;
            return c * 2 * N + 2 * r + (second != swapped ? 1 : 0);
        }
        return c * 2 * N + (second ? 0 : N) + r;
    }
    default: return part * N + r;
    }
}

void SplitIntoParts(const CoreDataParam& param, const uint8_t* src, uint8_t** parts, const SplitRequest& req,
                    int64_t count) {
    const int64_t N = param.nozzlesperrow;
    for (int64_t part = 0; part < count; ++part)
        for (int64_t r = 0; r < N; ++r)
            std::memcpy(parts[part] + r * req.lineBytes, src + SplitSourceLine(param, req, part, r) * req.lineBytes,
                        size_t(req.lineBytes));
}

// The high bits and the low bits of the four 2-bit pixels of a byte, each
// as a nibble with the first pixel in its top bit.
struct PixelPlanes {
    std::array<uint8_t, 256> high{}, low{};
};

constexpr PixelPlanes MakePixelPlanes() {
    PixelPlanes planes;
    for (int v = 0; v < 256; ++v)
        for (int p = 0; p < 4; ++p) {
            planes.high[v] |= static_cast<uint8_t>(((v >> (7 - 2 * p)) & 1) << (3 - p));
            planes.low[v] |= static_cast<uint8_t>(((v >> (6 - 2 * p)) & 1) << (3 - p));
        }
    return planes;
}

constexpr PixelPlanes kPixelPlanes = MakePixelPlanes();

// ORs 8 bits into a head line at bit position `at` (position k is the bit of
// value 2^(k mod 8) of byte k / 8); bytes from `lineBytes` on only ever get
// zero bits and are left alone.
inline void OrHeadBits(uint8_t* line, int64_t lineBytes, int64_t at, uint8_t bits) {
    const int64_t byte = at / 8;
    const int shift = static_cast<int>(at % 8);
    if (byte < lineBytes) line[byte] |= static_cast<uint8_t>(bits << shift);
    if (shift && byte + 1 < lineBytes) line[byte + 1] |= static_cast<uint8_t>(bits >> (8 - shift));
}

// Head line j of a part holds, for every row r, the high bit of pixel j at
// bit position r and the low bit at N + r. Blocks of 8 rows by 8 pixel
// columns are turned with one 8 x 8 bit transpose per bit plane.
void MakeHeadLines(const uint8_t* part, uint8_t* out, int64_t N, int64_t headBytes, const SplitRequest& req) {
    for (int64_t r0 = 0; r0 < N; r0 += 8) {
        for (int64_t j0 = 0; j0 < req.columns; j0 += 8) {
            uint64_t high = 0, low = 0;  // row r0 + k in byte k
            for (int64_t k = 0; k < 8 && r0 + k < N; ++k) {
                const uint8_t* row = part + (r0 + k) * req.lineBytes + j0 / 4;
                const uint8_t first = row[0];
                const uint8_t second = j0 / 4 + 1 < req.lineBytes ? row[1] : 0;
                high |= uint64_t(kPixelPlanes.high[first] << 4 | kPixelPlanes.high[second]) << (8 * k);
                low |= uint64_t(kPixelPlanes.low[first] << 4 | kPixelPlanes.low[second]) << (8 * k);
            }
            // Row c of the transposes (byte 7 - c) is pixel column j0 + c, row r0 + k in bit k.
            high = Transpose8x8(high);
            low = Transpose8x8(low);
            for (int64_t c = 0; c < 8 && j0 + c < req.columns; ++c) {
                const int64_t j = j0 + c;
                uint8_t* line = out + (req.forward ? j : req.columns - 1 - j) * headBytes;
                OrHeadBits(line, headBytes, r0, static_cast<uint8_t>(high >> (8 * (7 - c))));
                OrHeadBits(line, headBytes, N + r0, static_cast<uint8_t>(low >> (8 * (7 - c))));
            }
        }
    }
}

void MakePairedOutput(const uint8_t* part, uint8_t* out, int64_t N, int64_t outBytes, int64_t start,
                      const SplitRequest& req) {
    for (int64_t r = 0; r < N; ++r)
        for (int64_t j = start; j < req.columns; j += 2) {
            const unsigned byte = part[r * req.lineBytes + j / 4];
            const unsigned two = (byte << ((j % 4) + 1)) & 0xC0u;
            out[r * outBytes + j / 8] |= static_cast<uint8_t>(two >> (2 * ((j / 2) % 4)));
        }
}

bool AllPresent(uint8_t** table, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        if (table[i] == nullptr) return false;
    return true;
}

}  // namespace

int SplitColorData(const CoreDataParam& param, const uint8_t* src, uint8_t** parts, uint8_t** out,
                   const SplitRequest& req) {
    const int64_t N = param.nozzlesperrow, bits = param.bitsperpixel;
    if (src == nullptr || parts == nullptr || out == nullptr || req.lineBytes < 0 || req.columns < 0 || req.colors < 0)
        return 0;
    const int64_t partCount = FilledParts(param.rowspercolor, req.colors);
    const int64_t P = int64_t{req.colors} * param.rowspercolor / 2;
    const int64_t partBytes = CheckedProduct(req.lineBytes, N);
    const int64_t clearBytes = CheckedProduct(partBytes, P);
    if (partBytes < 0 || clearBytes < 0 || CheckedProduct(clearBytes, 2) < 0) return 0;
    if ((P > 0 && (parts[0] == nullptr || out[0] == nullptr)) || !AllPresent(parts, partCount)) return 0;
    if (N > 0 && req.columns > 0 && (req.columns - 1) / 4 >= req.lineBytes) return 0;

    const int64_t headBytes = PackedLineBytes(N, bits);
    const int64_t outputs = req.planeMode ? 2 * P : partCount;
    const int64_t pairedBytes = PackedLineBytes(req.columns / 2, bits);
    if (!AllPresent(out, outputs)) return 0;
    if (req.planeMode) {
        if (outputs > kSplitStartEntries || (outputs > 0 && req.partRows == nullptr)) return 0;
        for (int64_t i = 0; i < outputs; ++i) {
            const int64_t start = param.splitstart[i];
            if (i / 8 + 2 * int64_t{req.partRows[i]} >= partCount) return 0;
            if (start < req.columns) {
                const int64_t lastColumn = start + (req.columns - 1 - start) / 2 * 2;
                if (lastColumn / 8 >= pairedBytes) return 0;
            }
        }
    } else if (2 * N > 8 * headBytes) {
        return 0;  // a head line must hold both bit planes of its column
    }

    if (clearBytes > 0) {
        std::memset(parts[0], 0, size_t(clearBytes));
        std::memset(out[0], 0, size_t(2 * clearBytes));
    }
    SplitIntoParts(param, src, parts, req, partCount);
    const char* partName =
        param.rowspercolor == 8 ? "e:\\QVtemp\\ccc%02d_%dcolor.bmp" : "e:\\QVtemp\\Part_Color_%02d_%dcolor.bmp";
    for (int64_t i = 0; i < partCount; ++i)
        DumpBitmap(partName, req.passIndex, i, parts[i], partBytes, req.dumpWidth, N, int(bits), 0);

    for (int64_t i = 0; i < outputs; ++i) {
        if (req.planeMode) {
            MakePairedOutput(parts[i / 8 + 2 * req.partRows[i]], out[i], N, pairedBytes, param.splitstart[i], req);
            DumpBitmap("e:\\QVtemp\\Part_Color2222_%02d_%dcolor.bmp", req.passIndex, i, out[i], N * pairedBytes,
                       req.columns / 2, N, int(bits), 0);
        } else {
            MakeHeadLines(parts[i], out[i], N, headBytes, req);
            DumpBitmap("e:\\QVTemp\\xxx_Color_%02d_%dcolor.bmp", req.passIndex, i, out[i],
                       int64_t{req.columns} * headBytes, N, req.columns, int(bits), 1);
        }
    }
    return 1;
}

}  // namespace quorvel
