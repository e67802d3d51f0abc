// The mask slots of the core layer: the strip slots take their geometry from
// the template loaded last and their lines from the record; the whole-band
// slots take the geometry from their arguments in two orders.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/core_layer.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

CoreDataParam ThreadRecord() {
    CoreDataParam p{};
    p.headkind = 0x1000;
    p.bitsperpixel = 1;
    p.rowspercolor = 2;
    p.passcount = 4;  // plain variant: group 4, 92 lines of 8 bytes
    p.topskip = 1;    // top = 2 lines
    p.printnozzles = 20;
    return p;
}

TEST(PassMaskSlots, StripSlotsUseTheLoadedTemplateAndTheRecord) {
    testsupport::TempDir home;
    testsupport::MakeDirs(home / "Template/THREAD");
    testsupport::WriteFile(home / "Template/THREAD/4P1_2.tb", Bytes(92 * 8, 0x0F));
    testsupport::WriteFile(home / "Template/THREAD/4P1_1.tb", Bytes(92 * 8, 0xF0));
    testsupport::ScopedEnv env("QUORVEL_HOME", home.Path());

    quorvel::CQuorvelCoreLayer layer;
    const CoreDataParam record = ThreadRecord();
    layer.SetCoreDataParam(&record);
    ASSERT_EQ(layer.LoadThreadTemplate(0), 1);
    Bytes maskA(92 * 8), maskB(92 * 8);
    layer.GetTemplateData(maskA.data(), maskB.data(), 64, 0);

    Bytes band(40 * 12, 0xFF);
    ASSERT_EQ(layer.ApplyThreadMask(maskA.data(), maskB.data(), band.data(), 40, 12, 1, 0, 0, 3, 1, 0), 1);
    for (int line = 0; line < 40; ++line) EXPECT_EQ(band[line * 12 + 11], line >= 2 && line < 8 ? 0x0F : 0xFF) << line;

    // 2 x half beyond the 92 mask lines is refused.
    EXPECT_EQ(layer.ApplyThreadMaskShifted2(maskA.data(), maskB.data(), 1, band.data(), 40, 12, 1, 0, 0, 47, 1, 0), 0);
}

TEST(PassMaskSlots, PaddedWaveCopiesServeStripsBeyondTheTemplateLines) {
    // WAVE class 0 at 1 bit: 96 pixels, 16 lines of 12 bytes. Line i of the
    // A file is 0xC0 | i, of the B file 0x30 | i; the copies carry 16 more
    // lines that pass everything (A) and nothing (B).
    testsupport::TempDir home;
    testsupport::MakeDirs(home / "Template/WAVE");
    Bytes fileA(16 * 12), fileB(16 * 12);
    for (int i = 0; i < 16 * 12; ++i) fileA[i] = uint8_t(0xC0 | i / 12), fileB[i] = uint8_t(0x30 | i / 12);
    testsupport::WriteFile(home / "Template/WAVE/2b1.tb", fileA);
    testsupport::WriteFile(home / "Template/WAVE/1b1.tb", fileB);
    testsupport::ScopedEnv env("QUORVEL_HOME", home.Path());

    quorvel::CQuorvelCoreLayer layer;
    CoreDataParam record{};
    record.bitsperpixel = 1, record.rowspercolor = 1, record.passcount = 4;
    record.topskip = 2, record.bottomskip = 1, record.printnozzles = 40;  // top 2, bottom 1, m 0
    record.waveextra = 1;
    layer.SetCoreDataParam(&record);
    layer.SetWaveTemplateClass(0);
    ASSERT_EQ(layer.LoadWaveTemplate(), 1);
    Bytes maskA(32 * 12), maskB(32 * 12);
    ASSERT_NE(layer.GetTemplateDataByMode(maskA.data(), maskB.data(), 0, 0), 0);

    // half 12: strips of 24 lines, A over lines 2 .. 25, B over 35 .. 58.
    Bytes band(60 * 24, 0xFF);
    ASSERT_EQ(layer.ApplyThreadMask(maskA.data(), maskB.data(), band.data(), 60, 24, 1, 0, 0, 12, 1, 1), 1);
    for (int line = 0; line < 60; ++line) {
        int want = 0xFF;
        if (line >= 2 && line < 18) want = 0xC0 | (line - 2);
        if (line >= 35 && line < 51) want = 0x30 | (line - 35);
        if (line >= 51 && line < 59) want = 0x00;
        for (int j : {0, 13, 23}) EXPECT_EQ(band[line * 24 + j], want) << line << "/" << j;
    }

    // Without the padded copies the same strips are taller than the masks.
    record.waveextra = 0;
    layer.SetCoreDataParam(&record);
    EXPECT_EQ(layer.ApplyThreadMask(maskA.data(), maskB.data(), band.data(), 60, 24, 1, 0, 0, 12, 1, 1), 0);
}

TEST(PassMaskSlots, WholeBandSlotsTakeTheirGeometryInTwoOrders) {
    quorvel::CQuorvelCoreLayer layer;
    CoreDataParam record = ThreadRecord();
    record.printnozzles = 18;  // H = 36: lines top .. top + H - 1 = 2 .. 37
    layer.SetCoreDataParam(&record);
    const Bytes maskA = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                         0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    // maskWidth 64, 2 mask lines of 8 bytes.
    Bytes rows(40 * 8, 0xFF), alt(40 * 8, 0xFF);
    ASSERT_EQ(layer.ApplyPassMaskRows(maskA.data(), nullptr, 64, 0, 2, 8, rows.data(), 40, 8, 1, 0, 0, 0, 1, 0), 1);
    ASSERT_EQ(layer.ApplyPassMaskRowsAlt(maskA.data(), nullptr, 2, 8, 64, 0, alt.data(), 40, 8, 1, 0, 0, 0, 1, 0), 1);
    EXPECT_EQ(rows, alt);
    EXPECT_EQ(rows[1 * 8], 0xFF);
    EXPECT_EQ(rows[2 * 8], 0x01);
    EXPECT_EQ(rows[3 * 8 + 7], 0x80);
    EXPECT_EQ(rows[4 * 8], 0x01);
    EXPECT_EQ(rows[37 * 8], 0x10);
    EXPECT_EQ(rows[38 * 8], 0xFF);
    EXPECT_EQ(layer.ApplyPassMaskRows2(maskA.data(), nullptr, 64, 0, 2, 8, nullptr, 40, 8, 1, 0, 0, 0, 1, 0), 0);
}

}  // namespace
