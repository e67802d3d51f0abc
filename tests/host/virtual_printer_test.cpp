// The virtual printer against the library: source planes go through the
// library's rotation and copy with descriptors filled as the print server
// fills them, and the decoder must give back exactly the dots each member
// carries. Hand-worked stream layouts check the copy's inverse on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/library.h"
#include "host/virtual_printer.h"
#include "tests/support/simd_levels.h"

namespace {

using host::VirtualPrinter;

// What a member leaves out of the stream by its layout.
enum class Loss {
    kNone,
    kLastRow,        // 1-bit mirrored, odd rows: the exchanged halves never place the last row
    kMergeTail,      // bit-interleaved copies: merged byte 45, line bits 180 and on, is never sent
    kFromChannel12,  // 0x3000 with 16 channels: the rotation's channel limit is 12
};

// One row of kShapes: the head kind and layout fields that Pass copies into the rotation and copy
// descriptors, the source size (width pixels by rows rows, one plane per channel), and the loss
// that Expected masks out.
struct Shape {
    const char* name;
    int headkind;
    // 1 gives a 288-line area unit and, except for 0x4000, byte columns; 0 gives a 144-line unit.
    int unit288;
    int direction;
    int reverse;
    int bitoffset;
    int extraoffset;
    int channels;
    // Source pixels per row; also the rotation's srcwidth and imagelines, so the area holds one
    // line per pixel column, rounded up to the unit.
    int width;
    int rows;
    // 1 together with kind 0x1000 or 0x3000 selects line blocks; those lines are at least 48
    // bytes, and Pass then keeps planebytes equal to lineBytes.
    int linemode;
    int paired;
    int arrangement;
    int keeporder;
    int feedcheck;
    // Which bits Expected clears because the layout cannot carry them.
    Loss loss;
};

// Kinds whose source planes hold 2 bits per pixel; every other kind is read as 1 bit per pixel.
bool TwoBit(int kind) { return kind == 0x1000 || kind == 0x3000 || kind == 0x4000; }
// Rounds v up to a multiple of unit, e.g. Up(1001, 144) = 1008 and Up(41, 4) = 44; needs v >= 0
// and unit > 0.
int Up(int v, int unit) { return (v + unit - 1) / unit * unit; }

// Random source planes (zero after the row's last pixel), and buffers and
// descriptors as the print server fills them.
struct Pass {
    // The descriptors keep pointers into this object's vectors, so a Pass has to stay where it was
    // built for as long as they are used.
    Pass(const Shape& s, uint32_t seed) : shape(s) {
        const int bits = TwoBit(s.headkind) ? 2 : 1;
        // Row length in bytes, rounded up to whole 32-bit words: 2-bit width 1001 is 2002 bits,
        // (2002 + 31) / 8 = 254, and & ~3 gives 252.
        rowBytes = ((bits * s.width + 31) / 8) & ~3;
        std::mt19937 rng(seed);
        planes.assign(size_t(s.channels), std::vector<uint8_t>(size_t(s.rows) * rowBytes));
        for (auto& plane : planes)
            for (int r = 0; r < s.rows; ++r)
                for (int x = 0; x < rowBytes; ++x) {
                    // Pixel bits that fall in byte x. The mask 0xFF00 >> bitsHere, cut to 8 bits,
                    // keeps the top bitsHere bits: byte 250 of that row has 2 bits (mask 0xC0),
                    // and byte 251 has 0 (mask 0x00), so padding is always zero.
                    const int bitsHere = std::clamp(bits * s.width - 8 * x, 0, 8);
                    plane[size_t(r * rowBytes + x)] = uint8_t(rng() & (0xFF00u >> bitsHere));
                }
        // Source pointers are taken only after every plane is sized, so no later assign can move
        // them.
        for (auto& plane : planes) sources.push_back(plane.data());
        // Every channel starts with line offset 0, group 0 and state 0; FollowsPerChannelOffsets
        // overwrites offsets before Arrange.
        offsets.assign(size_t(s.channels), 0);
        groups.assign(size_t(s.channels), 0);
        state.assign(size_t(s.channels), 0);

        // Byte columns give each row a whole byte per line. Otherwise a line is a bit column of
        // bitoffset + 2 x rows bits: rows 92 and bitoffset 0 give (184 + 31) / 32 x 4 = 24 bytes.
        const bool byteColumns = s.unit288 == 1 && s.headkind != 0x4000;
        const bool lineBlocks = s.linemode == 1 && (s.headkind == 0x1000 || s.headkind == 0x3000);
        lineBytes = byteColumns ? Up(s.rows, 4) : (s.bitoffset + 2 * s.rows + 31) / 32 * 4;
        // Line blocks need lines of 48 bytes or more, the same stride PlaneLineBytes uses.
        if (lineBlocks) lineBytes = std::max(lineBytes, 48);
        // Width 1001 gives 1008 lines with the 144 unit and 1152 with the 288 unit; the extra
        // lines are the padding that the offsets tests move columns into.
        areaLines = Up(s.width, s.unit288 == 1 ? 288 : 144);

        rotate.limitbase = 1;
        rotate.headkind = s.headkind;
        rotate.unit288 = s.unit288;
        rotate.direction = s.direction;
        rotate.sources = sources.data();
        rotate.srcwidth = s.width;
        rotate.srcrows = s.rows;
        rotate.imagelines = s.width;
        rotate.outlinebytes = lineBytes;
        rotate.groupsize = 1;
        rotate.bitoffset = s.bitoffset;
        rotate.extraoffset = s.extraoffset;
        rotate.stepfactor = 1;
        rotate.reverse = uint8_t(s.reverse);
        rotate.channelcount = s.channels;
        rotate.channelfactor = s.channels;
        rotate.groupcols = 1;
        rotate.grouprows = 1;
        // One array serves both directions, so offsets written by a test reach whichever one the
        // rotation reads.
        rotate.offsetsback = rotate.offsetsfwd = offsets.data();
        rotate.grouplines = rotate.groupnumbers = groups.data();
        rotate.phasestate = rotate.posstate = state.data();
        // One plane per channel, areaLines lines of lineBytes each, zeroed so that lines and bytes
        // the rotation skips stay zero.
        area.assign(size_t(s.channels) * size_t(areaLines) * size_t(lineBytes), 0);
        rotate.destination = area.data();

        copy.keeporder = uint32_t(s.keeporder);
        copy.paired = uint8_t(s.paired);
        copy.headkind = s.headkind;
        copy.linemode = s.linemode;
        // The copy reads the area that the rotation writes, so Arrange must rotate first.
        copy.source = area.data();
        // Column pairs never send byte 0 of an odd line when planebytes is
        // even (see ColumnPairsWithEvenPlaneBytesDropByteZeroOfOddLines):
        // the bit members take the odd count of bytes they use instead.
        const int used = (s.bitoffset + 2 * s.rows + 7) / 8;
        const bool columnPairs = s.linemode != 1 && (s.headkind == 0x1000 || s.headkind == 0x3000);
        // The odd count never exceeds lineBytes; byte columns and line blocks keep the full line.
        copy.planebytes = columnPairs && !byteColumns && (used | 1) <= lineBytes ? (used | 1) : lineBytes;
        // The copy spans every line of the area, padding included.
        copy.endline = copy.planelines = areaLines;
        copy.groupcount = 1;
        copy.channels = copy.chanfactor = s.channels;
        copy.dumpbits = 2;
        copy.arrangement = uint8_t(s.arrangement);
        copy.groupfactor = copy.headfactor = 1;
        copy.feedcheck = uint32_t(s.feedcheck);
        // Room for every layout (the bit interleave sends 16 merged planes
        // of any channel count); what the copy does not write stays zero.
        stream.assign(size_t(std::max(s.channels, 32)) * size_t(areaLines) * size_t(std::max(lineBytes, 48)) * 2 + 8192,
                      0);
        copy.output = stream.data();
        // Tells the library how much room the output buffer has.
        copy.outputbytes = uint32_t(stream.size());
    }

