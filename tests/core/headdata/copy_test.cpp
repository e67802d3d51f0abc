// CopyHeadData: the channel streams of the eight members and their checks.
#include "headdata/head_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <string>
#include <vector>

#include "frame/core_layer.h"
#include "headdata/bit_transpose.h"
#include "support/temp_dir.h"

#include "support/simd_levels.h"

namespace {

using namespace quorvel;

// Source planes whose bytes say where they come from: plane k, line i, byte
// x holds (k, i, x) packed into one byte where the test needs it, and the
// full identity is kept beside.
struct Rig {
    HeadCopyParam d{};
    std::vector<uint8_t> source;
    std::vector<uint8_t> output;
    int64_t lineBytes = 0;

    void Build(int channels, int64_t lb, int planeLines, uint32_t outputBytes) {
        lineBytes = lb;
        d.channels = channels;
        d.planelines = planeLines;
        source.resize(static_cast<size_t>(channels * planeLines * lb));
        for (size_t b = 0; b < source.size(); ++b) source[b] = Byte(b);
        output.assign(outputBytes, 0xEE);  // cleared by every accepted call
        d.source = source.data();
        d.output = output.data();
        d.outputbytes = outputBytes;
    }
    // A pattern that differs between neighbouring bytes, lines and planes.
    static uint8_t Byte(size_t at) { return static_cast<uint8_t>(at * 7 + at / 97); }
    uint8_t At(int plane, int64_t line, int64_t x) const {
        return source[static_cast<size_t>((d.firstline + d.planelines * plane + line) * lineBytes + x)];
    }
};

TEST(CopyColumnPairs, TwoPlanesOfFourBytesAlternateTheStartColumn) {
    Rig rig;
    rig.d.headkind = 0x1000;
    rig.d.planebytes = 4;
    rig.d.endline = 2;
    rig.Build(2, 4, 10, 40);
    ASSERT_EQ(CopyHeads(rig.d), 1);
    auto p = [&](int k, int i, int x) { return rig.At(k, i, x); };
    const std::vector<uint8_t> expected = {
        p(0, 0, 0), p(0, 0, 1), p(1, 0, 0), p(1, 0, 1), p(0, 0, 2), p(0, 0, 3), p(1, 0, 2), p(1, 0, 3),
        p(0, 1, 1), p(0, 1, 2), p(1, 1, 1), p(1, 1, 2), p(0, 1, 3), p(0, 2, 0), p(1, 1, 3), p(1, 2, 0),
    };
    EXPECT_EQ(std::vector<uint8_t>(rig.output.begin(), rig.output.begin() + 16), expected);
    for (size_t b = 16; b < rig.output.size(); ++b) ASSERT_EQ(rig.output[b], 0) << b;
}

TEST(CopyColumnPairs, LastColumnOfTheLastPlaneLineGivesOneByte) {
    Rig rig;
    rig.d.headkind = 0x1000;
    rig.d.planebytes = 4;
    rig.d.endline = 2;
    rig.Build(1, 4, 2, 7);  // line 1 has no next line in a 2-line plane: 4 + 3 bytes
    ASSERT_EQ(CopyHeads(rig.d), 1);
    EXPECT_EQ(rig.output[6], rig.At(0, 1, 3));
    rig.d.outputbytes = 6;
    EXPECT_EQ(CopyHeads(rig.d), 0);
}

TEST(CopyColumnPairs, PairedOrdersOf0x1000And0x3000) {
    for (int head : {0x1000, 0x3000}) {
        Rig rig;
        rig.d.headkind = head;
        rig.d.paired = 1;
        rig.d.planebytes = 2;
        rig.d.endline = 1;
        rig.Build(2, 4, 4, 8);
        ASSERT_EQ(CopyHeads(rig.d), 1);
        auto a = [&](int x) { return rig.At(0, 0, x); };
        auto b = [&](int x) { return rig.At(1, 0, x); };
        const std::vector<uint8_t> expected = head == 0x1000 ? std::vector<uint8_t>{a(0), a(1), b(0), b(1)}
                                                             : std::vector<uint8_t>{a(0), b(0), a(1), b(1)};
        EXPECT_EQ(std::vector<uint8_t>(rig.output.begin(), rig.output.begin() + 4), expected) << head;
    }
}

// The column-pair stream written plainly from its rules: line i from column
// i mod 2 in steps of 2, every slot's two bytes, the second byte of the last
// column taken from the next line while the plane has one.
// `interleaved` (the 0x3000 paired order): the slots go in twos, first bytes
// then second bytes.
std::vector<uint8_t> PairModel(const Rig& rig, const std::vector<int>& slots, bool interleaved = false) {
    std::vector<uint8_t> out;
    const int64_t columns = rig.d.planebytes;
    const size_t group = interleaved ? 2 : 1;
    for (int64_t i = 0; i < rig.d.endline; ++i)
        for (int64_t j = i % 2; j < columns; j += 2)
            for (size_t g = 0; g < slots.size(); g += group) {
                for (size_t p = g; p < g + group; ++p) out.push_back(rig.At(slots[p], i, j));
                for (size_t p = g; p < g + group; ++p) {
                    if (j + 1 < columns) out.push_back(rig.At(slots[p], i, j + 1));
                    else if (i + 1 < rig.d.planelines) out.push_back(rig.At(slots[p], i + 1, 0));
                }
            }
    return out;
}

// Sizes around the vector blocks of 8 planes by 8 and 16 pairs: whole and
// partial blocks, plane counts beside a multiple of 8, lines whose last pair
// joins the next line's first byte or stands alone, the last plane line, and
// more lines than the runs handed to the transpose at once; and the 0x3000
// paired order, which interleaves each two planes byte by byte.
TEST(CopyColumnPairs, StreamsMatchAPerColumnModel) {
    struct Case {
        int channels;
        int planebytes;
        int lines;
        int planeLines;
        bool paired;
        int head = 0x1000;
    } cases[] = {
        {8, 48, 12, 20, false},         {8, 48, 12, 12, false},       {16, 48, 9, 9, true},
        {12, 50, 7, 10, false},         {8, 47, 6, 8, false},         {9, 33, 5, 6, false},
        {24, 64, 4, 5, true},           {3, 20, 5, 6, false},         {8, 16, 3, 3, false},
        {32, 98, 3, 4, false},          {8, 48, 70, 70, false},  // lines beyond one batch of runs
        {8, 48, 12, 20, true, 0x3000},  {12, 47, 7, 8, true, 0x3000}, {2, 33, 40, 40, true, 0x3000},
        {8, 180, 70, 70, true, 0x3000},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.head) + ", " + std::to_string(c.channels) + " planes of " +
                                 std::to_string(c.planebytes) + (c.paired ? " paired" : "");
        Rig rig;
        rig.d.headkind = c.head;
        rig.d.paired = c.paired ? 1 : 0;
        rig.d.planebytes = c.planebytes;
        rig.d.endline = c.lines;
        rig.Build(c.channels, (c.planebytes + 3) / 4 * 4, c.planeLines, 0);
        std::vector<int> slots;
        for (int k = 0; k < c.channels / (c.paired ? 2 : 1); ++k) {
            slots.push_back(k);
            if (c.paired) slots.push_back(k + c.channels / 2);
        }
        const std::vector<uint8_t> expected = PairModel(rig, slots, c.head == 0x3000 && c.paired);
        rig.output.assign(expected.size() + 5, 0xEE);
        rig.d.output = rig.output.data();
        rig.d.outputbytes = static_cast<uint32_t>(rig.output.size());
        ASSERT_EQ(CopyHeads(rig.d), 1) << what;
        EXPECT_EQ(std::vector<uint8_t>(rig.output.begin(), rig.output.begin() + expected.size()), expected) << what;
        for (size_t b = expected.size(); b < rig.output.size(); ++b) ASSERT_EQ(rig.output[b], 0) << what;
    }
}

