/*
 * Compares the pass-mask kernels ApplyStripMasks, ApplyCyclicMasks and ApplyFogMaskLines with
 * plain per-byte versions written here, over random masks and bands. The band is a ring of lines:
 * logical line L sits at physical line (offset + step * L) mod lines. Each test makes a copy of a
 * random band, runs the reference on the copy and the kernel on the original, and requires equal
 * bytes and a return of 1. Hand-built cases pin the ring wrap, the mask period, the phase shift
 * and the cyclic restart. A table of bad requests must return 0 with the band unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "headdata/pass_mask.h"

namespace {

using namespace quorvel;
using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, std::mt19937& rng) {
    Bytes v(n);
    // Each bit of the OR of two random words is set with probability 3/4.
    for (auto& b : v) b = static_cast<uint8_t>(rng() | rng());  // mostly set bits, so ANDs show
    return v;
}

// A ring shape: band lines, bytes per line, logical-to-physical step and first physical line.
// Scenarios leave lineBytes at 0, and the loops fill it in.
struct Ring {
    int lines, lineBytes, step, offset;
};

// The ring points into the vector's storage, so the vector must outlive the ring and must not be
// resized.
BandRing MakeRing(Bytes& band, const Ring& r) {
    return {.band = band.data(), .lines = r.lines, .lineBytes = r.lineBytes, .step = r.step, .offset = r.offset};
}

// The strip rules byte by byte: mask A over logical lines top .. top + S - 1,
// mask B over the S lines before the leftover and bottom lines.
void ReferenceStrips(const uint8_t* a, const uint8_t* b, const TemplateGeometry& g, const BandRows& rows, Bytes& band,
                     const Ring& ring, const StripRequest& q) {
    // A request with no strip, or a bit depth other than 1 or 2, leaves the band as it is.
    if (q.half < 1 || (rows.bits != 1 && rows.bits != 2)) return;
    // P is the mask period in bytes, and it can be shorter than the stride R of padded mask lines.
    // For example, 64 pixels at 2 bits gives P = 16 with R = 20.
    const int P = g.width * rows.bits / 8, R = g.lineBytes, S = 2 * q.half;
    // m is the number of lines that do not fill a whole pass group. For example, height 30 with
    // pass count 4 gives m = 2.
    const int m = rows.height % rows.passcount;
    // The masks hold the lines twice over, and the second half starts g.lines lines in.
    if (q.secondHalf) a += g.lines * R, b += g.lines * R;
    // Each phase step moves the mask by width / passcount pixels, turned into bytes. For example,
    // width 64, pass count 4, phase 5 and 2 bits give 16 * 1 * 2 / 8 = 4 bytes.
    const int shift = int((unsigned(g.width) / unsigned(rows.passcount)) * (q.phase % rows.passcount) * rows.bits / 8);
    auto line = [&](int L) { return &band[((ring.offset + ring.step * L) % ring.lines) * ring.lineBytes]; };
    if (q.applyA)
        for (int L = rows.top; L < rows.top + S; ++L)
            for (int j = 0; j < ring.lineBytes; ++j) line(L)[j] &= a[R * (L - rows.top) + (j + shift) % P];
    if (q.applyB)
        for (int i = 0; i < S; ++i) {
            const int L = ring.lines - m - rows.bottom - S + i;
            for (int j = 0; j < ring.lineBytes; ++j) line(L)[j] &= b[R * i + (j + shift) % P];
        }
}

// The whole-band rules: a counter from 0 picks mask line c mod maskLines.
void ReferenceCyclic(const CyclicMasks& mk, const BandRows& rows, Bytes& band, const Ring& ring, int startOffset,
                     bool applyA, bool applyB) {
    const int P = mk.width * rows.bits / 8;
    const int end = rows.top + rows.height - rows.height % rows.passcount;
    for (const uint8_t* mask : {applyA ? mk.a : nullptr, applyB ? mk.b : nullptr}) {
        if (!mask) continue;
        int c = 0;
        for (int L = rows.top + startOffset; L < end; ++L, ++c) {
            uint8_t* line = &band[((ring.step * L) % ring.lines) * ring.lineBytes];
            // Unlike the strip rules, this line address has no ring offset.
            for (int j = 0; j < ring.lineBytes; ++j) line[j] &= mask[(c % mk.lines) * mk.lineBytes + j % P];
        }
    }
}

struct Geometry {
    int width, bits, lineBytes, lines;
};
// Periods of 8, 12, 16 and 1800 bytes at both bit depths, one with padded mask lines.
constexpr Geometry kGeometries[] = {
    {64, 1, 8, 24},  {96, 1, 12, 20},     {48, 2, 12, 20},      {64, 2, 16, 92},
    {64, 2, 20, 30}, {7200, 2, 1800, 12}, {14400, 1, 1800, 10},
};
// Neither band width is a whole multiple of any period in kGeometries, so every kernel ends
// partway through a period.
constexpr int kBandLineBytes[] = {37, 1803};

BandRows Rows(int bits) { return {.bits = bits, .top = 2, .bottom = 3, .height = 30, .passcount = 4}; }

TEST(PassMaskStrips, MatchPerByteRulesOverGeometries) {
    std::mt19937 rng(11);
    struct Scenario {
        Ring ring;
        StripRequest q;
    } scenarios[] = {
        {{40, 0, 1, 0}, {.half = 3, .applyA = true, .applyB = true}},
        {{17, 0, 2, 5}, {.half = 2, .phase = 1, .applyA = true}},
        {{23, 0, 3, 1}, {.half = 4, .phase = 5, .applyB = true, .secondHalf = true}},
        {{16, 0, 1, 9}, {.half = 5, .phase = 3, .applyA = true, .applyB = true, .secondHalf = true}},
    };
    for (const Geometry& g : kGeometries)
        for (int lineBytes : kBandLineBytes)
            for (Scenario s : scenarios) {
                s.ring.lineBytes = lineBytes;
                const TemplateGeometry tg{
                    .width = g.width, .lines = g.lines, .lineBytes = g.lineBytes, .copyLines = 2 * g.lines};
                const Bytes a = Random(2 * g.lines * g.lineBytes, rng), b = Random(a.size(), rng);
                Bytes band = Random(s.ring.lines * lineBytes, rng), expected = band;
                ReferenceStrips(a.data(), b.data(), tg, Rows(g.bits), expected, s.ring, s.q);
                EXPECT_EQ(ApplyStripMasks(a.data(), b.data(), tg, Rows(g.bits), MakeRing(band, s.ring), s.q), 1);
                EXPECT_EQ(band, expected)
                    << "width " << g.width << " bits " << g.bits << " line " << lineBytes << " half " << s.q.half;
            }
}

TEST(PassMaskCyclic, MatchesPerByteRulesOverGeometries) {
    std::mt19937 rng(12);
    struct Scenario {
        Ring ring;
        int maskLines, startOffset;
        bool applyA, applyB;
    } scenarios[] = {
        {{40, 0, 1, 0}, 3, 0, true, true},
        {{13, 0, 2, 0}, 5, 4, true, false},
        {{29, 0, 3, 0}, 7, -1, false, true},
    };
    for (const Geometry& g : kGeometries)
        for (int lineBytes : kBandLineBytes)
            for (Scenario s : scenarios) {
                s.ring.lineBytes = lineBytes;
                const Bytes a = Random(s.maskLines * g.lineBytes, rng), b = Random(a.size(), rng);
                const CyclicMasks mk{
                    .a = a.data(), .b = b.data(), .width = g.width, .lines = s.maskLines, .lineBytes = g.lineBytes};
                Bytes band = Random(s.ring.lines * lineBytes, rng), expected = band;
                ReferenceCyclic(mk, Rows(g.bits), expected, s.ring, s.startOffset, s.applyA, s.applyB);
                EXPECT_EQ(ApplyCyclicMasks(mk, Rows(g.bits), MakeRing(band, s.ring), s.startOffset, s.applyA, s.applyB),
                          1);
                EXPECT_EQ(band, expected) << "width " << g.width << " bits " << g.bits << " line " << lineBytes;
            }
}

TEST(PassMaskFog, EveryBlockRestartsAtFogLineZero) {
    std::mt19937 rng(13);
    const int blocks = 2, lines = 3, lineBytes = 3601;
    const Bytes fog = Random(lines * kFogLineBytes, rng);
    Bytes data = Random(blocks * lines * lineBytes, rng), expected = data;
    for (int t = 0; t < blocks * lines; ++t)
        for (int j = 0; j < lineBytes; ++j) expected[t * lineBytes + j] &= fog[(t % lines) * 1800 + j % 1800];
    EXPECT_EQ(ApplyFogMaskLines(fog.data(), blocks, data.data(), lines, lineBytes), 1);
    EXPECT_EQ(data, expected);
    // The refusals run on data that is already masked, so only the return values are checked.
    EXPECT_EQ(ApplyFogMaskLines(nullptr, blocks, data.data(), lines, lineBytes), 0);
    EXPECT_EQ(ApplyFogMaskLines(fog.data(), -1, data.data(), lines, lineBytes), 0);
}

// Mask lines whose bytes say which line they are: byte j of line i is 0xF0 | i
// in mask A's first byte and all ones elsewhere, so a band line shows its mask line.
Bytes NumberedMask(int lines, int lineBytes, uint8_t tag) {
    Bytes m(lines * lineBytes, 0xFF);
    // Every other byte stays 0xFF, so ANDing a mask into an all-ones band shows the mask line in
    // the band line's first byte.
    for (int i = 0; i < lines; ++i) m[i * lineBytes] = static_cast<uint8_t>(tag | i);
    return m;
}

TEST(PassMaskStrips, RingAddressingOverlapPeriodAndPhase) {
    const TemplateGeometry tg{.width = 64, .lines = 8, .lineBytes = 8, .copyLines = 8};
    const BandRows flat{.bits = 1, .top = 0, .bottom = 0, .height = 4, .passcount = 4};
    const Bytes a = NumberedMask(16, 8, 0xA0), b = NumberedMask(16, 8, 0x50);

    // bandLines 8, offset 6: logical lines 0, 1 are physical 6, 7 and logical 2 is physical 0.
    Bytes band(8 * 8, 0xFF);
    ASSERT_EQ(ApplyStripMasks(a.data(), b.data(), tg, flat, MakeRing(band, {8, 8, 1, 6}), {.half = 2, .applyA = true}),
              1);
    EXPECT_EQ(band[6 * 8], 0xA0);
    EXPECT_EQ(band[7 * 8], 0xA1);
    EXPECT_EQ(band[0 * 8], 0xA2);
    EXPECT_EQ(band[1 * 8], 0xA3);
    EXPECT_EQ(band[2 * 8], 0xFF);

    // A band of 4 lines with strips of 4: every line carries both masks.
    Bytes shortBand(4 * 8, 0xFF);
    ASSERT_EQ(ApplyStripMasks(a.data(), b.data(), tg, flat, MakeRing(shortBand, {4, 8, 1, 0}),
                              {.half = 2, .applyA = true, .applyB = true}),
              1);
    // Height 4 with pass count 4 gives m = 0, and bottom is 0, so the B strip starts at 4 - 0 - 0
    // - 4 = 0 and covers the same lines as A.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shortBand[i * 8], (0xA0 | i) & (0x50 | i)) << i;

    // A 16-byte band line repeats the 8-byte period: byte 8 uses mask byte 0.
    Bytes wide(16, 0xFF);
    ASSERT_EQ(ApplyStripMasks(a.data(), b.data(), {.width = 64, .lines = 1, .lineBytes = 8, .copyLines = 1}, flat,
                              MakeRing(wide, {1, 16, 1, 0}), {.half = 0}),
              1);
    EXPECT_EQ(wide, Bytes(16, 0xFF));  // half 0 leaves the band
    const Bytes single = NumberedMask(2, 8, 0x30);
    ASSERT_EQ(ApplyStripMasks(single.data(), nullptr, {.width = 64, .lines = 2, .lineBytes = 8, .copyLines = 2}, flat,
                              MakeRing(wide, {1, 16, 1, 0}), {.half = 1, .applyA = true}),
              1);
    EXPECT_EQ(wide[8], 0x30 & 0x31);  // logical lines 0 and 1 are both physical line 0

    // Phase equal to the pass count is phase 0; phase 1 moves the mask.
    Bytes ramp(2 * 16);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 17 + 1);
    const TemplateGeometry tg2{.width = 64, .lines = 2, .lineBytes = 16, .copyLines = 2};
    const BandRows rows2{.bits = 2, .top = 0, .bottom = 0, .height = 8, .passcount = 4};
    // Phase 4 with pass count 4 gives 4 mod 4 = 0, so it must match phase 0 byte for byte.
    Bytes phase0(2 * 40, 0xFF), phase4 = phase0, phase1 = phase0;
    ApplyStripMasks(ramp.data(), nullptr, tg2, rows2, MakeRing(phase0, {2, 40, 1, 0}), {.half = 1, .applyA = true});
    ApplyStripMasks(ramp.data(), nullptr, tg2, rows2, MakeRing(phase4, {2, 40, 1, 0}),
                    {.half = 1, .phase = 4, .applyA = true});
    ApplyStripMasks(ramp.data(), nullptr, tg2, rows2, MakeRing(phase1, {2, 40, 1, 0}),
                    {.half = 1, .phase = 1, .applyA = true});
    EXPECT_EQ(phase4, phase0);
    // The band starts as ones, so byte 0 becomes the mask byte moved by 4, which is ramp[4].
    EXPECT_EQ(phase1[0], ramp[4]);  // 64 / 4 pixels at 2 bits = 4 bytes
}

TEST(PassMaskStrips, BitDepthWithoutMasksLeavesTheBand) {
    const Bytes a(64, 0);
    Bytes band(4 * 8, 0xFF);
    const BandRows four{.bits = 4, .top = 0, .bottom = 0, .height = 4, .passcount = 4};
    // The mask is all zeros, so any masking would clear the band, yet the call still reports 1.
    EXPECT_EQ(ApplyStripMasks(a.data(), a.data(), {.width = 64, .lines = 8, .lineBytes = 8, .copyLines = 8}, four,
                              MakeRing(band, {4, 8, 1, 0}), {.half = 1, .applyA = true, .applyB = true}),
              1);
    EXPECT_EQ(band, Bytes(4 * 8, 0xFF));
}

TEST(PassMaskCyclic, FourthLineWrapsToMaskLineZero) {
    const Bytes a = NumberedMask(3, 8, 0xC0);
    Bytes band(5 * 8, 0xFF);
    const BandRows rows{.bits = 1, .top = 0, .bottom = 0, .height = 4, .passcount = 4};
    ASSERT_EQ(ApplyCyclicMasks({.a = a.data(), .width = 64, .lines = 3, .lineBytes = 8}, rows,
                               MakeRing(band, {5, 8, 1, 0}), 0, true, false),
              1);
    EXPECT_EQ(band[0], 0xC0);
    EXPECT_EQ(band[8], 0xC1);
    EXPECT_EQ(band[16], 0xC2);
    EXPECT_EQ(band[24], 0xC0);
    EXPECT_EQ(band[32], 0xFF);  // H - m = 4 lines only
}

// A band whose lines have no bytes has nothing to AND; the empty tile must
// not be laid out (a copy into a null tile is undefined behaviour).
TEST(PassMaskCyclic, BandOfEmptyLinesIsLeftAlone) {
    const Bytes a(8 * 26, 0x3C);
    Bytes band(118, 0x77);
    const BandRows rows{.bits = 3, .top = 6, .bottom = 1, .height = 55, .passcount = 5};
    // The call still reports success although it writes nothing.
    EXPECT_EQ(ApplyCyclicMasks({.a = a.data(), .width = 64, .lines = 8, .lineBytes = 26}, rows,
                               {.band = band.data(), .lines = 118, .lineBytes = 0, .step = 2}, -4, true, false),
              1);
    EXPECT_EQ(band, Bytes(118, 0x77));
}

TEST(PassMasks, RefuseRequestsOutsideTheirBuffersBeforeTouchingTheBand) {
    const Bytes mask(8 * 8, 0);
    const TemplateGeometry tg{.width = 64, .lines = 8, .lineBytes = 8, .copyLines = 8};
    const BandRows rows{.bits = 1, .top = 0, .bottom = 0, .height = 8, .passcount = 4};
    struct Case {
        const char* name;
        TemplateGeometry g;
        BandRows rows;
        Ring ring;
        StripRequest q;
        bool nullA;
    } cases[] = {
        {"strip taller than the masks", tg, rows, {8, 8, 1, 0}, {.half = 5, .applyA = true}, false},
        {"second half of single-height copies",
         tg,
         rows,
         {8, 8, 1, 0},
         {.half = 1, .applyA = true, .secondHalf = true},
         false},
        {"period wider than the mask lines",
         {.width = 128, .lines = 8, .lineBytes = 8, .copyLines = 8},
         rows,
         {8, 8, 1, 0},
         {.half = 4, .applyA = true},
         false},
        {"line before the ring", tg, rows, {8, 8, 1, -3}, {.half = 1, .applyA = true}, false},
        {"trailing strip above the band", tg, rows, {3, 8, 1, 0}, {.half = 2, .applyB = true}, false},
        {"no pass count",
         tg,
         {.bits = 1, .height = 8, .passcount = 0},
         {8, 8, 1, 0},
         {.half = 1, .applyA = true},
         false},
        {"negative phase", tg, rows, {8, 8, 1, 0}, {.half = 1, .phase = -1, .applyA = true}, false},
        {"missing mask", tg, rows, {8, 8, 1, 0}, {.half = 1, .applyA = true}, true},
        {"empty ring", tg, rows, {0, 8, 1, 0}, {.half = 1, .applyA = true}, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh all-ones band, so an early write by any case shows as a changed
        // byte.
        Bytes band(8 * 8, 0xFF);
        EXPECT_EQ(
            ApplyStripMasks(c.nullA ? nullptr : mask.data(), mask.data(), c.g, c.rows, MakeRing(band, c.ring), c.q), 0)
            << c.name;
        EXPECT_EQ(band, Bytes(8 * 8, 0xFF)) << c.name;
    }
    Bytes band(8 * 8, 0xFF);
    // A null band is refused, even with no mask to apply.
    EXPECT_EQ(ApplyStripMasks(mask.data(), mask.data(), tg, rows, {.band = nullptr, .lines = 8}, {.half = 1}), 0);
    const CyclicMasks cyc{.a = mask.data(), .b = nullptr, .width = 64, .lines = 8, .lineBytes = 8};
    EXPECT_EQ(ApplyCyclicMasks(cyc, rows, MakeRing(band, {8, 8, 1, 0}), 0, true, true), 0);  // B missing
    EXPECT_EQ(ApplyCyclicMasks({.a = mask.data(), .width = 64, .lines = 0, .lineBytes = 8}, rows,
                               MakeRing(band, {8, 8, 1, 0}), 0, true, false),
              0);
    // A period of 16 bytes does not fit in mask lines of 8 bytes.
    EXPECT_EQ(ApplyCyclicMasks({.a = mask.data(), .width = 128, .lines = 1, .lineBytes = 8}, rows,
                               MakeRing(band, {8, 8, 1, 0}), 0, true, false),
              0);
    // A negative step is refused.
    EXPECT_EQ(ApplyCyclicMasks(cyc, rows, MakeRing(band, {8, 8, -1, 0}), 1, true, false), 0);
    // The same band went through every refused cyclic call, so it must still be all ones.
    EXPECT_EQ(band, Bytes(8 * 8, 0xFF));
}

}  // namespace