    // The source planes less what the member's layout leaves out.
    std::vector<uint8_t> Expected() const {
        std::vector<uint8_t> dots;
        const int n = shape.rows;
        for (int c = 0; c < shape.channels; ++c)
            for (int r = 0; r < n; ++r) {
                uint8_t keep = 0xFF;
                if (shape.loss == Loss::kLastRow && r == n - 1) keep = 0;
                if (shape.loss == Loss::kFromChannel12 && c >= 12) keep = 0;
                if (shape.loss == Loss::kMergeTail) {
                    // Row r's two line bits are bitoffset + r and bitoffset + r + rows. Whichever
                    // one falls at bit 180 or later is lost: 0x55 clears the high bit of each
                    // 2-bit pixel and 0xAA clears the low bit. With rows 92 and bitoffset 0, rows
                    // 88 to 91 keep only 0xAA.
                    if (shape.bitoffset + r >= 180) keep &= 0x55;
                    if (shape.bitoffset + r + n >= 180) keep &= 0xAA;
                }
                const uint8_t* row = planes[size_t(c)].data() + size_t(r) * rowBytes;
                for (int x = 0; x < rowBytes; ++x) dots.push_back(row[x] & keep);
            }
        return dots;
    }

    Shape shape;
    int rowBytes = 0, lineBytes = 0, areaLines = 0;
    std::vector<std::vector<uint8_t>> planes;
    std::vector<uint8_t*> sources;
    std::vector<int16_t> offsets;
    std::vector<uint16_t> groups;
    std::vector<int32_t> state;
    std::vector<uint8_t> area, stream;
    // Value-initialised, so each field Pass leaves unset is zero; the refusal tests turn single
    // fields on from there.
    HeadRotateParam rotate{};
    HeadCopyParam copy{};
};

// Where two dot buffers of a pass first differ, or "".
std::string FirstDifference(const Pass& p, const std::vector<uint8_t>& want, const std::vector<uint8_t>& got) {
    for (size_t x = 0; x < want.size(); ++x)
        if (want[x] != got[x]) {
            // Index of the row across all channels; with 92 rows, row 95 is channel 1, row 3.
            const size_t row = x / size_t(p.rowBytes);
            return "channel " + std::to_string(row / size_t(p.shape.rows)) + " row " +
                   std::to_string(row % size_t(p.shape.rows)) + " byte " + std::to_string(x % size_t(p.rowBytes)) +
                   ": want " + std::to_string(want[x]) + ", got " + std::to_string(got[x]);
        }
    // Callers compare against "" so that a failure prints the first wrong byte instead of whole
    // buffers.
    return "";
}

class VirtualPrinterTest : public ::testing::Test {
protected:
    // The library is loaded once for the whole suite; each test only creates its own core.
    static void SetUpTestSuite() { library = std::make_unique<host::CoreLibrary>(QUORVEL_LIBRARY); }
    static void TearDownTestSuite() { library.reset(); }