// The two planes whose first bytes the bit interleave merged into `two`.
std::pair<int, int> Deinterleave(const uint8_t two[2]) {
    int a = 0, b = 0;
    for (int t = 0; t < 4; ++t) {
        a |= ((two[0] >> (7 - 2 * t)) & 1) << (4 + t) | ((two[1] >> (7 - 2 * t)) & 1) << t;
        b |= ((two[0] >> (6 - 2 * t)) & 1) << (4 + t) | ((two[1] >> (6 - 2 * t)) & 1) << t;
    }
    return {a, b};
}

// Which plane went first, second, ... into a one-line stream whose planes
// hold their own number in byte 0: the first bytes of the column-pair slots,
// of the line-block stretches, or the planes merged into each bit-interleaved
// slot.
std::vector<int> OrderSeen(const Rig& rig) {
    std::vector<int> seen;
    if (rig.d.headkind == 0x4000) {
        for (int m = 0; m < rig.d.channels / 2; ++m) {
            const auto [a, b] = Deinterleave(rig.output.data() + 2 * m);
            seen.push_back(a);
            seen.push_back(b);
        }
        return seen;
    }
    const int stride = rig.d.linemode == 1 ? 180 : 2;
    for (int k = 0; k < rig.d.channels; ++k) seen.push_back(rig.output[stride * k]);
    return seen;
}

