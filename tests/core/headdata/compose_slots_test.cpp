// The composition slots hand their arguments, in slot order, and the
// record to the operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/core_layer.h"
#include "headdata/composition.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two passes, two rows per colour, stripes on, and shift mode 2 enabled, so composition, shifting
// and splitting all change the data they are given.
CoreDataParam Record() {
    CoreDataParam p{};
    p.bitsperpixel = 2;
    p.passcount = 2;
    p.rowspercolor = 2;
    p.nozzlesperrow = 16;
    p.printnozzles = 8;
    p.topskip = 1;
    p.colorcount = 1;
    p.stripepattern = 2;
    p.shiftmode = 2;
    p.shiftenable = 1;
    return p;
}

// Byte i holds i x 7 + 3 mod 256, so neighbouring bytes differ and a byte that is moved or dropped
// shows.
Bytes Numbered(size_t n) {
    Bytes v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// The layer slot, reading the record set on it, and the free function given a StripeLayout of the
// same values must write the same bytes. The slot's arguments after the destination run in the
// layout's field order: width 30, 20 block lines, 2 blocks, 2 stripes, the starts, sides 3, stripe
// width 16, margin 8, pass 0, last pass 5.
TEST(CompositionSlots, StripeColumnsFollowTheSlotArguments) {
    quorvel::CQuorvelCoreLayer layer;
    const CoreDataParam record = Record();
    layer.SetCoreDataParam(&record);
    const int16_t starts[2] = {0, 1};
    const Bytes src = Numbered(2 * 20 * 8);
    Bytes viaSlot(2 * 20 * 24, 0), direct = viaSlot;
    ASSERT_EQ(layer.ComposeStripeColumns(src.data(), 30, 20, viaSlot.data(), 2, 2, starts, 3, 16, 8, 0, 5), 1);
    const quorvel::StripeLayout layout{.width = 30,
                                       .blockLines = 20,
                                       .blocks = 2,
                                       .stripeCount = 2,
                                       .stripeStart = starts,
                                       .sides = 3,
                                       .stripeWidth = 16,
                                       .margin = 8,
                                       .passIndex = 0,
                                       .lastPass = 5};
    ASSERT_EQ(quorvel::ComposeStripeColumns(record, src.data(), direct.data(), layout), 1);
    EXPECT_EQ(viaSlot, direct);
    // Guards against both paths writing nothing and still matching.
    EXPECT_NE(viaSlot, Bytes(viaSlot.size(), 0));
}

TEST(CompositionSlots, ShiftAndSplitFollowTheSlotArguments) {
    quorvel::CQuorvelCoreLayer layer;
    const CoreDataParam record = Record();
    layer.SetCoreDataParam(&record);

    Bytes planes = Numbered(3 * 40 * 4), direct = planes;
    // The slot's arguments are passed to the free function in the same order, after the record.
    layer.ShiftPassLines(planes.data(), 40, 4, 2, 3, 1, 1, 0);
    quorvel::ShiftPassLines(record, direct.data(), 40, 4, 2, 3, 1, 1, 0);
    EXPECT_EQ(planes, direct);
    // The shift must have moved some lines for the match to mean anything.
    EXPECT_NE(planes, Numbered(3 * 40 * 4));

    const Bytes src = Numbered(2 * 16 * 8);
    Bytes partsA(2 * 16 * 8), outA(4 * 16 * 8), partsB = partsA, outB = outA;
    // Each part is 16 lines of 8 bytes, 128 bytes apart, and each output slot is 256 bytes.
    uint8_t* pa[2] = {partsA.data(), partsA.data() + 128};
    uint8_t* oa[2] = {outA.data(), outA.data() + 256};
    uint8_t* pb[2] = {partsB.data(), partsB.data() + 128};
    uint8_t* ob[2] = {outB.data(), outB.data() + 256};
    ASSERT_EQ(layer.SplitColorData(src.data(), pa, oa, 8, 0, nullptr, 32, 1, 0, 32, 0, 0, 1, 0), 1);
    // The request names only lineBytes 8, forward 0, 32 columns, one colour and dump width 32, and
    // must give the same parts and head lines as the slot call.
    const quorvel::SplitRequest req{.lineBytes = 8, .forward = 0, .columns = 32, .colors = 1, .dumpWidth = 32};
    ASSERT_EQ(quorvel::SplitColorData(record, src.data(), pb, ob, req), 1);
    EXPECT_EQ(partsA, partsB);
    EXPECT_EQ(outA, outB);
    EXPECT_NE(outA, Bytes(outA.size(), 0));
}

}  // namespace