    void SetUp() override {
        // A fatal assertion in SetUp skips the test body, and Error() explains why the load
        // failed.
        ASSERT_TRUE(library->Loaded()) << library->Error();
        core = library->Create();
        ASSERT_NE(core, nullptr);
    }
    void TearDown() override {
        // core stays null if Create failed, so it is destroyed only when it was made.
        if (core != nullptr) library->Destroy(core);
    }

    // The library's rotation and copy of the pass.
    void Arrange(Pass& p) {
        // Both calls return 1 when they accept the descriptors; the rotation must fill the area
        // before the copy reads it.
        ASSERT_EQ(core->RotateHeadData(&p.rotate, 0, 0), 1) << "the library refused the rotation";
        ASSERT_EQ(core->CopyHeadData(&p.copy), 1) << "the library refused the copy";
    }

    static std::unique_ptr<host::CoreLibrary> library;
    CCoreModuleVirtual* core = nullptr;
};
std::unique_ptr<host::CoreLibrary> VirtualPrinterTest::library;

// Columns after the name: headkind, unit288, direction, reverse, bitoffset (B), extraoffset (xo),
// channels (n), width (w), rows (N), linemode, paired, arrangement, keeporder, feedcheck, loss.
const Shape kShapes[] = {
    // name                     kind  288 fwd rev  B  xo   n     w    N lm pr ar ko fc  loss
    // Plane split, low bit first, 144-line unit; column pairs.
    {"split_fwd", 0x1000, 0, 1, 0, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"split_bwd", 0x1000, 0, 0, 0, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"split_reverse_fwd", 0x1000, 0, 1, 1, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"split_reverse_bwd_bits", 0x1000, 0, 0, 1, 5, 0, 4, 333, 40, 0, 0, 1, 1, 0, Loss::kNone},
    {"split_extra_reverse", 0x1000, 0, 1, 1, 0, 7, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"split_extra_bwd", 0x1000, 0, 0, 0, 0, 7, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"split_one_unit_bits8", 0x1000, 0, 1, 0, 8, 0, 6, 144, 96, 0, 0, 1, 1, 0, Loss::kNone},
    {"split_paired", 0x1000, 0, 1, 0, 0, 0, 8, 501, 92, 0, 1, 1, 1, 0, Loss::kNone},
    {"split_3000", 0x3000, 0, 0, 1, 0, 0, 4, 501, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"split_3000_paired", 0x3000, 0, 1, 0, 0, 0, 4, 501, 92, 0, 1, 1, 1, 0, Loss::kNone},
    {"pairs_24_arr3", 0x1000, 0, 1, 0, 0, 0, 24, 203, 20, 0, 0, 3, 0, 0, Loss::kNone},
    {"pairs_24_arr5", 0x1000, 0, 1, 0, 0, 0, 24, 203, 20, 0, 0, 5, 0, 0, Loss::kNone},
    {"pairs_24_arr7_paired", 0x1000, 0, 1, 0, 0, 0, 24, 203, 20, 0, 1, 7, 0, 0, Loss::kNone},
    {"pairs_24_arr8", 0x1000, 0, 0, 0, 0, 0, 24, 203, 20, 0, 0, 8, 0, 0, Loss::kNone},
    {"pairs_32_arr9", 0x1000, 0, 1, 0, 0, 0, 32, 203, 20, 0, 0, 9, 0, 0, Loss::kNone},
    {"pairs_32_arr3_keep", 0x1000, 0, 1, 0, 0, 0, 32, 203, 20, 0, 0, 3, 1, 0, Loss::kNone},
    {"pairs_24_arr3_feed6", 0x1000, 0, 1, 0, 0, 0, 24, 203, 20, 0, 0, 3, 0, 6, Loss::kNone},
    {"pairs_3000_16_arr1", 0x3000, 0, 1, 0, 0, 0, 16, 203, 20, 0, 0, 1, 1, 0, Loss::kFromChannel12},
    {"pairs_3000_24_arr9", 0x3000, 0, 1, 0, 0, 0, 24, 203, 20, 0, 1, 9, 0, 0, Loss::kNone},
    // Line blocks of 0x1000 and 0x3000.
    {"blocks_fwd", 0x1000, 0, 1, 0, 0, 0, 4, 1001, 92, 1, 0, 1, 1, 0, Loss::kNone},
    {"blocks_paired", 0x1000, 0, 1, 0, 0, 0, 4, 1001, 92, 1, 1, 1, 1, 0, Loss::kNone},
    {"blocks_full_line", 0x1000, 0, 0, 1, 0, 0, 4, 777, 144, 1, 0, 1, 1, 0, Loss::kNone},
    {"blocks_3000_bwd", 0x3000, 0, 0, 0, 0, 0, 4, 501, 92, 1, 0, 1, 1, 0, Loss::kNone},
    {"blocks_24_arr3", 0x1000, 0, 1, 0, 0, 0, 24, 203, 20, 1, 0, 3, 0, 0, Loss::kNone},
    {"blocks_24_arr7", 0x1000, 0, 1, 0, 0, 0, 24, 203, 20, 1, 1, 7, 0, 0, Loss::kNone},
    {"blocks_24_arr8", 0x1000, 0, 1, 0, 0, 0, 24, 203, 20, 1, 0, 8, 0, 0, Loss::kNone},
    {"blocks_32_arr3", 0x1000, 0, 1, 0, 0, 0, 32, 203, 20, 1, 0, 3, 0, 0, Loss::kNone},
    {"blocks_32_arr5", 0x1000, 0, 1, 0, 0, 0, 32, 203, 20, 1, 0, 5, 0, 0, Loss::kNone},
    {"blocks_32_arr9_keep", 0x1000, 0, 1, 0, 0, 0, 32, 203, 20, 1, 0, 9, 1, 0, Loss::kNone},
    {"blocks_3000_24_arr3", 0x3000, 0, 1, 0, 0, 0, 24, 203, 20, 1, 0, 3, 0, 0, Loss::kNone},
    {"blocks_3000_32_arr8", 0x3000, 0, 1, 0, 0, 0, 32, 203, 20, 1, 1, 8, 0, 0, Loss::kNone},
    // 2-bit byte columns, 288-line unit.
    {"bytes_fwd", 0x1000, 1, 1, 0, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"bytes_one_unit", 0x1000, 1, 0, 0, 0, 0, 4, 288, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"bytes_reverse_fwd", 0x1000, 1, 1, 1, 0, 0, 4, 1001, 90, 0, 0, 1, 1, 0, Loss::kNone},
    {"bytes_reverse_bwd", 0x1000, 1, 0, 1, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"bytes_bwd", 0x1000, 1, 0, 0, 0, 0, 4, 1000, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"bytes_3000", 0x3000, 1, 1, 0, 0, 0, 8, 577, 41, 0, 1, 1, 1, 0, Loss::kNone},
    // Plane split, high bit first (0x4000): bit-interleaved pairs and blocks.
    {"high_144", 0x4000, 0, 1, 0, 0, 0, 32, 301, 90, 0, 0, 1, 1, 0, Loss::kNone},
    {"high_144_bits", 0x4000, 0, 0, 1, 3, 0, 32, 301, 88, 0, 0, 1, 1, 0, Loss::kNone},
    {"high_144_tail", 0x4000, 0, 1, 0, 0, 0, 32, 301, 92, 0, 0, 1, 1, 0, Loss::kMergeTail},
    {"high_144_extra", 0x4000, 0, 1, 1, 0, 5, 32, 301, 90, 0, 0, 1, 1, 0, Loss::kNone},
    {"high_288_fwd", 0x4000, 1, 1, 0, 0, 0, 32, 301, 90, 0, 0, 1, 1, 0, Loss::kNone},
    {"high_288_bwd", 0x4000, 1, 0, 0, 0, 0, 32, 301, 90, 0, 0, 1, 1, 0, Loss::kNone},
    {"high_288_reverse", 0x4000, 1, 1, 1, 0, 0, 32, 301, 90, 0, 0, 1, 1, 0, Loss::kNone},
    {"high_blocks", 0x4000, 0, 0, 1, 0, 0, 32, 301, 90, 1, 0, 1, 1, 0, Loss::kNone},
    // Other heads: 1-bit mirrored and 1-bit byte columns; column groups and 512-byte blocks.
    {"mirrored_fwd", 0x2000, 0, 1, 0, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"mirrored_bwd_odd", 0x2000, 0, 0, 0, 0, 0, 6, 333, 41, 0, 0, 1, 1, 0, Loss::kLastRow},
    {"mirrored_bits", 0x8000, 0, 1, 0, 3, 0, 4, 203, 40, 0, 0, 1, 1, 0, Loss::kNone},
    {"bits1_fwd", 0x2000, 1, 1, 0, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"bits1_reverse_bwd", 0x2000, 1, 0, 1, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"bits1_bwd", 0x2000, 1, 0, 0, 0, 0, 4, 1000, 92, 0, 0, 1, 1, 0, Loss::kNone},
    {"bits1_blocks512", 0x8000, 1, 1, 0, 0, 0, 8, 1001, 64, 1, 0, 1, 1, 0, Loss::kNone},
};

TEST_F(VirtualPrinterTest, DecodesWhatTheLibraryWroteForEveryMember) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        // A fixed seed makes each member's planes the same on every run.
        Pass p(s, 11);
        ASSERT_NO_FATAL_FAILURE(Arrange(p));
        const std::vector<uint8_t> want = p.Expected();
        // The library arranges the pass once; each level handed out by ForEachMachineLevel decodes
        // that same stream and must match the same planes.
        testsupport::ForEachMachineLevel([&](platform::SimdLevel level) {
            VirtualPrinter printer(p.rotate, p.copy, level);
            // DotsBytes must be channels x rows x rowBytes, the length Expected builds.
            ASSERT_EQ(printer.DotsBytes(), want.size());
            // The layout's length: the library wrote nothing after it.
            ASSERT_LE(printer.StreamBytes(), p.stream.size());
            EXPECT_TRUE(std::all_of(p.stream.begin() + ptrdiff_t(printer.StreamBytes()), p.stream.end(),
                                    [](uint8_t b) { return b == 0; }));
            // The 0xA5 fill makes bytes that Decode never writes likely to show up as differences.
            std::vector<uint8_t> dots(printer.DotsBytes(), 0xA5);
            printer.Decode(p.stream.data(), dots.data());
            EXPECT_EQ(FirstDifference(p, want, dots), "");
        });
    }
}