Rig OrderRig(int head, int linemode, int channels, uint8_t arrangement) {
    Rig rig;
    rig.d.headkind = head;
    rig.d.linemode = linemode;
    rig.d.arrangement = arrangement;
    if (head == 0x4000) {  // 24-byte lines, of which 23 are interleaved
        rig.d.planebytes = 24;
        rig.d.endline = 1;
        rig.Build(channels, 24, 1, channels / 2 * 23 * 2);
    } else if (linemode == 1) {  // one block of four 48-byte lines
        rig.d.endline = 4;
        rig.Build(channels, 48, 4, channels * 180);
    } else {
        rig.d.planebytes = 2;
        rig.d.endline = 1;
        rig.Build(channels, 4, 1, 2 * channels);
    }
    for (int k = 0; k < channels; ++k) rig.source[k * rig.d.planelines * rig.lineBytes] = static_cast<uint8_t>(k);
    return rig;
}

std::vector<int> Iota(int from, int to) {
    std::vector<int> v(to - from);
    std::iota(v.begin(), v.end(), from);
    return v;
}
std::vector<int> Cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
template <class... More>
std::vector<int> Cat(std::vector<int> a, const std::vector<int>& b, const More&... more) {
    return Cat(Cat(std::move(a), b), more...);
}

// Orders worked out from the reorder rules, one row per rule or exception.
TEST(CopyHeadData, ChannelOrderTable) {
    struct Case {
        const char* what;
        int head;
        int linemode;
        int channels;
        uint8_t arrangement;
        int chanfactor;
        uint32_t feedcheck;
        uint32_t keeporder;
        uint16_t groupfactor;
        uint16_t pairstart;
        std::vector<int> order;
    } cases[] = {
        {"pairs: 16 channels, A = 8", 0x1000, 0, 16, 1, 8, 0, 0, 1, 0, Cat(Iota(8, 16), Iota(0, 8))},
        {"pairs: 24, rotate by 6", 0x1000, 0, 24, 3, 24, 0, 0, 1, 0, Cat(Iota(18, 24), Iota(0, 18))},
        {"pairs: 24, feedcheck 6", 0x1000, 0, 24, 3, 24, 6, 0, 1, 0, Iota(0, 24)},
        {"pairs: 24, keeporder", 0x1000, 0, 24, 3, 24, 0, 1, 1, 0, Iota(0, 24)},
        {"pairs: 24, keeporder with groupfactor 2", 0x1000, 0, 24, 3, 12, 0, 1, 2, 0, Cat(Iota(18, 24), Iota(0, 18))},
        {"pairs: 32, k <-> k+18", 0x1000, 0, 32, 9, 32, 0, 0, 1, 0,
         Cat(Iota(18, 24), Iota(6, 18), Iota(0, 6), Iota(24, 32))},
        {"pairs: unknown arrangement", 0x1000, 0, 24, 4, 24, 0, 0, 1, 0, Iota(0, 24)},
        {"0x3000 pairs: 16", 0x3000, 0, 16, 1, 16, 0, 0, 1, 0, Cat(Iota(6, 12), Iota(0, 6), Iota(12, 16))},
        {"0x3000 pairs: 24, feedcheck 6", 0x3000, 0, 24, 7, 24, 6, 0, 1, 0, Iota(0, 24)},
        {"0x3000 pairs: 24, k <-> k+6", 0x3000, 0, 24, 7, 24, 0, 0, 1, 0, Cat(Iota(6, 12), Iota(0, 6), Iota(12, 24))},
        {"0x3000 pairs: 24, keeporder with groupfactor 2", 0x3000, 0, 24, 3, 12, 0, 1, 2, 0, Iota(0, 24)},
        {"0x4000 pairs: 32, A = 8", 0x4000, 0, 32, 1, 8, 0, 0, 1, 0,
         Cat(Iota(16, 24), Iota(8, 16), Iota(0, 8), Iota(24, 32))},
        {"0x4000 pairs: groupfactor 2", 0x4000, 0, 32, 1, 4, 0, 0, 2, 0, Iota(0, 32)},
        {"blocks: 16, A' = 6", 0x1000, 1, 16, 1, 6, 0, 0, 1, 0, Cat(Iota(6, 12), Iota(0, 6), Iota(12, 16))},
        {"blocks: 16, keeporder", 0x1000, 1, 16, 1, 6, 0, 1, 1, 0, Iota(0, 16)},
        {"blocks: 24, rotate by 8", 0x1000, 1, 24, 3, 24, 0, 0, 1, 0, Cat(Iota(16, 24), Iota(0, 16))},
        {"blocks: 24, keeporder with groupfactor 2", 0x1000, 1, 24, 3, 12, 0, 1, 2, 0, Cat(Iota(16, 24), Iota(0, 16))},
        {"blocks: 24, keeporder", 0x1000, 1, 24, 3, 24, 0, 1, 1, 0, Iota(0, 24)},
        {"blocks: 24, k <-> k+8", 0x1000, 1, 24, 7, 24, 0, 0, 1, 0, Cat(Iota(8, 16), Iota(0, 8), Iota(16, 24))},
        {"blocks: 24, k <-> k+16", 0x1000, 1, 24, 8, 24, 0, 0, 1, 0, Cat(Iota(16, 24), Iota(8, 16), Iota(0, 8))},
        {"blocks: 32, rotate by 8", 0x1000, 1, 32, 3, 32, 0, 0, 1, 0, Cat(Iota(24, 32), Iota(0, 24))},
        {"blocks: 32, k <-> k+16 for k < 16", 0x1000, 1, 32, 5, 32, 0, 0, 1, 0, Cat(Iota(16, 32), Iota(0, 16))},
        {"blocks: 32, k <-> k+24", 0x1000, 1, 32, 9, 32, 0, 0, 1, 0, Cat(Iota(24, 32), Iota(8, 24), Iota(0, 8))},
        {"0x3000 blocks: 16, A' = 6", 0x3000, 1, 16, 1, 6, 0, 0, 1, 0, Cat(Iota(6, 12), Iota(0, 6), Iota(12, 16))},
        {"0x3000 blocks: 16, keeporder", 0x3000, 1, 16, 1, 6, 0, 1, 1, 0, Iota(0, 16)},
        {"0x3000 blocks: 16, groupfactor 2", 0x3000, 1, 16, 1, 3, 0, 0, 2, 0, Iota(0, 16)},
        {"0x3000 blocks: 32, rotate by 6", 0x3000, 1, 32, 3, 32, 0, 0, 1, 0,
         Cat(Iota(18, 24), Iota(0, 18), Iota(24, 32))},
        {"0x3000 blocks: 24, keeporder with groupfactor 2", 0x3000, 1, 24, 3, 12, 0, 1, 2, 0, Iota(0, 24)},
        {"0x4000 blocks: arrangement 3 keeps", 0x4000, 1, 32, 3, 8, 0, 0, 1, 0, Iota(0, 32)},
        {"0x4000 blocks: A = 8", 0x4000, 1, 32, 1, 8, 0, 0, 1, 0,
         Cat(Iota(16, 24), Iota(8, 16), Iota(0, 8), Iota(24, 32))},
        // Swaps in turn: k = 4 .. 15 with 16 .. 27, then 16 .. 19 (holding
        // planes 4 .. 7 by then) with 28 .. 31.
        {"0x4000 blocks: pairstart 4, A = 20", 0x4000, 1, 32, 7, 10, 0, 0, 2, 4,
         Cat(Iota(0, 4), Iota(16, 28), Iota(28, 32), Iota(8, 16), Iota(4, 8))},
    };
    for (const Case& c : cases) {
        Rig rig = OrderRig(c.head, c.linemode, c.channels, c.arrangement);
        rig.d.chanfactor = c.chanfactor;
        rig.d.groupfactor = c.groupfactor;
        rig.d.headfactor = 1;
        rig.d.feedcheck = c.feedcheck;
        rig.d.keeporder = c.keeporder;
        rig.d.pairstart = c.pairstart;
        ASSERT_EQ(CopyHeads(rig.d), 1) << c.what;
        EXPECT_EQ(OrderSeen(rig), c.order) << c.what;
    }
}

