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
    for (int line = 0; line < 40; ++line)
        EXPECT_EQ(band[line * 12 + 11], line >= 2 && line < 8 ? 0x0F : 0xFF) << line;

    // 2 x half beyond the 92 mask lines is refused.
    EXPECT_EQ(layer.ApplyThreadMaskShifted2(maskA.data(), maskB.data(), 1, band.data(), 40, 12, 1, 0, 0, 47, 1, 0), 0);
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