// Per-channel line offsets move each channel's columns by its own lines (up
// to 7, within the padding of these widths; forward byte columns with
// reverse 0 put the padding first and the library refuses any offset there).
TEST_F(VirtualPrinterTest, FollowsPerChannelOffsets) {
    const Shape shapes[] = {
        {"split_reverse_fwd", 0x1000, 0, 1, 1, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
        {"split_reverse_bwd", 0x1000, 0, 0, 1, 0, 0, 4, 1001, 92, 1, 0, 1, 1, 0, Loss::kNone},
        {"high_288_reverse", 0x4000, 1, 1, 1, 0, 0, 32, 301, 90, 0, 0, 1, 1, 0, Loss::kNone},
        {"mirrored_reverse", 0x2000, 0, 1, 1, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
        {"bytes_reverse_fwd", 0x1000, 1, 1, 1, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
        {"bytes_reverse_bwd", 0x1000, 1, 0, 1, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
        {"bits1_reverse_bwd", 0x2000, 1, 0, 1, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        Pass p(s, 9);
        // Offsets repeat every 8 channels: 0, 2, 4, 6 for channels 0 to 3, then 1, 3, 5, 7; the
        // largest, 7, fits in the 7 padding lines of width 1001.
        for (size_t j = 0; j < p.offsets.size(); ++j) p.offsets[j] = int16_t(2 * (j % 4) + j / 4 % 2);
        // The offsets are set before Arrange because the rotation reads them through the pointers
        // Pass stored.
        ASSERT_NO_FATAL_FAILURE(Arrange(p));
        VirtualPrinter printer(p.rotate, p.copy);
        std::vector<uint8_t> dots(printer.DotsBytes());
        printer.Decode(p.stream.data(), dots.data());
        // The decoder takes the offsets back out, so the full planes must come back unchanged.
        EXPECT_EQ(FirstDifference(p, p.Expected(), dots), "");
    }
}

// The host's column-pair descriptors take planebytes = outlinebytes, an even
// count; the layout then starts every odd line at byte 1, and byte 0 of an
// odd line (the high bits of rows 0 to 7 with bitoffset 0) reaches no head.
TEST_F(VirtualPrinterTest, ColumnPairsWithEvenPlaneBytesDropByteZeroOfOddLines) {
    const Shape s{"even", 0x1000, 0, 1, 0, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone};
    Pass p(s, 5);
    // Replaces the odd planebytes that Pass chose with the even line length (24 for 92 rows).
    p.copy.planebytes = p.lineBytes;
    ASSERT_EQ(p.copy.planebytes % 2, 0);
    ASSERT_NO_FATAL_FAILURE(Arrange(p));
    std::vector<uint8_t> want = p.Expected();
    // Forward, reverse 0: column i on line pad + i.
    const int pad = p.areaLines - s.width;
    for (int c = 0; c < s.channels; ++c)
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < s.width; ++i)
                if ((pad + i) % 2 == 1)
                    want[(size_t(c) * s.rows + r) * p.rowBytes + size_t(i / 4)] &= uint8_t(~(0x80 >> (2 * (i % 4))));
    VirtualPrinter printer(p.rotate, p.copy);
    std::vector<uint8_t> dots(printer.DotsBytes());
    printer.Decode(p.stream.data(), dots.data());
    EXPECT_EQ(FirstDifference(p, want, dots), "");
    // With random planes some dropped bits are 1, so the full planes must not come back.
    EXPECT_NE(FirstDifference(p, p.Expected(), dots), "");
}

// The bit-interleaved members merge "32 planes into 16" and send "each of
// the 16 merged planes in turn", also when fewer than 32 planes exist: the
// missing merged planes go as zeros, and the stream decodes exactly.
TEST_F(VirtualPrinterTest, BitInterleaveWithFewerThan32PlanesSendsSixteenMergedPlanes) {
    for (const int planes : {4, 8, 16}) {
        SCOPED_TRACE(planes);
        // 4, 8 and 16 channels, all below the 32 planes the merge takes.
        const Shape s{"few", 0x4000, 0, 1, 0, 0, 0, planes, 301, 90, 0, 0, 1, 1, 0, Loss::kNone};
        Pass p(s, 3);
        ASSERT_NO_FATAL_FAILURE(Arrange(p));
        VirtualPrinter printer(p.rotate, p.copy);
        std::vector<uint8_t> dots(printer.DotsBytes());
        printer.Decode(p.stream.data(), dots.data());
        EXPECT_EQ(FirstDifference(p, p.Expected(), dots), "");
    }
}

// The copy's inverse on the layouts worked by hand: stream byte -> plane,
// line and byte of the rotated planes, plane k at k x planelines lines.
struct Place {
    size_t stream;
    int plane, line, byte;
};

// Copy descriptor fields of one worked layout, the stream length it must have, sampled places, and
// area bytes that no stream byte fills.
struct Layout {
    const char* name;
    int headkind, linemode, paired, channels, planebytes, endline, planelines;
    int arrangement, keeporder, feedcheck;
    size_t streamBytes;
    std::vector<Place> places;
    // Each entry names an area byte; its stream field is unused.
    std::vector<Place> dropped;  // plane bytes no stream byte carries
};

const std::vector<Layout> kLayouts = {
    {"column pairs",
     0x1000,
     0,
     0,
     2,
     4,
     2,
     144,
     1,
     1,
     0,
     16,
     {{0, 0, 0, 0},
      {1, 0, 0, 1},
      {2, 1, 0, 0},
      {3, 1, 0, 1},
      {4, 0, 0, 2},
      {5, 0, 0, 3},
      {6, 1, 0, 2},
      {7, 1, 0, 3},
      {8, 0, 1, 1},
      {9, 0, 1, 2},
      {10, 1, 1, 1},
      {11, 1, 1, 2},
      {12, 0, 1, 3},
      {13, 0, 2, 0},
      {14, 1, 1, 3},
      {15, 1, 2, 0}},
     {{0, 0, 1, 0}, {0, 1, 1, 0}}},
    {"column pairs, paired",
     0x1000,
     0,
     1,
     4,
     4,
     1,
     144,
     1,
     1,
     0,
     16,
     {{0, 0, 0, 0},
      {1, 0, 0, 1},
      {2, 2, 0, 0},
      {3, 2, 0, 1},
      {4, 1, 0, 0},
      {5, 1, 0, 1},
      {6, 3, 0, 0},
      {7, 3, 0, 1},
      {8, 0, 0, 2}},
     {}},
    {"column pairs, 0x3000 order, paired",
     0x3000,
     0,
     1,
     2,
     4,
     2,
     144,
     1,
     1,
     0,
     16,
     {{0, 0, 0, 0},
      {1, 1, 0, 0},
      {2, 0, 0, 1},
      {3, 1, 0, 1},
      {8, 0, 1, 1},
      {9, 1, 1, 1},
      {10, 0, 1, 2},
      {11, 1, 1, 2},
      {12, 0, 1, 3},
      {13, 1, 1, 3},
      {14, 0, 2, 0},
      {15, 1, 2, 0}},
     {}},
    {"column pairs, 24 channels, arrangement 3",
     0x1000,
     0,
     0,
     24,
     4,
     1,
     144,
     3,
     0,
     0,
     96,
     {{0, 18, 0, 0}, {2, 19, 0, 0}, {12, 0, 0, 0}, {24, 6, 0, 0}, {36, 12, 0, 0}},
     {}},
    {"column pairs, 24 channels, feedcheck 6",
     0x1000,
     0,
     0,
     24,
     4,
     1,
     144,
     3,
     0,
     6,
     96,
     {{0, 0, 0, 0}, {36, 18, 0, 0}},
     {}},
    {"column pairs, 0x3000 order, 16 channels",
     0x3000,
     0,
     0,
     16,
     4,
     1,
     144,
     1,
     1,
     0,
     64,
     {{0, 6, 0, 0}, {12, 0, 0, 0}, {24, 12, 0, 0}},
     {}},
    // 16 merged planes of 45 bytes a line (see SplitsMergedBytesIntoTheirTwoPlanes).
    {"bit-interleaved pairs", 0x4000, 0, 0, 4, 24, 144, 144, 1, 1, 0, 16 * (72 * 46 + 72 * 44), {}, {}},
    {"line blocks",
     0x1000,
     1,
     0,
     2,
     48,
     8,
     8,
     1,
     1,
     0,
     720,
     {{0, 0, 0, 0}, {179, 0, 3, 35}, {180, 1, 0, 0}, {360, 0, 4, 0}, {719, 1, 7, 35}},
     {{0, 0, 3, 36}, {0, 1, 7, 47}}},
    {"line blocks, paired",
     0x1000,
     1,
     1,
     2,
     48,
     8,
     8,
     1,
     1,
     0,
     1440,
     {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 1, 0, 0}, {3, 1, 0, 1}, {4, 0, 0, 2}, {359, 1, 3, 35}, {720, 0, 4, 0}},
     {}},
    {"line blocks, 24 channels, arrangement 3",
     0x1000,
     1,
     0,
     24,
     48,
     4,
     4,
     3,
     0,
     0,
     4320,
     {{0, 16, 0, 0}, {180 * 8, 0, 0, 0}, {180 * 16, 8, 0, 0}},
     {}},
    {"line blocks, 32 channels, arrangement 9",
     0x1000,
     1,
     0,
     32,
     48,
     4,
     4,
     9,
     0,
     0,
     5760,
     {{0, 24, 0, 0}, {180 * 8, 8, 0, 0}, {180 * 24, 0, 0, 0}},
     {}},
    {"line blocks, 0x3000 order, 24 channels, arrangement 3",
     0x3000,
     1,
     0,
     24,
     48,
     4,
     4,
     3,
     0,
     0,
     4320,
     {{0, 18, 0, 0}, {180 * 6, 0, 0, 0}},
     {}},
    {"column groups",
     0x2000,
     0,
     0,
     2,
     5,
     2,
     2,
     1,
     1,
     0,
     16,
     {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 1, 0, 0}, {3, 1, 0, 1}, {4, 0, 0, 2}, {7, 1, 0, 3}, {8, 0, 1, 0}, {15, 1, 1, 3}},
     {{0, 0, 0, 4}, {0, 1, 1, 4}}},
    {"512-byte blocks",
     0x2000,
     1,
     0,
     2,
     64,
     16,
     16,
     1,
     1,
     0,
     8192,
     {{0, 0, 0, 0}, {511, 0, 7, 63}, {512, 1, 0, 0}, {4096, 0, 8, 0}, {4608, 1, 8, 0}},
     {}},
};

// Stride of an area line when reading Area(): 48 for line blocks, planebytes rounded up to 4 for
// the 2-bit kinds (24 stays 24), and planebytes as it is otherwise (5 for column groups).
int PlaneLineBytes(const Layout& l) {
    if (l.linemode == 1 && (l.headkind == 0x1000 || l.headkind == 0x3000)) return 48;
    if (l.headkind == 0x1000 || l.headkind == 0x3000 || l.headkind == 0x4000) return Up(l.planebytes, 4);
    return l.planebytes;
}

// The rotation part is a small 8 x 4 source of kind 0x1000; only its channel count comes from the
// layout. No buffer pointers are set, because the tests below hand UndoCopy their own stream and
// read Area().
VirtualPrinter PrinterFor(const Layout& l) {
    HeadRotateParam r{};
    r.headkind = 0x1000;
    r.direction = 1;
    r.srcwidth = r.imagelines = 8;
    r.srcrows = 4;
    r.outlinebytes = 4;
    r.groupsize = 1;
    r.channelcount = r.channelfactor = l.channels;
    r.groupcols = r.grouprows = 1;
    HeadCopyParam c{};
    c.headkind = l.headkind;
    c.linemode = l.linemode;
    c.paired = uint8_t(l.paired);
    c.channels = c.chanfactor = l.channels;
    c.planebytes = l.planebytes;
    c.endline = l.endline;
    c.planelines = l.planelines;
    c.groupcount = 1;
    c.arrangement = uint8_t(l.arrangement);
    c.keeporder = uint32_t(l.keeporder);
    c.feedcheck = uint32_t(l.feedcheck);
    c.groupfactor = c.headfactor = 1;
    return VirtualPrinter(r, c);
}

TEST(VirtualPrinterLayout, UndoesTheCopyOfTheWorkedExamples) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        VirtualPrinter printer = PrinterFor(l);
        EXPECT_EQ(printer.StreamBytes(), l.streamBytes);
        std::vector<uint8_t> stream(printer.StreamBytes());
        // Values 1 to 251 are never 0, so a byte that was carried cannot look like a dropped one,
        // and neighbouring bytes always differ.
        for (size_t x = 0; x < stream.size(); ++x) stream[x] = uint8_t(x % 251 + 1);
        printer.UndoCopy(stream.data());
        const auto at = [&](const Place& p) {
            // Plane k starts at line k x planelines of the area, and each line spans
            // PlaneLineBytes bytes.
            const size_t line = size_t(p.plane) * size_t(l.planelines) + size_t(p.line);
            return printer.Area()[line * size_t(PlaneLineBytes(l)) + size_t(p.byte)];
        };
        for (const Place& p : l.places) EXPECT_EQ(at(p), stream[p.stream]) << "stream byte " << p.stream;
        // Bytes that no stream byte carries must stay zero after the undo.
        for (const Place& p : l.dropped) EXPECT_EQ(at(p), 0) << "plane " << p.plane << " line " << p.line;
    }
}