TEST(CopyColumnPairs, OrderThatReachesBeyondTheChannelsIsRefused) {
    Rig rig = OrderRig(0x1000, 0, 16, 1);
    rig.d.chanfactor = 12;  // k <-> k+8 for k < 12 would output planes 16 to 19
    rig.d.groupfactor = 1;
    rig.d.headfactor = 1;
    const auto before = rig.output;
    EXPECT_EQ(CopyHeads(rig.d), 0);
    EXPECT_EQ(rig.output, before);
}

TEST(CopyHeadData, RefusesDescriptorsThatLeaveTheBuffers) {
    struct Refusal {
        const char* what;
        void (*spoil)(Rig&);
    } refusals[] = {
        {"more than 32 channels", [](Rig& r) { r.d.channels = 33; }},
        {"negative channels", [](Rig& r) { r.d.channels = -1; }},
        {"negative plane bytes", [](Rig& r) { r.d.planebytes = -4; }},
        {"end before first line", [](Rig& r) { r.d.firstline = 3; }},
        {"null source", [](Rig& r) { r.d.source = nullptr; }},
        {"null output", [](Rig& r) { r.d.output = nullptr; }},
        {"stream past the output", [](Rig& r) { r.d.outputbytes = 15; }},
        {"lines past the source",
         [](Rig& r) {
             r.d.endline = 10;
             r.d.outputbytes = 1000;
         }},
        // Fields at the top of their range, whose products leave 64 bits.
        {"largest plane lines and bytes", [](Rig& r) { r.d.planelines = INT32_MAX, r.d.planebytes = INT32_MAX; }},
        {"largest first line", [](Rig& r) { r.d.firstline = INT32_MAX - 1, r.d.endline = INT32_MAX; }},
        {"largest plane bytes", [](Rig& r) { r.d.planebytes = INT32_MAX - 1, r.d.planelines = INT32_MAX; }},
        {"column groups over the largest sizes",
         [](Rig& r) {
             r.d.headkind = 0x2000, r.d.groupcount = 1, r.d.planebytes = INT32_MAX, r.d.endline = INT32_MAX;
         }},
        {"bit interleave over the most lines",
         [](Rig& r) { r.d.headkind = 0x4000, r.d.planebytes = INT32_MAX, r.d.endline = INT32_MAX; }},
    };
    for (const auto& refusal : refusals) {
        Rig rig;
        rig.d.headkind = 0x1000;
        rig.d.planebytes = 4;
        rig.d.endline = 2;
        rig.Build(2, 4, 3, 16);
        rig.output.resize(1000, 0xEE);
        rig.d.output = refusal.what == std::string("null output") ? nullptr : rig.output.data();
        refusal.spoil(rig);
        const auto before = rig.output;
        EXPECT_EQ(CopyHeads(rig.d), 0) << refusal.what;
        EXPECT_EQ(rig.output, before) << refusal.what;
    }
}

