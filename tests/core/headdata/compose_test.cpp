/*
 * Tests the composition routines against their rules: the stripe pattern bytes,
 * ComposeStripeColumns against a bit-by-bit reference, ShiftPassLines against a line-by-line move
 * model, and SplitColorData against hand-worked row tables and per-bit models of the head lines.
 * Refusal tests break one table or size at a time and check that 0 comes back and the buffers are
 * left as they were. The dump tests point QUORVEL_DUMP_DIR at a temporary directory, make its
 * subdirectory first, and look for the bitmap files the calls leave there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "headdata/composition.h"
#include "support/temp_dir.h"

namespace {

using namespace quorvel;
using Bytes = std::vector<uint8_t>;

// Line length in bytes, rounded up to whole 4-byte words: 33 pixels at 1 bit give (33 + 31) / 8 =
// 8, and 21 pixels at 2 bits give 73 / 8 = 9, cleared to 8.
int LineBytes(int pixels, int bits) { return ((pixels * bits + 31) / 8) & ~3; }

Bytes Random(size_t n, std::mt19937& rng) {
    Bytes v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Every field not set here stays zero from the value-initialisation, so skips, stripe pattern and
// shift fields start at 0.
CoreDataParam Record(int bits, int passcount) {
    CoreDataParam p{};
    p.bitsperpixel = static_cast<uint16_t>(bits);
    p.passcount = passcount;
    p.rowspercolor = 1;
    return p;
}

// ---- stripe columns ------------------------------------------------------

TEST(StripePattern, BytesByBitDepthPatternAndLine) {
    // Pattern 1 at one bit alternates 0xAA and 0x55 with the line's parity, and the three rows
    // ending in 0xFF are pattern 5 at one bit, pattern 3 at two bits and pattern 1 at four bits.
    struct Case {
        int bits, pattern, line;
        uint8_t byte;
    } cases[] = {
        {1, 1, 0, 0xAA},  {1, 1, 3, 0x55}, {1, 2, 2, 0x24}, {1, 2, 3, 0x49}, {1, 3, 5, 0x22}, {1, 4, 6, 0x02},
        {1, 4, 15, 0x01}, {2, 1, 1, 0x33}, {2, 2, 2, 0x30}, {1, 5, 0, 0xFF}, {2, 3, 0, 0xFF}, {4, 1, 0, 0xFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripePatternByte(c.bits, c.pattern, c.line), c.byte) << c.bits << " " << c.pattern << " " << c.line;
}

// The composition rules with the right-side stripes placed bit by bit.
void ReferenceCompose(const CoreDataParam& rec, const Bytes& src, Bytes& dst, const StripeLayout& s) {
    const int bits = rec.bitsperpixel, a = s.width;
    // S is the source line's length and D the destination's, both in padded 4-byte words.
    const int S = LineBytes(a, bits);
    const int unit = 8 * bits;
    // Stripe width and margin round down to whole multiples of 8 x bits pixels, so each stripe is
    // a whole number of bytes: a stripe width of 20 at 1 bit gives w = 16 and sb = 2, and at 2
    // bits w = 16 and sb = 4.
    const int w = (uint16_t(s.stripeWidth) / unit) * unit, g = (s.margin / unit) * unit;
    // C is one side's width in pixels: the stripes of every block plus the margin. lb is that side
    // in bytes, which is where the image starts when there is a left side.
    const int C = w * s.blocks + g, sb = w * bits / 8, lb = C * bits / 8, gb = g * bits / 8;
    // Bit 2 of sides asks for the left side and bit 1 for the right.
    const bool left = s.sides & 2, right = s.sides & 1;
    if (!left && !right) return;
    // With both sides and stripe 8, margin 0, one block and a 1-pixel image, C = 8 and D =
    // LineBytes(17, 1) = 48 / 8 = 6, cleared to 4.
    const int D = LineBytes(a + (left && right ? 2 : 1) * C, bits);
    // Skips count in nozzles, so they scale by rows per colour into lines.
    const int top = rec.topskip * rec.rowspercolor, bottom = rec.bottomskip * rec.rowspercolor;
    // m lines are left off the bottom of every block: 10 nozzles x 1 row mod 4 passes gives 2.
    const int m = rec.printnozzles * rec.rowspercolor % rec.passcount;
    for (int p = 0; p < s.blocks; ++p) {
        int lo = 0, hi = s.blockLines;
        // Before the last passcount - 1 passes, stripes start late: with 360 lines, 4 passes, pass
        // 0 and start 0, lo = 360 - 90 = 270.
        if (s.passIndex < rec.passcount - 1)
            lo = s.stripeStart[p] + s.blockLines - (s.blockLines / rec.passcount) * (s.passIndex + 1);
        // In the last passcount - 1 passes, stripes end early: with 12 lines, 4 passes, start -4,
        // pass 9 of lastPass 10, hi = -4 + 3 = -1, so that block gets no stripe.
        if (s.passIndex >= s.lastPass - rec.passcount + 1)
            hi = s.stripeStart[p] + (s.blockLines / rec.passcount) * (s.lastPass - s.passIndex);
        for (int i = top; i < s.blockLines - m - bottom; ++i) {
            // t counts lines across all blocks, and both the source and the destination are
            // indexed by it.
            const int t = p * s.blockLines + i;
            // The image is copied on every composed line before the lo and hi check, so lines
            // outside the stripe range still get their image.
            uint8_t* line = &dst[t * D];
            // The source line's padding is copied too, but never past the line's end.
            for (int k = 0; k < S && (left ? lb : 0) + k < D; ++k) line[(left ? lb : 0) + k] = src[t * S + k];
            // Both bounds are inclusive.
            if (i < lo || i > hi) continue;
            // The pattern is chosen by the line's place inside its block, not by t.
            const uint8_t f = StripePatternByte(bits, rec.stripepattern, i);
            // Left stripes are whole bytes from byte 0, one stripe of sb bytes per block, then the
            // margin up to byte lb.
            if (left)
                for (int k = 0; k < sb; ++k) line[p * sb + k] = f;
            // Right stripes start right after the image's last bit, which need not be a byte
            // boundary, so they are placed bit by bit and ORed into what the copy left.
            if (right)
                for (int j = 0; j < sb; ++j)
                    for (int b = 0; b < 8; ++b)
                        if (f & (0x80 >> b)) {
                            // For a 1-pixel, 1-bit image with both sides, lb = 1, gb = 0 and p = j
                            // = 0, so at = 8 + 1 + b, and the first stripe bit lands at bit 1 of
                            // byte 1, just after the image pixel.
                            const int at = ((left ? lb : 0) + gb + p * sb + j) * 8 + a * bits + b;
                            line[at / 8] |= 0x80 >> (at % 8);
                        }
        }
    }
}

TEST(ComposeStripeColumns, MatchesBitwiseRulesForSidesDepthsAndPasses) {
    std::mt19937 rng(21);
    struct Case {
        int bits, pattern, width, stripeWidth, margin, passIndex, lastPass;
    } cases[] = {
        {1, 3, 33, 16, 8, 0, 10},  {1, 1, 64, 20, 0, 1, 10}, {1, 4, 33, 8, 17, 9, 10},
        {2, 1, 21, 20, 20, 5, 10}, {2, 2, 21, 16, 0, 8, 10}, {2, 7, 40, 32, 16, 0, 2},
    };
    // Negative starts move both bounds up: at pass 0, block 0 gets lo = -4 + 12 - 3 = 5, and in
    // the case with pass 0 of lastPass 2, hi = -4 + 6 = 2 lies below lo, so nothing is striped.
    const int16_t starts[] = {-4, -6};
    for (const Case& c : cases)
        for (int sides = 1; sides <= 3; ++sides) {
            CoreDataParam rec = Record(c.bits, 4);
            rec.stripepattern = static_cast<uint8_t>(c.pattern);
            rec.topskip = 1, rec.bottomskip = 1, rec.printnozzles = 10;  // m = 2
            const StripeLayout layout{.width = c.width,
                                      .blockLines = 12,
                                      .blocks = 2,
                                      .stripeCount = 2,
                                      .stripeStart = starts,
                                      .sides = sides,
                                      .stripeWidth = c.stripeWidth,
                                      .margin = c.margin,
                                      .passIndex = c.passIndex,
                                      .lastPass = c.lastPass};
            // The reference's C for two blocks: 1 bit, stripe 16, margin 8 gives 16 x 2 + 8 = 40,
            // and a 33-pixel image with one side gives D = LineBytes(73, 1) = 12.
            const int C = (c.stripeWidth / (8 * c.bits)) * 8 * c.bits * 2 + (c.margin / (8 * c.bits)) * 8 * c.bits;
            const int D = LineBytes(c.width + (sides == 3 ? 2 : 1) * C, c.bits);
            // 24 lines: two blocks of 12.
            const Bytes src = Random(24 * LineBytes(c.width, c.bits), rng);
            // The destination starts random, so any byte the composition should not touch must
            // keep its value.
            Bytes dst = Random(24 * D, rng), expected = dst;
            ReferenceCompose(rec, src, expected, layout);
            EXPECT_EQ(ComposeStripeColumns(rec, src.data(), dst.data(), layout), 1);
            EXPECT_EQ(dst, expected) << "bits " << c.bits << " width " << c.width << " sides " << sides << " pass "
                                     << c.passIndex;
        }
}

TEST(ComposeStripeColumns, FirstPassStripesOnlyTheLinesTheImageReaches) {
    CoreDataParam rec = Record(1, 4);
    rec.stripepattern = 1;
    // 360 nozzles over 4 passes leave m = 0, and lastPass 100 keeps pass 0 clear of the hi bound,
    // so only lo limits the stripes.
    rec.printnozzles = 360;
    const int16_t start = 0;
    const StripeLayout layout{.width = 8,
                              .blockLines = 360,
                              .blocks = 1,
                              .stripeCount = 1,
                              .stripeStart = &start,
                              .sides = 2,
                              .stripeWidth = 8,
                              .passIndex = 0,
                              .lastPass = 100};
    const Bytes src(360 * 4, 0);
    Bytes dst(360 * 4, 0);  // one stripe byte and the image: 16 pixels, 4 bytes a line
    ASSERT_EQ(ComposeStripeColumns(rec, src.data(), dst.data(), layout), 1);
    EXPECT_EQ(dst[269 * 4], 0);  // lo = 360 - 90 = 270
    EXPECT_EQ(dst[270 * 4], 0xAA);
    EXPECT_EQ(dst[359 * 4], 0x55);
}

TEST(ComposeStripeColumns, StripeWidthRoundsDownToWholeBytes) {
    // One pass and one nozzle give m = 0, so the single line is composed and striped.
    CoreDataParam rec = Record(1, 1);
    rec.stripepattern = 3;
    rec.printnozzles = 1;
    const int16_t start = 0;
    const StripeLayout layout{.width = 8,
                              .blockLines = 1,
                              .blocks = 1,
                              .stripeCount = 1,
                              .stripeStart = &start,
                              .sides = 2,
                              .stripeWidth = 20};
    const Bytes src = {0x3C, 0, 0, 0};
    Bytes dst(4, 0x11);
    ASSERT_EQ(ComposeStripeColumns(rec, src.data(), dst.data(), layout), 1);
    // The destination line is LineBytes(24, 1) = 4 bytes, so only two of the four source bytes fit
    // after the 2-byte stripe.
    EXPECT_EQ(dst, (Bytes{0x88, 0x88, 0x3C, 0}));  // 16 stripe pixels, then the image
}

// Sides 0 still reports success.
TEST(ComposeStripeColumns, NoSidesLeavesTheDestination) {
    CoreDataParam rec = Record(1, 1);
    rec.printnozzles = 2;
    const int16_t start = 0;
    const Bytes src(8, 0xFF);
    Bytes dst(16, 0x5A);
    const StripeLayout layout{.width = 8,
                              .blockLines = 2,
                              .blocks = 1,
                              .stripeCount = 1,
                              .stripeStart = &start,
                              .sides = 0,
                              .stripeWidth = 8};
    EXPECT_EQ(ComposeStripeColumns(rec, src.data(), dst.data(), layout), 1);
    EXPECT_EQ(dst, Bytes(16, 0x5A));
}

TEST(ComposeStripeColumns, ImageCopyStaysInsideItsLine) {
    // A 1-pixel image with a left and a right 8-pixel stripe: the line is 4
    // bytes, so the 4-byte source copy at byte 1 must end at the line's end.
    CoreDataParam rec = Record(1, 1);
    rec.printnozzles = 1;
    const int16_t start = 0;
    const Bytes src = {0x80, 0xEE, 0xEE, 0xEE};
    // Byte 4 lies just past the 4-byte line and must stay 0.
    Bytes dst(5, 0);
    const StripeLayout layout{.width = 1,
                              .blockLines = 1,
                              .blocks = 1,
                              .stripeCount = 1,
                              .stripeStart = &start,
                              .sides = 3,
                              .stripeWidth = 8};
    ASSERT_EQ(ComposeStripeColumns(rec, src.data(), dst.data(), layout), 1);
    EXPECT_EQ(dst[4], 0);
}

TEST(ComposeStripeColumns, RefusesTablesBeyondTheirLimits) {
    CoreDataParam rec = Record(1, 4);
    rec.printnozzles = 4;
    // All 33 entries are zero, so a refusal can only come from the counts, not from the starts.
    const int16_t starts[33] = {};
    const Bytes src(64, 0xFF);
    Bytes dst(256, 0x5A);
    struct Case {
        const char* name;
        int blocks, stripeCount;
        const int16_t* table;
        int passcount;
    } cases[] = {
        {"33 stripes", 1, 33, starts, 4},      {"more blocks than stripes", 3, 2, starts, 4},
        {"no stripe table", 1, 1, nullptr, 4}, {"no pass count", 1, 1, starts, 0},
        {"negative blocks", -1, 1, starts, 4},
    };
    for (const Case& c : cases) {
        rec.passcount = c.passcount;
        const StripeLayout layout{.width = 8,
                                  .blockLines = 4,
                                  .blocks = c.blocks,
                                  .stripeCount = c.stripeCount,
                                  .stripeStart = c.table,
                                  .sides = 3,
                                  .stripeWidth = 8};
        EXPECT_EQ(ComposeStripeColumns(rec, src.data(), dst.data(), layout), 0) << c.name;
    }
    // None of the refused calls wrote anything.
    EXPECT_EQ(dst, Bytes(256, 0x5A));
}

// ---- line shifts ---------------------------------------------------------

// Planes whose line bytes name plane and line: byte = 16 x plane + line + 1.
Bytes NumberedPlanes(int planes, int lines, int lineBytes) {
    Bytes v(planes * lines * lineBytes);
    for (int k = 0; k < planes; ++k)
        for (int l = 0; l < lines; ++l)
            for (int j = 0; j < lineBytes; ++j) v[(k * lines + l) * lineBytes + j] = uint8_t(16 * k + l + 1);
    return v;
}

// The move rule line by line: copy line top + t to top + s + t, then clear it.
void ReferenceMove(Bytes& planes, int plane, int lines, int lineBytes, int top, int H, int s) {
    uint8_t* base = &planes[plane * lines * lineBytes];
    // Lines move from the top of the band down, so when s is less than H a line already moved is
    // read and moved again.
    for (int t = 0; t < H; ++t) {
        for (int j = 0; j < lineBytes; ++j) base[(top + s + t) * lineBytes + j] = base[(top + t) * lineBytes + j];
        for (int j = 0; j < lineBytes; ++j) base[(top + t) * lineBytes + j] = 0;
    }
}

CoreDataParam ShiftRecord(int mode, int enable, int extra, int last) {
    CoreDataParam rec = Record(1, 4);
    rec.colorcount = 2;
    rec.topskip = 3, rec.printnozzles = 3, rec.bottomskip = 1;  // top 3, H 3, bottom 1
    rec.shiftmode = static_cast<uint16_t>(mode);
    rec.shiftenable = static_cast<uint32_t>(enable);
    rec.extrachannels = static_cast<uint32_t>(extra);
    rec.shiftlast = static_cast<int16_t>(last);
    return rec;
}

TEST(ShiftPassLines, MovesThePlanesTheShiftFieldsSelect) {
    struct Case {
        int mode, enable, extra, last, planeLimit, tailPlanes, firstPlane;
        int distance[4];
    } cases[] = {
        {0, 0, 0, 0, 0, 1, 0, {1, 1, 0, -2}},  // colours by bottom, tail by bottom - H
        {2, 1, 0, 0, 3, 0, 0, {3, 3, 3, 0}},   // planes below the limit by H
        {2, 1, 1, 0, 4, 0, 2, {0, 3, 3, 3}},   // from firstPlane - 1
        {2, 1, 1, 1, 0, 1, 0, {0, 0, 3, 3}},   // extra planes by H
        {3, 1, 1, 1, 0, 0, 0, {0, 0, 3, 3}},   // no tail planes: as mode 2
        {3, 1, 1, 1, 0, 1, 0, {3, 3, 6, 0}},   // colours by H, the rest but the tail by 2H
        {1, 1, 1, 1, 4, 1, 1, {0, 0, 0, 0}},   // mode 1: nothing
    };
    const int lines = 16, lineBytes = 4;
    for (const Case& c : cases) {
        const CoreDataParam rec = ShiftRecord(c.mode, c.enable, c.extra, c.last);
        Bytes planes = NumberedPlanes(4, lines, lineBytes), expected = planes;
        for (int k = 0; k < 4; ++k)
            if (c.distance[k]) ReferenceMove(expected, k, lines, lineBytes, 3, 3, c.distance[k]);
        ShiftPassLines(rec, planes.data(), lines, lineBytes, c.planeLimit, 4, c.tailPlanes, c.firstPlane, 0);
        EXPECT_EQ(planes, expected) << "mode " << c.mode << " enable " << c.enable << " extra " << c.extra;
    }
}

TEST(ShiftPassLines, AMoveShorterThanTheBandMovesContentTwice) {
    CoreDataParam rec = Record(1, 4);
    rec.colorcount = 1;
    rec.topskip = 1, rec.printnozzles = 4, rec.bottomskip = 2;  // top 1, H 4, move by bottom = 2
    Bytes planes = NumberedPlanes(1, 8, 2);
    ShiftPassLines(rec, planes.data(), 8, 2, 0, 1, 0, 0, 0);
    const Bytes lineByte = {1, 0, 0, 0, 0, 2, 3, 8};  // L0 = line 1, L1 = line 2 end at top + 4, top + 5
    for (int l = 0; l < 8; ++l) EXPECT_EQ(planes[l * 2], lineByte[l]) << l;
}

TEST(ShiftPassLines, AMoveByNoLinesKeepsTheBand) {
    // In mode 0 the colours move by bottom, here 0, and no tail planes are given.
    CoreDataParam rec = ShiftRecord(0, 0, 0, 0);
    rec.bottomskip = 0;
    Bytes planes = NumberedPlanes(4, 16, 4);
    const Bytes before = planes;
    ShiftPassLines(rec, planes.data(), 16, 4, 0, 4, 0, 0, 0);
    EXPECT_EQ(planes, before);
}

TEST(ShiftPassLines, RefusesMovesOutsideThePlanes) {
    struct Case {
        const char* name;
        int mode, enable, extra, last, planeLimit, planeLines;
    } cases[] = {
        {"limit beyond the planes", 2, 1, 0, 0, 5, 16},
        {"band moved below the plane", 3, 1, 1, 1, 0, 11},
    };
    for (const Case& c : cases) {
        Bytes planes = NumberedPlanes(4, c.planeLines, 4);
        const Bytes before = planes;
        EXPECT_EQ(ShiftPassLines(ShiftRecord(c.mode, c.enable, c.extra, c.last), planes.data(), c.planeLines, 4,
                                 c.planeLimit, 4, 1, 1, 0),
                  0)
            << c.name;
        // A refused call changes no plane.
        EXPECT_EQ(planes, before) << c.name;
    }
}

TEST(ShiftPassLines, DumpsEveryPlaneUnlessShiftingIsOff) {
    testsupport::TempDir dir;
    testsupport::MakeDirs(dir / "QVtemp");
    testsupport::ScopedEnv dump("QUORVEL_DUMP_DIR", dir.Path());
    Bytes planes = NumberedPlanes(4, 16, 4);
    // The last argument, 3, is the number in the dump file names. Mode 1 leaves no picture behind.
    EXPECT_EQ(ShiftPassLines(ShiftRecord(1, 1, 1, 1), planes.data(), 16, 4, 4, 4, 1, 1, 3), 1);
    EXPECT_FALSE(testsupport::Exists(dir / "QVtemp/EEEX03_0color.bmp"));
    // This call returns 0 and still leaves one picture for each of the four planes.
    EXPECT_EQ(ShiftPassLines(ShiftRecord(2, 1, 0, 0), planes.data(), 16, 4, 3, 4, 0, 0, 3), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(testsupport::Exists(dir / ("QVtemp/EEEX03_" + std::to_string(i) + "color.bmp"))) << i;
}

// ---- colour split --------------------------------------------------------

struct SplitBuffers {
    // Both stores start at 0xEE, so bytes a call does not write stay visible.
    Bytes partStore, outStore;
    std::vector<uint8_t*> parts, out;
    // Each pointer marks a fixed stride into its store, as the split functions take one pointer
    // per part and per output.
    SplitBuffers(int partCount, int partBytes, int outCount, int outBytes)
        : partStore(partCount * partBytes, 0xEE), outStore(outCount * outBytes, 0xEE) {
        for (int i = 0; i < partCount; ++i) parts.push_back(&partStore[i * partBytes]);
        for (int i = 0; i < outCount; ++i) out.push_back(&outStore[i * outBytes]);
    }
};

CoreDataParam SplitRecord(int bits, int rowsPerColor, int nozzles) {
    // One pass, with rows per colour and nozzles per row taken from the arguments.
    CoreDataParam rec = Record(bits, 1);
    rec.rowspercolor = static_cast<uint16_t>(rowsPerColor);
    rec.nozzlesperrow = static_cast<uint16_t>(nozzles);
    return rec;
}

TEST(SplitColorData, PartsTakeTheColourLinesOfTheirForm) {
    // Two colours, 3 nozzles per row; every source line's bytes carry its number.
    struct Case {
        int rowsPerColor, pairMode, alternate, passIndex;
        // rows lists, for each part, the source lines of its three rows. With two colours there
        // are as many parts as rows per colour. With alternate set, pass 2 swaps the first two
        // parts and the last two, while pass 1 keeps the order.
        std::vector<std::vector<int>> rows;
    } cases[] = {
        {8,
         0,
         0,
         0,
         {{3, 4, 5}, {9, 10, 11}, {6, 7, 8}, {0, 1, 2}, {15, 16, 17}, {21, 22, 23}, {18, 19, 20}, {12, 13, 14}}},
        {4, 1, 0, 0, {{0, 2, 4}, {1, 3, 5}, {6, 8, 10}, {7, 9, 11}}},
        {4, 1, 1, 2, {{1, 3, 5}, {0, 2, 4}, {7, 9, 11}, {6, 8, 10}}},
        {4, 1, 1, 1, {{0, 2, 4}, {1, 3, 5}, {6, 8, 10}, {7, 9, 11}}},
        {4, 0, 0, 0, {{3, 4, 5}, {0, 1, 2}, {9, 10, 11}, {6, 7, 8}}},
        {2, 0, 0, 0, {{0, 1, 2}, {3, 4, 5}}},
    };
    const int N = 3, lineBytes = 4;
    for (const Case& c : cases) {
        Bytes src(2 * 4 * N * lineBytes);
        // Each source byte holds its line number, so a part's row byte tells which source line it
        // took.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i / lineBytes);
        const int parts = static_cast<int>(c.rows.size());
        SplitBuffers buf(parts, N * lineBytes, parts, 16 * 4);
        const SplitRequest req{.lineBytes = lineBytes,
                               .forward = 1,
                               .columns = 16,
                               .colors = 2,
                               .passIndex = c.passIndex,
                               .dumpWidth = 16,
                               .pairMode = c.pairMode,
                               .alternate = c.alternate};
        ASSERT_EQ(SplitColorData(SplitRecord(2, c.rowsPerColor, N), src.data(), buf.parts.data(), buf.out.data(), req),
                  1);
        for (int p = 0; p < parts; ++p)
            for (int r = 0; r < N; ++r)
                EXPECT_EQ(buf.parts[p][r * lineBytes], c.rows[p][r])
                    << "rows per colour " << c.rowsPerColor << " part " << p << " row " << r;
    }
}

TEST(SplitColorData, PixelTwoAtColumnZeroSetsOneHeadLineBit) {
    const int N = 16, lineBytes = 4;
    Bytes src(N * lineBytes, 0);
    src[0] = 0x80;  // pixel 0 of row 0 has value 2
    SplitBuffers buf(1, N * lineBytes, 1, 2 * N * lineBytes);
    const SplitRequest req{.lineBytes = lineBytes, .forward = 1, .columns = 16, .colors = 1};
    // Two rows per colour with one colour gives a single part.
    ASSERT_EQ(SplitColorData(SplitRecord(2, 2, N), src.data(), buf.parts.data(), buf.out.data(), req), 1);
    Bytes expected(buf.outStore.size(), 0);
    // Value 2 has only its high bit, which goes to bit r % 8 = 0 of byte r / 8 = 0 of column 0's
    // head line. The low-bit plane, N = 16 bits further on, stays clear.
    expected[0] = 1;
    EXPECT_EQ(buf.outStore, expected);
}

TEST(SplitColorData, HeadLinesHoldBothBitPlanesOfEachColumn) {
    std::mt19937 rng(31);
    // F = LineBytes(20, 2) = 71 / 8 = 8 bytes per head line: the 2N = 40 bits of both planes,
    // padded to words.
    const int N = 20, lineBytes = 5, columns = 19, F = LineBytes(N, 2);
    for (int forward = 0; forward <= 1; ++forward) {
        const Bytes src = Random(2 * N * lineBytes, rng);
        SplitBuffers buf(2, N * lineBytes, 2, 2 * N * lineBytes);  // the cleared run covers the head lines
        const SplitRequest req{.lineBytes = lineBytes, .forward = forward, .columns = columns, .colors = 2};
        ASSERT_EQ(SplitColorData(SplitRecord(2, 2, N), src.data(), buf.parts.data(), buf.out.data(), req), 1);
        for (int i = 0; i < 2; ++i) {
            Bytes expected(columns * F, 0);
            for (int j = 0; j < columns; ++j)
                for (int r = 0; r < N; ++r) {
                    // Pixel j is two bits of byte j / 4, taken from the top down: j = 5 reads bits
                    // 5 and 4 of byte 1.
                    const int v = (src[(i * N + r) * lineBytes + j / 4] >> (6 - 2 * (j % 4))) & 3;
                    // A backward split writes the columns into the head lines in reverse order.
                    uint8_t* line = &expected[(forward ? j : columns - 1 - j) * F];
                    // High bits fill bits 0 to N - 1 of the head line, low bits N to 2N - 1, each
                    // counted from bit 0 of a byte upward.
                    if (v & 2) line[r / 8] |= 1 << (r % 8);
                    if (v & 1) line[(N + r) / 8] |= 1 << ((N + r) % 8);
                }
            EXPECT_EQ(Bytes(buf.out[i], buf.out[i] + columns * F), expected) << "forward " << forward << " part " << i;
        }
    }
}

TEST(SplitColorData, PairingFormTakesTwoBitsEverySecondColumn) {
    std::mt19937 rng(32);
    // Each output row holds half the columns: LineBytes(16, 2) = 63 / 8 = 7, cleared to 4 bytes.
    const int N = 3, lineBytes = 8, columns = 32, rowBytes = LineBytes(columns / 2, 2);
    // Output i reads part i / 8 + 2 x partRows[i]: beyond 8 outputs the odd parts.
    struct Case {
        int colors;
        std::vector<uint16_t> partRows;
    } cases[] = {
        {2, {0, 1, 1, 0, 1, 0, 0, 1}},                          // 4 parts, 8 outputs
        {4, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0}},  // 8 parts, 16 outputs
    };
    for (const Case& c : cases) {
        const int parts = 2 * c.colors, outputs = 4 * c.colors;  // 2P outputs, P = colours x 4 / 2
        CoreDataParam rec = SplitRecord(2, 4, N);
        // Start columns cycle 0, 1, 2, so an output starts at column 0, 1 or 2 and steps by 2.
        for (int i = 0; i < outputs; ++i) rec.splitstart[i] = static_cast<uint16_t>(i % 3);
        const Bytes src = Random(c.colors * 2 * N * lineBytes, rng);
        SplitBuffers buf(parts, N * lineBytes, outputs, N * lineBytes);
        const SplitRequest req{.lineBytes = lineBytes,
                               .forward = 1,
                               .partRows = c.partRows.data(),
                               .columns = columns,
                               .colors = c.colors,
                               .planeMode = 1};
        ASSERT_EQ(SplitColorData(rec, src.data(), buf.parts.data(), buf.out.data(), req), 1);
        for (int i = 0; i < outputs; ++i) {
            const uint8_t* part = buf.parts[i / 8 + 2 * c.partRows[i]];
            Bytes expected(N * rowBytes, 0);
            for (int r = 0; r < N; ++r)
                for (int j = rec.splitstart[i]; j < columns; j += 2) {
                    // The two bits start j % 4 + 1 bits below the top of byte j / 4: j = 1 takes
                    // bits 5 and 4, and j = 2 takes bits 4 and 3.
                    const int two = ((part[r * lineBytes + j / 4] << (j % 4 + 1)) & 0xFF) >> 6;
                    // Output pixel j / 2 goes to byte j / 8 at shift 6 - 2 x ((j / 2) % 4): j = 5
                    // lands in byte 0 at shift 2.
                    expected[r * rowBytes + j / 8] |= two << (6 - 2 * ((j / 2) % 4));
                }
            EXPECT_EQ(Bytes(buf.out[i], buf.out[i] + N * rowBytes), expected) << c.colors << " colours, output " << i;
        }
    }
}

TEST(SplitColorData, RefusesTablesAndSizesItCannotServe) {
    const int N = 4, lineBytes = 4;
    const Bytes src(64 * N * lineBytes, 0xFF);
    const uint16_t partRows[80] = {};
    // Output 7 would read part 0 + 2 x 3 = 6, and two colours give four parts.
    const uint16_t farRows[8] = {0, 0, 0, 0, 0, 0, 0, 3};
    struct Case {
        const char* name;
        int bits, rowsPerColor, nozzles, colors, columns, planeMode;
        const uint16_t* rows;
    } cases[] = {
        {"outputs beyond the 33 start columns", 2, 8, N, 5, 16, 1, partRows},
        {"part pair beyond the parts", 2, 4, N, 2, 16, 1, farRows},
        {"no part pair table", 2, 4, N, 2, 16, 1, nullptr},
        {"columns beyond the part lines", 2, 2, N, 1, 17, 0, partRows},
        {"head line too short for both planes", 1, 2, 32, 1, 16, 0, partRows},
        {"negative colours", 2, 2, N, -1, 16, 0, partRows},
    };
    for (const Case& c : cases) {
        // Buffers far larger than any case needs, so a refusal can come only from the tables and
        // sizes.
        SplitBuffers buf(40, 32 * lineBytes, 80, 64 * lineBytes);
        const SplitRequest req{.lineBytes = lineBytes,
                               .forward = 1,
                               .partRows = c.rows,
                               .columns = c.columns,
                               .colors = c.colors,
                               .planeMode = c.planeMode};
        EXPECT_EQ(SplitColorData(SplitRecord(c.bits, c.rowsPerColor, c.nozzles), src.data(), buf.parts.data(),
                                 buf.out.data(), req),
                  0)
            << c.name;
        // Only the parts are checked to be left as they were.
        EXPECT_EQ(buf.partStore, Bytes(buf.partStore.size(), 0xEE)) << c.name;
    }
}

TEST(SplitColorData, DumpsPartsAndHeadLines) {
    testsupport::TempDir dir;
    testsupport::MakeDirs(dir / "QVtemp");
    testsupport::ScopedEnv dump("QUORVEL_DUMP_DIR", dir.Path());
    const int N = 16, lineBytes = 4;
    const Bytes src(2 * N * lineBytes, 0x1B);
    SplitBuffers buf(2, N * lineBytes, 2, 2 * N * lineBytes);
    const SplitRequest req{
        .lineBytes = lineBytes, .forward = 1, .columns = 16, .colors = 2, .passIndex = 7, .dumpWidth = 16};
    ASSERT_EQ(SplitColorData(SplitRecord(2, 2, N), src.data(), buf.parts.data(), buf.out.data(), req), 1);
    for (const char* name :
         {"Part_Color_07_0color.bmp", "Part_Color_07_1color.bmp", "xxx_Color_07_0color.bmp", "xxx_Color_07_1color.bmp"})
        EXPECT_TRUE(testsupport::Exists(dir / (std::string("QVtemp/") + name))) << name;
}

}  // namespace