// Paired line blocks: every second n x 180-byte stretch is padding.
TEST(VirtualPrinterLayout, PairedLineBlocksIgnoreTheirPadding) {
    const Layout& l = kLayouts[8];
    // Checking the name keeps a reordered kLayouts from pointing this test at the wrong entry.
    ASSERT_EQ(std::string(l.name), "line blocks, paired");
    VirtualPrinter printer = PrinterFor(l);
    std::vector<uint8_t> stream(printer.StreamBytes(), 0x11);
    printer.UndoCopy(stream.data());
    const std::vector<uint8_t> clean(printer.Area(), printer.Area() + printer.AreaBytes());
    for (size_t x = 360; x < 720; ++x) stream[x] = 0xEE;
    // The second undo writes over the same area; it must match the snapshot byte for byte.
    printer.UndoCopy(stream.data());
    EXPECT_TRUE(std::equal(clean.begin(), clean.end(), printer.Area()));
}

// The bit interleave of a = 0xF0 and b = 0x00 is 0xAA, 0x00; of a = 0x0F,
// b = 0xFF it is 0x55, 0xFF.
TEST(VirtualPrinterLayout, SplitsMergedBytesIntoTheirTwoPlanes) {
    const Layout& l = kLayouts[6];
    ASSERT_EQ(std::string(l.name), "bit-interleaved pairs");
    VirtualPrinter printer = PrinterFor(l);
    std::vector<uint8_t> stream(printer.StreamBytes(), 0);
    const uint8_t merged[] = {0xAA, 0x00, 0x55, 0xFF};
    std::copy(std::begin(merged), std::end(merged), stream.begin());
    printer.UndoCopy(stream.data());
    // One plane is 144 lines of 24 bytes.
    const size_t plane = size_t(l.planelines) * 24;
    // Merged byte 0 holds the high nibbles, with each bit of a above the matching bit of b, and
    // byte 1 holds the low nibbles. So 0xAA, 0x00 give a = 0xF0 and b = 0x00, and stream bytes 2
    // and 3 fill planes 2 and 3.
    EXPECT_EQ(printer.Area()[0], 0xF0);
    EXPECT_EQ(printer.Area()[plane], 0x00);
    EXPECT_EQ(printer.Area()[2 * plane], 0x0F);
    EXPECT_EQ(printer.Area()[3 * plane], 0xFF);
}