// Column groups against the rule: per line, per pair j, channel k and group
// l, the 2 bytes at 2j + l x (planebytes / groupcount) of plane k, or zeros
// for channels from A' on. All channels active (the groups as planes of
// their own, 8 or more of them) and some inactive; group widths with an odd
// byte left over.
TEST(CopyColumnGroups, StreamsMatchTheGroupRule) {
    struct Case {
        int channels, planebytes, groupcount, lines, chanfactor;
    } cases[] = {
        {2, 8, 2, 2, 1}, {2, 8, 2, 2, 2}, {6, 48, 3, 5, 6}, {4, 50, 4, 3, 4}, {3, 36, 1, 40, 3}, {12, 24, 3, 2, 12},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.d.headkind = 0x2000;
        rig.d.planebytes = c.planebytes;
        rig.d.groupcount = c.groupcount;
        rig.d.endline = c.lines;
        rig.d.chanfactor = c.chanfactor;
        rig.d.groupfactor = 1;
        const int per = c.planebytes / c.groupcount;
        const int pairs = per / 2;
        rig.Build(c.channels, c.planebytes, c.lines, uint32_t(c.lines * pairs * c.channels * c.groupcount * 2 + 3));
        ASSERT_EQ(CopyHeads(rig.d), 1) << c.channels << " x " << c.groupcount;
        std::vector<uint8_t> expected;
        for (int line = 0; line < c.lines; ++line)
            for (int j = 0; j < pairs; ++j)
                for (int k = 0; k < c.channels; ++k)
                    for (int l = 0; l < c.groupcount; ++l)
                        for (int b = 0; b < 2; ++b)
                            expected.push_back(k < c.chanfactor ? rig.At(k, line, j * 2 + l * per + b) : 0);
        expected.resize(rig.output.size(), 0);
        EXPECT_EQ(rig.output, expected) << c.channels << " x " << c.groupcount;
    }
}

