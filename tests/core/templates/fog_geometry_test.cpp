// Head heights, strengths and fog line counts read from the record.
#include "templates/fog_geometry.h"

#include <gtest/gtest.h>

#include "support/job_file.h"

namespace {

using namespace quorvel;

// One head configuration; Record lays these six fields over the MakeParam defaults.
struct Head {
    uint16_t kind, rows, colours, dpi;
    uint32_t rounding, half;
};

CoreDataParam Record(const Head& h) {
    CoreDataParam p = testsupport::MakeParam();
    p.headkind = h.kind;
    p.rowspercolor = h.rows;
    p.colorcount = h.colours;
    p.dpiclass = h.dpi;
    p.linerounding = h.rounding;
    p.halfheight = h.half;
    return p;
}

// In the case comments, c is rowspercolor x colorcount: 2 x 4 gives 8 and 4 x 8 gives 32.
TEST(FogGeometry, HeadHeightByKind) {
    struct Case {
        Head head;
        int64_t lines;
    } cases[] = {
        {{0x1000, 2, 4, 16, 0, 0}, 180},                                   // c = 8 with dpi class 16
        {{0x1000, 4, 8, 8, 0, 0}, 720},                                    // c = 32
        {{0x1000, 4, 4, 8, 0, 0}, 360},                                    // c = 16 without rounding
        {{0x1000, 4, 4, 8, 1, 0}, 180},                                    // c = 16 with rounding
        {{0x1000, 1, 4, 8, 0, 0}, 90},                                     // one row, dpi class 8
        {{0x1000, 2, 2, 32, 0, 0}, 180}, {{0x1000, 4, 8, 32, 0, 1}, 360},  // half height by dpi class
        {{0x1000, 4, 8, 16, 0, 1}, 180}, {{0x1000, 4, 8, 8, 0, 1}, 90},   {{0x3000, 4, 4, 8, 0, 0}, 360},
        {{0x3000, 4, 4, 16, 0, 1}, 180}, {{0x4000, 2, 4, 8, 0, 0}, 90},   {{4, 4, 1, 8, 0, 0}, 1020},
        {{7, 2, 1, 8, 0, 0}, 510},       {{0x300, 2, 1, 8, 0, 0}, 254},   {{0x101, 2, 1, 8, 0, 0}, 127},
        {{48, 2, 1, 8, 0, 0}, 192},      {{80, 2, 1, 8, 0, 0}, 264},      {{0x8000, 2, 1, 8, 0, 0}, 64},
        {{0x5000, 2, 1, 8, 0, 0}, 180},
    };
    // The head kind is printed in hex on a failure so the case can be found.
    for (const Case& c : cases) EXPECT_EQ(HeadLinesByKind(Record(c.head)), c.lines) << std::hex << c.head.kind;
}

TEST(FogGeometry, HeadHeightForCacheAndByWidth) {
    CoreDataParam p = Record({0x1000, 2, 4, 16, 0, 0});
    p.nozzlesperrow = 256;
    p.printnozzles = 180;
    // The second argument divides the height: 180 / 2 = 90 for this record.
    EXPECT_EQ(HeadLinesForCache(p, 2), 90);
    // A divisor of 0 gives no value instead of a line count.
    EXPECT_EQ(HeadLinesForCache(p, 0), std::nullopt);
    EXPECT_EQ(HeadLinesByWidth(p, 0), 180);  // the divisor is not used here
    p.halfheight = 1;
    EXPECT_EQ(HeadLinesForCache(p, 1), 90);  // c = 8 is not 16
    EXPECT_EQ(HeadLinesByWidth(p, 1), 90);
    p.colorcount = 8;
    EXPECT_EQ(HeadLinesForCache(p, 2), 90);  // c = 16: 180 / 2
    p.dpiclass = 32;
    EXPECT_EQ(HeadLinesForCache(p, 3), 120);

    p = Record({0x3000, 2, 4, 8, 0, 0});
    p.nozzlesperrow = 256;
    // For head kind 0x3000 this record gives 128 with divisor 2, halved to 64 once halfheight is
    // set; kind 0x2000 is not halved.
    EXPECT_EQ(HeadLinesForCache(p, 2), 128);
    p.halfheight = 1;
    EXPECT_EQ(HeadLinesForCache(p, 2), 64);
    p.headkind = 0x2000;
    EXPECT_EQ(HeadLinesForCache(p, 2), 128);

    p = Record({0x4000, 2, 4, 8, 0, 0});
    // Kind 0x4000 with 2 rows, 4 colours and dpi class 8 has 90 lines by kind; divisor 3 gives 30.
    EXPECT_EQ(HeadLinesByWidth(p, 3), 30);
    EXPECT_EQ(HeadLinesByWidth(p, 0), std::nullopt);
}

TEST(FogGeometry, LineCountRoundingAndDoubling) {
    CoreDataParam p = Record({0x1000, 2, 4, 16, 0, 0});
    p.passmultiple = 1;
    p.passcount = 4;
    // 30 % of 180 is 54, cut down to 52, the highest multiple of passcount 4 not above it.
    EXPECT_EQ(FogLineCount(p, 30, 180, 0), 52);    // 54 cut to a multiple of 4
    // Strength 250 is capped at 100, which gives the whole 180 lines.
    EXPECT_EQ(FogLineCount(p, 250, 180, 0), 180);  // strength capped at 100
    // With strength 0, a fourth argument of 4 yields 4 lines and 0 yields 0.
    EXPECT_EQ(FogLineCount(p, 0, 180, 4), 4);
    EXPECT_EQ(FogLineCount(p, 0, 180, 0), 0);
    p.passmultiple = 0;
    // A passmultiple of 0 gives no value instead of a count.
    EXPECT_EQ(FogLineCount(p, 30, 180, 0), std::nullopt);

    p.passmultiple = 1;
    struct Case {
        uint16_t rows, colours;
        uint32_t rounding;
        int64_t lines;
    } cases[] = {
        {4, 4, 1, 56},  // 16 rows: multiple of 8
        {4, 6, 1, 60},  // 24 rows: multiple of 12
        {4, 8, 1, 64},  // 32 rows: multiple of 16
        {2, 4, 1, 52},  // 8 rows: no rounding
        {4, 4, 0, 52},  // rounding off
    };
    // Each case rounds 52 up to a multiple set by the total rows: 16 rows to 56, 24 to 60 and 32
    // to 64. Eight rows, or linerounding 0, leave 52.
    for (const Case& c : cases) {
        p.rowspercolor = c.rows;
        p.colorcount = c.colours;
        p.linerounding = c.rounding;
        EXPECT_EQ(RoundFogLinesByWidth(p, 52), c.lines) << c.rows * c.colours;
    }
    p.headkind = 0x3000;
    p.heightdouble = 1;
    // With heightdouble set on head kind 0x3000, the 52 lines double to 104.
    EXPECT_EQ(RoundFogLinesByWidth(p, 52), 104);
}

TEST(FogGeometry, Strengths) {
    CoreDataParam p = testsupport::MakeParam();
    p.fogpercent0 = 11, p.fogpercent1 = 22, p.fogpercent2 = 33;
    const int byKind[] = {4, 8, 12, 4};
    const int byMode1[] = {50, 80, 100, 30};
    const int byMode0[] = {11, 22, 33, 11};
    // By kind and in mode 0, variant 3 gives the same as variant 0. Modes 1 and 2 agree for each
    // variant, and mode 3 is 100 for every variant.
    for (uint16_t variant = 0; variant < 4; ++variant) {
        p.templatevariant = variant;
        EXPECT_EQ(FogStrengthByKind(p), byKind[variant]);
        EXPECT_EQ(FogStrengthForMode(p, 1), byMode1[variant]);
        EXPECT_EQ(FogStrengthForMode(p, 2), byMode1[variant]);
        EXPECT_EQ(FogStrengthForMode(p, 0), byMode0[variant]);
        EXPECT_EQ(FogStrengthForMode(p, 3), 100);
    }
}

}  // namespace