TEST_F(VirtualPrinterTest, RefusesDescriptorsItCannotUndo) {
    // A descriptor field to change and the text that the refusal's message must contain.
    struct Refusal {
        const char* field;
        void (*change)(Pass&);
    };
    const Refusal refusals[] = {
        {"stepmode", [](Pass& p) { p.rotate.stepmode = 1; }},
        {"halfmode", [](Pass& p) { p.rotate.halfmode = 1; }},
        {"lineoffset", [](Pass& p) { p.rotate.lineoffset = 4; }},
        {"groupsize", [](Pass& p) { p.rotate.groupsize = 2; }},
        {"bitoffset", [](Pass& p) { p.rotate.bitoffset = 20; }},
        {"firstline", [](Pass& p) { p.copy.firstline = 1; }},
        {"chanfactor", [](Pass& p) { p.copy.chanfactor = 2; }},
        {"groupfactor", [](Pass& p) { p.copy.groupfactor = 2; }},
        {"the merge takes 23", [](Pass& p) { p.copy.headkind = 0x4000, p.copy.planebytes = 12; }},
        {"reads", [](Pass& p) { p.copy.headkind = 0x2000, p.copy.linemode = 1; }},
        {"odd channel count", [](Pass& p) { p.copy.paired = 1, p.copy.channels = p.copy.chanfactor = 3; }},
        {"an area of", [](Pass& p) { p.rotate.outlinebytes = 60000, p.rotate.imagelines = 1 << 20; }},
        {"planes of 512 bytes",
         [](Pass& p) { p.copy.headkind = 0x2000, p.copy.linemode = 1, p.copy.channels = p.copy.chanfactor = 16; }},
    };
    // The same member as split_fwd, which the library and printer accept; each refusal changes it
    // in only one respect.
    const Shape s{"base", 0x1000, 0, 1, 0, 0, 0, 4, 1001, 92, 0, 0, 1, 1, 0, Loss::kNone};
    for (const Refusal& r : refusals) {
        // A fresh Pass each time, so one refusal's change never carries into the next.
        Pass p(s, 1);
        r.change(p);
        try {
            // Only the constructor is expected to throw; the library is never called here.
            VirtualPrinter printer(p.rotate, p.copy);
            // A non-fatal failure, so the remaining refusals still run.
            ADD_FAILURE() << "accepted a descriptor with " << r.field;
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.Code(), host::kExitFailed);
            // The message must name the reason, matched as a substring of what().
            EXPECT_NE(std::string(e.what()).find(r.field), std::string::npos) << e.what();
        }
    }
}

}  // namespace