TEST(CopyLineBlocks, PlainAndPairedBlocks) {
    for (uint8_t paired : {0, 1}) {
        Rig rig;
        rig.d.headkind = 0x1000;
        rig.d.linemode = 1;
        rig.d.paired = paired;
        rig.d.endline = 8;  // two blocks of four 48-byte lines
        const int n = 2;
        const uint32_t stretch = n * 180;
        rig.Build(n, 48, 8, 2 * stretch * (paired ? 2 : 1));
        ASSERT_EQ(CopyHeads(rig.d), 1) << int(paired);
        for (int b = 0; b < 2; ++b) {
            const uint8_t* block = rig.output.data() + b * stretch * (paired ? 2 : 1);
            auto a = [&](int k, int x) { return rig.source[k * 8 * 48 + b * 192 + x]; };
            if (!paired) {
                for (int k = 0; k < n; ++k)
                    for (int x = 0; x < 180; ++x) ASSERT_EQ(block[k * 180 + x], a(k, x));
                continue;
            }
            for (int j = 0; j < 180; j += 2) {
                const uint8_t* at = block + 2 * j;
                ASSERT_EQ(at[0], a(0, j));
                ASSERT_EQ(at[1], a(0, j + 1));
                ASSERT_EQ(at[2], a(1, j));
                ASSERT_EQ(at[3], a(1, j + 1));
            }
            for (uint32_t x = stretch; x < 2 * stretch; ++x) ASSERT_EQ(block[x], 0) << "stretch " << b;
        }
    }
}

TEST(CopyBlocks512, ActivePlanesFillEightChunksPerBlock) {
    Rig rig;
    rig.d.headkind = 0x2000;
    rig.d.linemode = 1;
    rig.d.planebytes = 256;
    rig.d.endline = 16;  // two blocks
    rig.d.chanfactor = 3;
    rig.d.groupfactor = 1;
    rig.Build(3, 256, 16, 2 * 4096);
    ASSERT_EQ(CopyHeads(rig.d), 1);
    for (int b = 0; b < 2; ++b)
        for (int k = 0; k < 8; ++k)
            for (int x = 0; x < 512; x += 37) {
                const uint8_t want = k < 3 ? rig.source[k * 16 * 256 + b * 512 + x] : 0;
                ASSERT_EQ(rig.output[b * 4096 + k * 512 + x], want) << b << " " << k;
            }
    rig.d.chanfactor = 4;  // a fourth plane that the source does not hold
    EXPECT_EQ(CopyHeads(rig.d), 0);
}

