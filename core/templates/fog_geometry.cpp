/*
 * Turns fields of the parameter record into the numbers behind a fog mask, with no state of its
 * own. A builder first takes a head height (by kind, for the cache modes, or by print width), then
 * a strength in percent, then FogLineCount cuts that share of the height to a multiple of
 * passmultiple x passcount; the width build finally passes the count through RoundFogLinesByWidth.
 */
#include "templates/fog_geometry.h"

namespace quorvel {
namespace {

constexpr uint16_t kKindThread = 0x1000;
constexpr uint16_t kKindStepped = 0x3000;
constexpr uint16_t kKindQuarter = 0x4000;

struct KindHeight {
    uint16_t kind;
    int64_t lines;
};
// Searched before the switch in HeadLinesByKind, so a kind listed here takes its fixed height;
// kind 2, for example, gives 127.
const KindHeight kFixedHeights[] = {
    {0, 254},     {1, 254},     {16, 254}, {32, 254}, {0x300, 254}, {2, 127},
    {0x100, 127}, {0x101, 127}, {48, 192}, {80, 264}, {0x2000, 64}, {0x8000, 64},
};

int64_t ColourRows(const CoreDataParam& p) { return int64_t(p.rowspercolor) * p.colorcount; }

// Heads driven at half height take their height from the resolution class.
int64_t HalfHeightByDpi(const CoreDataParam& p) { return p.dpiclass == 32 ? 360 : p.dpiclass == 16 ? 180 : 90; }

// The tests run in order and the first match wins: 32 colour rows give 720 at any resolution
// class, and 16 colour rows with line rounding off give 360.
int64_t ThreadHeadLines(const CoreDataParam& p) {
    const int64_t c = ColourRows(p);
    if (c == 32) return 720;
    if (p.dpiclass == 16 && c == 8) return 180;
    if (c == 16 && p.linerounding == 0) return 360;
    if (p.dpiclass == 8 && p.rowspercolor == 1) return 90;
    return 180;
}

int64_t HalfNozzleLines(const CoreDataParam& p) { return int64_t(p.nozzlesperrow) * p.rowspercolor / 2; }

}  // namespace

int64_t HeadLinesByKind(const CoreDataParam& p) {
    for (const KindHeight& fixed : kFixedHeights)
        if (fixed.kind == p.headkind) return fixed.lines;
    switch (p.headkind) {
    case 4:
    case 6:
    case 7: return p.rowspercolor == 4 ? 1020 : 510;
    case kKindStepped: return p.halfheight == 1 ? HalfHeightByDpi(p) : int64_t(p.rowspercolor) * 90;
    case kKindQuarter: return int64_t(p.rowspercolor) * 45;
    case kKindThread: return p.halfheight == 1 ? HalfHeightByDpi(p) : ThreadHeadLines(p);
    default: return 180;
    }
}

std::optional<int64_t> HeadLinesForCache(const CoreDataParam& p, int divisor) {
    if (divisor == 0) return std::nullopt;
    if (p.headkind == kKindThread) {
        if (p.halfheight != 1) return ThreadHeadLines(p) / divisor;
        // Unlike HalfHeightByDpi, the middle case tests 16 colour rows rather than resolution
        // class 16: class 16 with 8 colour rows gives 90 here but 180 by kind.
        return (p.dpiclass == 32 ? 360 : ColourRows(p) == 16 ? 180 : 90) / divisor;
    }
    const int64_t lines = HalfNozzleLines(p) / divisor;
    // Kind kKindStepped at half height halves once more: 256 nozzles x 2 rows / 2 = 256, divisor 2
    // gives 128, then 64.
    return p.headkind == kKindStepped && p.halfheight == 1 ? lines / 2 : lines;
}

std::optional<int64_t> HeadLinesByWidth(const CoreDataParam& p, int divisor) {
    if (p.headkind == kKindQuarter) {
        if (divisor == 0) return std::nullopt;
        return int64_t(p.rowspercolor) * 45 / divisor;
    }
    const int64_t printLines = int64_t(p.printnozzles) * p.rowspercolor;
    const bool halved = (p.headkind == kKindThread || p.headkind == kKindStepped) && p.halfheight == 1;
    // The divisor is not used on this path; half height on the two kinds takes a quarter of the
    // print lines instead of half.
    return halved ? printLines / 4 : printLines / 2;
}

int FogStrengthByKind(const CoreDataParam& p) { return p.templatevariant == 1 ? 8 : p.templatevariant == 2 ? 12 : 4; }

int FogStrengthForMode(const CoreDataParam& p, uint8_t mode) {
    if (mode == 3) return 100;
    if (mode != 0) {
        const int byVariant[] = {50, 80, 100};
        // Variants 0, 1 and 2 give 50, 80 and 100 percent; any other variant gives 30.
        return p.templatevariant <= 2 ? byVariant[p.templatevariant] : 30;
    }
    return p.templatevariant == 1 ? p.fogpercent1 : p.templatevariant == 2 ? p.fogpercent2 : p.fogpercent0;
}

int64_t FogLineMultiple(const CoreDataParam& p) { return int64_t(p.passmultiple) * p.passcount; }

std::optional<int64_t> FogLineCount(const CoreDataParam& p, int strength, int64_t headLines,
                                    int64_t zeroStrengthLines) {
    const int64_t m = FogLineMultiple(p);
    if (m <= 0) return std::nullopt;
    const int64_t s = strength > 100 ? 100 : strength;
    if (s == 0) return zeroStrengthLines;
    // Each division truncates: strength 30, head 254, m 4 gives 7620 / 100 = 76, / 4 = 19, x 4 =
    // 76 lines.
    return s * headLines / 100 / m * m;
}

int64_t RoundFogLinesByWidth(const CoreDataParam& p, int64_t lines) {
    const int64_t c = ColourRows(p);
    if (p.linerounding != 0 && (c == 16 || c == 24 || c == 32)) {
        const int64_t step = c / 8 * FogLineMultiple(p);
        // Rounds up: 24 colour rows with m 4 give step 12, so 76 lines become 84.
        if (step > 0) lines = (lines + step - 1) / step * step;
    }
    if (p.headkind == kKindStepped && p.heightdouble != 0) lines *= 2;
    return lines;
}

}  // namespace quorvel