// The bit-interleaving members against a plain model: merge planes 2m and
// 2m + 1 byte by byte, then stream 45 columns of the merged lines.
std::vector<uint8_t> ModelInterleave(const Rig& rig, int64_t lines) {
    const int merged = rig.d.channels / 2;
    auto mergedByte = [&](int m, int64_t i, int64_t x) -> uint8_t {
        if (i >= lines || x >= 46) return 0;
        uint8_t two[2];
        InterleaveBits(rig.At(2 * m, i, x / 2), rig.At(2 * m + 1, i, x / 2), two);
        return two[x % 2];
    };
    std::vector<uint8_t> out;
    for (int64_t i = 0; i < lines; ++i)
        for (int64_t j = i % 2; j < 45; j += 2)
            for (int m = 0; m < merged; ++m) {
                out.push_back(mergedByte(m, i, j));
                if (j != 44 || i + 1 >= rig.d.planelines) {
                    out.push_back(mergedByte(m, i, j + 1));
                    continue;
                }
                // The merged planes lie one after the other: the line after
                // a plane's last is the next plane's first, and after the
                // last plane the working area holds zeros.
                if (i + 1 < lines) out.push_back(mergedByte(m, i + 1, 0));
                else out.push_back(m + 1 < merged ? mergedByte(m + 1, 0, 0) : 0);
            }
    return out;
}

// A 0x4000 copy of lines of 24 bytes, of which 23 are interleaved.
Rig BitRig(int linemode, int endline) {
    Rig rig;
    rig.d.headkind = 0x4000;
    rig.d.linemode = linemode;
    rig.d.planebytes = 24;
    rig.d.endline = endline;
    return rig;
}

TEST(CopyBitInterleave, PairsAndBlocksMatchThePlainModel) {
    for (int linemode : {0, 1}) {
        Rig rig = BitRig(linemode, 3);
        rig.d.groupfactor = 2;  // no swap for pairs; blocks swap from pairstart to A - 1
        rig.d.chanfactor = 16;
        rig.d.headfactor = 1;
        rig.d.pairstart = 16;  // empty swap range
        rig.Build(32, 24, 4, 4096);
        ASSERT_EQ(CopyHeads(rig.d), 1) << linemode;
        const auto expected = ModelInterleave(rig, 3);
        ASSERT_EQ(std::vector<uint8_t>(rig.output.begin(), rig.output.begin() + expected.size()), expected) << linemode;
        for (size_t b = expected.size(); b < rig.output.size(); ++b) ASSERT_EQ(rig.output[b], 0);
    }
}

TEST(CopyBitInterleave, LastLineOfAMergedPlaneReadsTheNextPlanesFirstLine) {
    Rig rig;
    rig.d.headkind = 0x4000;
    rig.d.planebytes = 24;
    rig.d.endline = 1;
    rig.d.groupfactor = 2;
    rig.Build(32, 24, 5, 4096);  // planelines 5: the next-line rule applies on line 0
    ASSERT_EQ(CopyHeads(rig.d), 1);
    // Line 0, column 44 of merged plane m: byte 44, then byte 0 of the
    // working area's next line: merged plane m + 1's first line (planes 2m +
    // 2 and 2m + 3), and after the sixteenth plane a zero.
    const size_t at = 22 * 16 * 2;
    for (int m = 0; m < 16; ++m) {
        uint8_t next[2] = {0, 0};
        if (m < 15) InterleaveBits(rig.At(2 * m + 2, 0, 0), rig.At(2 * m + 3, 0, 0), next);
        EXPECT_EQ(rig.output[at + 2 * m + 1], next[0]) << m;
    }
}

// The head takes 32 planes merged into 16: with fewer planes the stream still
// holds all 16 merged planes, a position without a plane being blank. Three
// planes whose byte 0 is F0, 00 and 0F give, in column 0 of the one line,
// merged plane 0 = F0 with 00 = AA 00 and merged plane 1 = 0F with a blank =
// 00 AA, then zeros. With A = 2 below n = 3, planes 0 and 1 trade places
// with the blank positions 16 and 17: merged plane 0 is blank and merged
// plane 8 = AA 00. Every stream is 23 columns x 16 planes x 2 bytes.
TEST(CopyBitInterleave, FewerThan32PlanesLeaveTheirPositionsBlank) {
    struct Case {
        const char* name;
        uint16_t chanfactor;  // A, with groupfactor and headfactor 1 (arrangement 1)
        std::vector<uint8_t> column0;
    } cases[] = {
        {"A = n", 3, {0xAA, 0x00, 0x00, 0xAA}},
        {"A below n", 2, {0x00, 0x00, 0x00, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0x00}},
    };
    for (const Case& c : cases) {
        for (int linemode : {0, 1}) {
            Rig rig = BitRig(linemode, 1);
            rig.d.arrangement = 1;
            rig.d.groupfactor = 1, rig.d.headfactor = 1, rig.d.chanfactor = c.chanfactor;
            rig.Build(3, 24, 1, 800);
            std::fill(rig.source.begin(), rig.source.end(), 0);
            rig.source[0] = 0xF0, rig.source[2 * 24] = 0x0F;
            ASSERT_EQ(CopyHeads(rig.d), 1) << c.name;
            std::vector<uint8_t> want(800, 0);
            std::copy(c.column0.begin(), c.column0.end(), want.begin());
            EXPECT_EQ(rig.output, want) << c.name << ", linemode " << linemode;
            // One byte short of the 736 bytes of the stream: refused.
            rig.d.outputbytes = 735;
            EXPECT_EQ(CopyHeads(rig.d), 0) << c.name;
        }
    }
}

// The pair, pair-byte and interleave kernels of every level inside the
// members give the plain level's stream: the 256-bit pair kernel too on a
// machine whose own level is higher.
TEST(CopyHeadData, EveryLevelGivesThePlainStream) {
    struct Case {
        const char* name;
        int head, linemode, channels, planebytes, lines;
        bool paired;
    } cases[] = {
        {"0x1000 pairs", 0x1000, 0, 8, 48, 70, false},
        {"0x1000 paired", 0x1000, 0, 16, 47, 9, true},
        {"0x1000 pairs, 24 planes", 0x1000, 0, 24, 64, 12, false},
        {"0x3000 paired", 0x3000, 0, 8, 180, 70, true},
        {"column groups", 0x2000, 0, 8, 96, 10, false},
        {"0x1000 paired line blocks", 0x1000, 1, 8, 48, 16, true},
        {"0x4000 pairs", 0x4000, 0, 32, 24, 5, false},
        {"0x4000 blocks of 6 planes", 0x4000, 1, 6, 24, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ExpectSameAtEveryLevel([&c](platform::SimdLevel level) {
            Rig rig;
            rig.d.headkind = c.head;
            rig.d.linemode = c.linemode;
            rig.d.paired = c.paired ? 1 : 0;
            rig.d.planebytes = c.planebytes;
            rig.d.endline = c.lines;
            rig.d.groupcount = 2, rig.d.groupfactor = 1, rig.d.headfactor = 1, rig.d.chanfactor = c.channels;
            const int64_t lb = c.linemode == 1 && c.head != 0x4000 ? 48
                               : c.head == 0x2000                  ? c.planebytes
                                                                   : (c.planebytes + 3) / 4 * 4;
            rig.Build(c.channels, lb, c.lines + 1, 1 << 18);
            EXPECT_EQ(CopyHeads(rig.d, level), 1);
            return rig.output;
        });
    }
}

TEST(CopyHeadData, SlotKeepsTheCopyStateAndDumpsPlanes) {
    testsupport::TempDir dir;
    testsupport::MakeDirs(dir / "OutTemp");
    testsupport::ScopedEnv env("QUORVEL_DUMP_DIR", dir.Path());
    CQuorvelCoreLayer layer;
    EXPECT_EQ(layer.CopyHeadData(nullptr), 0);
    Rig rig;
    rig.d.headkind = 0x1000;
    rig.d.planebytes = 4;
    rig.d.endline = 2;
    rig.d.passnumber = 3;
    rig.d.dumpbits = 2;
    rig.Build(2, 4, 10, 40);
    EXPECT_EQ(layer.CopyHeadData(&rig.d), 1);
    for (int k = 0; k < 2; ++k) {
        const auto bytes = testsupport::ReadFile(dir / ("OutTemp/CopyData_H_03_" + std::to_string(k) + "color.bmp"));
        EXPECT_EQ(bytes.size(), 1078u + 16 * 2) << k;  // 16 pixels wide, 2 rows, 8-bit picture
    }
}

}  // namespace
