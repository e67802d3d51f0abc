// RotateHeadData against a per-bit model written from the rotation rules.
#include "headdata/rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/core_layer.h"
#include "support/simd_levels.h"
#include "support/temp_dir.h"

namespace {

using namespace quorvel;

int64_t Ceil(int64_t v, int64_t unit) { return (v + unit - 1) / unit * unit; }
int64_t RowBytes(int64_t width, int bits) { return ((bits * width + 31) / 8) & ~int64_t{3}; }

// The host's side of a call: planes, tables and output, owned by the test.
struct Rig {
    HeadRotateParam d{};
    std::vector<std::vector<uint8_t>> planes;
    std::vector<uint8_t*> sources;
    std::vector<int16_t> fwd, back;
    std::vector<int32_t> phase, pos;
    std::vector<uint16_t> groupLines, groupNumbers;
    std::vector<uint8_t> dest;

    int64_t Unit() const { return d.unit288 == 1 ? 288 : 144; }
    int64_t AreaBytes() const { return Ceil(d.lineoffset + d.imagelines, Unit()) * d.outlinebytes; }

    // Fills every plane with random rows and the output with random earlier
    // data (the rotation ORs into it).
    void Build(int channels, int bits, uint32_t seed, int64_t planeBytes = 0) {
        std::mt19937 rng(seed);
        d.channelcount = channels;
        const int64_t bytes = planeBytes ? planeBytes : d.srcrows * RowBytes(d.srcwidth, bits);
        planes.assign(channels, std::vector<uint8_t>(bytes));
        sources.clear();
        for (auto& p : planes) {
            for (auto& b : p) b = static_cast<uint8_t>(rng());
            sources.push_back(p.data());
        }
        fwd.resize(channels);
        back.resize(channels);
        for (int j = 0; j < channels; ++j) {
            fwd[j] = static_cast<int16_t>(2 + 3 * j);
            back[j] = static_cast<int16_t>(1 + 3 * j);
        }
        phase.assign(channels, -1);
        pos.assign(channels, -1);
        dest.assign(AreaBytes() * channels, 0);
        for (auto& b : dest) b = (rng() % 4 == 0) ? static_cast<uint8_t>(rng()) : 0;
        d.sources = sources.data();
        d.destination = dest.data();
        d.offsetsfwd = fwd.data();
        d.offsetsback = back.data();
        d.phasestate = phase.data();
        d.posstate = pos.data();
    }
};

// ---- the model ---------------------------------------------------------

struct Placement {
    int64_t column;
    int64_t line;
};

bool PadFirst(const HeadRotateParam& d) {
    const bool forward = d.direction != 0;
    return (d.reverse == 0 && forward) || (d.reverse != 0 && !forward);
}

// Columns and lines of the plane split rules (also used by the other bit
// members and the thinned byte columns).
std::vector<Placement> Columns(const HeadRotateParam& d, int64_t o, int64_t unit, int64_t s) {
    std::vector<Placement> out;
    const int64_t pad = Ceil(d.imagelines, unit) - d.imagelines;
    if (d.stepmode == 0) {
        for (int64_t i = 0; i < d.srcwidth; ++i) out.push_back({i, d.direction ? o + i : d.imagelines - i - o - 1});
        return out;
    }
    int64_t c = d.direction ? o + (d.reverse == 0 ? pad : 0) : d.imagelines - d.srcwidth - o + (d.reverse ? pad : 0);
    int64_t t0 = c / s;
    if (t0 * s + d.stepphase < c) t0 += 1;
    const int64_t skip = (s + d.stepphase - c % s) % s;
    if (d.direction) {
        for (int64_t k = 0; skip + k * s < d.srcwidth; ++k) out.push_back({skip + k * s, t0 + k});
    } else {
        for (int64_t k = 0; d.srcwidth - skip - 1 - k * s >= 0; ++k)
            out.push_back({d.srcwidth - skip - 1 - k * s, t0 + k});
    }
    return out;
}

int Pixel2(const uint8_t* row, int64_t i) { return (row[i / 4] >> (6 - 2 * (i % 4))) & 3; }
int Pixel1(const uint8_t* row, int64_t i) { return (row[i / 8] >> (7 - i % 8)) & 1; }

int64_t StepOf(const HeadRotateParam& d) {
    int64_t s = d.stepfactor;
    if (d.halvestep && d.halveblock == 0 && std::lround(d.halveref) * 2 == d.halvecompare) s /= 2;
    return s;
}

// Per-bit model of one channel of every member except the line copy.
void ModelChannel(const HeadRotateParam& d, int j, std::vector<uint8_t>& dest) {
    const bool family13 = d.headkind == 0x1000 || d.headkind == 0x3000;
    const bool is288 = d.unit288 == 1;
    const int64_t unit = is288 ? 288 : 144;
    const int64_t lb = d.outlinebytes, n = d.srcrows, s = StepOf(d);
    const int64_t area = j * Ceil(d.lineoffset + d.imagelines, unit) * lb;
    int64_t o = d.direction ? d.offsetsfwd[j] : d.offsetsback[j];
    if (is288 && d.halfmode) o /= 2;
    const uint8_t* plane = d.sources[j];
    const int64_t pad = Ceil(d.imagelines, unit) - d.imagelines;

    const bool byteColumns = is288 && d.headkind != 0x4000;
    if (!byteColumns) {
        const int64_t first = d.lineoffset + (is288 ? 0 : d.extraoffset);
        // The 288-line split takes the 288 members' start: the image rounded
        // up to 4 lines ends at the unit's end.
        const int64_t padLines = is288 ? Ceil(d.imagelines, 288) - Ceil(d.imagelines, 4) : pad;
        const int64_t start = d.stepmode == 0 ? (first + (PadFirst(d) ? padLines : 0)) * lb : first * lb / s;
        const bool mirrored = !family13 && d.headkind != 0x4000;
        const int64_t m = 8 * lb - n;
        const int64_t h = mirrored ? (n + d.groupsize - 1) / d.groupsize / 2 : 0;
        for (const Placement& p : Columns(d, o, unit, s)) {
            uint8_t* line = dest.data() + area + start + p.line * lb;
            for (int64_t r = 0; r < n; ++r) {
                if (mirrored) {
                    const int64_t src = r < h ? r + h : r - h;
                    const int64_t k = d.bitoffset + r;
                    if (Pixel1(plane + src * RowBytes(d.srcwidth, 1), p.column))
                        line[lb - 1 - (m + k) / 8] |= uint8_t(0x80 >> (k % 8));
                    continue;
                }
                const int px = Pixel2(plane + r * RowBytes(d.srcwidth, 2), p.column);
                const int64_t kHigh = d.bitoffset + r, kLow = d.bitoffset + r + n;
                auto set = [&](int64_t k) {
                    line[k / 8] |= family13 ? uint8_t(1u << (k % 8)) : uint8_t(0x80u >> (k % 8));
                };
                if (px & 2) set(kHigh);
                if (px & 1) set(kLow);
            }
        }
        return;
    }

    const int64_t q = family13 ? 4 : 8, bits = 8 / q;
    const int64_t rowBytes = RowBytes(d.srcwidth, static_cast<int>(bits));
    auto pixel = [&](int64_t r, int64_t i) {
        const uint8_t* row = plane + r * rowBytes;
        return bits == 2 ? Pixel2(row, i) : Pixel1(row, i);
    };
    if (d.stepmode == 0) {
        const int64_t e = Ceil(d.imagelines, q), f = d.imagelines % q;
        int64_t ph, position;
        if (d.direction) {
            if (d.reverse) {
                position = o;
                ph = o % q;
            } else {
                position = (q - f) % q + o;
                ph = position % q;
                if (position / q > o / q) o = position;
            }
        } else {
            if (d.reverse) {
                if ((e - o) % q != 0) o += q;
                position = e - o;
            } else {
                position = d.imagelines - o;
            }
            ph = position % q;
        }
        const int64_t start = PadFirst(d) ? lb * (Ceil(d.imagelines, 288) + d.lineoffset - e) : lb * d.lineoffset;
        const int64_t idx = o / q * q;
        const int64_t top = d.reverse == 1 ? e : d.imagelines / q * q - (ph > f ? q : 0);
        for (int64_t l = 0; l < (bits * d.srcwidth + 7) / 8; ++l)
            for (int64_t r = 0; r < n; ++r) {
                const int64_t line = d.direction ? idx + q * l : top - q * l - idx - q;
                dest[area + start + line * lb + r] = plane[r * rowBytes + l];
            }
        d.phasestate[j] = static_cast<int32_t>(ph);
        d.posstate[j] = static_cast<int32_t>(position);
        return;
    }
    const auto cols = Columns(d, o, 288, s);
    const int64_t start = lb * d.lineoffset / s;
    const int64_t t = cols.empty() ? 0 : cols[0].line;
    const int64_t packed = (static_cast<int64_t>(cols.size()) + q - 1) / q;
    for (int64_t r = 0; r < n; ++r) {
        // The thinned row, packed densely, is written back over the row.
        std::vector<uint8_t> thinned(static_cast<size_t>(packed));
        for (int64_t l = 0; l < packed; ++l) {
            unsigned byte = 0;
            for (int64_t p = 0; p < q && l * q + p < int64_t(cols.size()); ++p)
                byte |= unsigned(pixel(r, cols[l * q + p].column)) << (8 - bits * (p + 1));
            thinned[size_t(l)] = uint8_t(byte);
            dest[area + start + (t / q * q + q * l) * lb + r] = uint8_t(byte);
        }
        std::copy(thinned.begin(), thinned.end(), d.sources[j] + r * rowBytes);
    }
    d.phasestate[j] = static_cast<int32_t>(t % q);
}

// ---- the table of descriptors -----------------------------------------

struct Case {
    int headkind;
    int unit288;
    int direction;
    int reverse;
    int step;  // 0: every column
    int halfmode;
};

std::string Name(const Case& c) {
    return "head " + std::to_string(c.headkind) + " unit288 " + std::to_string(c.unit288) + " dir " +
           std::to_string(c.direction) + " rev " + std::to_string(c.reverse) + " step " + std::to_string(c.step) +
           " half " + std::to_string(c.halfmode);
}

// Plane sizes of the table. The bit members work in tiles of 32 rows by 16
// source bytes, and where every 8 rows fill an output byte in runs of 256
// rows (or 512 rows of 64-byte strips): a small plane inside one tile with
// partial strips and bytes; a wider one on whole output bytes with a partial
// second tile each way; one with two full tiles and a partial third across,
// a partial second row block and an odd bit offset; and two on whole bytes
// with a partial second run, the last also with a partial second strip; and
// one on whole bytes whose lines are nearly filled, over two strips; and
// three whose row counts leave a part of a byte (runs that start on a byte,
// the low bits joined to the high bits): lines filled to the last byte, lines
// with room to spare after a bit offset of 16, and more than 4 blocks of 64
// rows; and the host's 180-row band, whose mirrored lines end 4 bits into a
// byte; and row counts within one to three 64-bit words (a single row, one,
// two and three whole words), whose two runs are joined lane by lane.
struct Geometry {
    int width;
    int rows;
    int imagelines;
    int lineBytes;
    int bitoffset;  // for the plane split
};
constexpr Geometry kSmall{13, 11, 60, 12, 3};
constexpr Geometry kWide{70, 40, 120, 48, 8};
constexpr Geometry kTiles{150, 45, 200, 24, 5};
constexpr Geometry kRuns{150, 264, 200, 72, 16};
constexpr Geometry kStrips{300, 520, 320, 528, 8};
constexpr Geometry kFilled{300, 96, 320, 32, 8};
constexpr Geometry kPartFilled{150, 92, 200, 24, 0};
constexpr Geometry kPartRoomy{300, 45, 320, 40, 16};
constexpr Geometry kPartRuns{70, 301, 120, 80, 8};
constexpr Geometry kHostBand{100, 180, 200, 48, 0};
constexpr Geometry kOneRow{70, 1, 120, 4, 8};
constexpr Geometry kOneWord{90, 64, 120, 20, 8};
constexpr Geometry kTwoWords{90, 128, 120, 36, 8};
constexpr Geometry kThreeWords{90, 192, 120, 52, 8};

HeadRotateParam Describe(const Case& c, const Geometry& g = kSmall) {
    HeadRotateParam d{};
    d.headkind = c.headkind;
    d.unit288 = c.unit288;
    d.direction = c.direction;
    d.reverse = static_cast<uint8_t>(c.reverse);
    d.stepmode = c.step != 0;
    d.stepfactor = static_cast<uint8_t>(c.step);
    d.stepphase = c.step == 3 ? 1 : 0;
    d.halfmode = c.halfmode;
    d.feedmode = 1;  // keeps the line copy out of this table
    d.srcwidth = g.width;
    d.srcrows = g.rows;
    d.imagelines = g.imagelines;
    const bool bitMember = c.unit288 != 1 || c.headkind == 0x4000;
    // A byte-column line holds a byte of every row.
    d.outlinebytes = bitMember ? g.lineBytes : std::max(g.lineBytes, g.rows);
    d.lineoffset = 2;
    d.extraoffset = 1;
    d.groupsize = 3;
    const bool mirrored = c.unit288 != 1 && c.headkind == 0x2000;
    d.bitoffset = bitMember && !mirrored ? g.bitoffset : 0;
    d.channelfactor = 2;
    d.groupcols = 1;
    d.grouprows = 1;
    return d;
}

// Every member but the line copy, in both directions, with and without
// reverse, every column or a step of 2 or 3, over the three plane sizes.
void CheckTable(platform::SimdLevel level) {
    int checked = 0;
    for (const Geometry& g : {kSmall, kWide, kTiles, kRuns, kStrips, kFilled, kPartFilled, kPartRoomy, kPartRuns,
                              kHostBand, kOneRow, kOneWord, kTwoWords, kThreeWords})
        for (int head : {0x1000, 0x4000, 0x2000})
            for (int unit : {0, 1})
                for (int dir : {1, 0})
                    for (int rev : {0, 1})
                        for (int step : {0, 2, 3})
                            for (int half : {0, 1}) {
                                const Case c{head, unit, dir, rev, step, half};
                                Rig rig;
                                rig.d = Describe(c, g);
                                const bool oneBit = head == 0x2000;
                                rig.Build(2, oneBit ? 1 : 2, 11u + checked);
                                Rig model = rig;
                                model.d.sources = model.sources.data();
                                for (size_t k = 0; k < model.planes.size(); ++k)
                                    model.sources[k] = model.planes[k].data();
                                model.d.phasestate = model.phase.data();
                                model.d.posstate = model.pos.data();
                                for (int j = 0; j < 2; ++j) ModelChannel(model.d, j, model.dest);

                                const std::string what = Name(c) + " width " + std::to_string(g.width);
                                ASSERT_EQ(RotateHeads(rig.d, level), 1) << what;
                                ASSERT_EQ(rig.dest, model.dest) << what;
                                ASSERT_EQ(rig.phase, model.phase) << what;
                                ASSERT_EQ(rig.pos, model.pos) << what;
                                ASSERT_EQ(rig.planes, model.planes) << what;
                                ++checked;
                            }
    EXPECT_EQ(checked, 14 * 3 * 2 * 2 * 2 * 3 * 2);
}

// Every level this processor runs against the model.
TEST(Rotation, EveryLevelMatchesPerBitModelOverDescriptorTable) { testsupport::ForEachMachineLevel(CheckTable); }

// The mirrored 1-bit member as the host drives it: groupsize 1 (the two
// halves of the band exchanged), the host's band of 180 rows and line size,
// bit offsets the host allows, lines from the output's first byte on. Every
// level gives the plain level's lines.
TEST(Rotation, MirroredOneBitMemberAtGroupSizeOneIsTheSameAtEveryLevel) {
    for (int bitoffset : {0, 1, 7, 8, 16, 100, 4096}) {
        SCOPED_TRACE("bit offset " + std::to_string(bitoffset));
        testsupport::ExpectSameAtEveryLevel([bitoffset](platform::SimdLevel level) {
            Rig rig;
            rig.d.headkind = 0x2000;
            rig.d.direction = 1;
            rig.d.feedmode = 1;
            rig.d.srcwidth = 200, rig.d.srcrows = 180, rig.d.imagelines = 200;
            rig.d.outlinebytes = (bitoffset + 2 * 180 + 31) / 32 * 4;
            rig.d.bitoffset = bitoffset;
            rig.d.groupsize = 1;
            rig.d.channelfactor = 1, rig.d.groupcols = 1, rig.d.grouprows = 1;
            rig.Build(1, 1, 77);
            rig.fwd[0] = 0;
            EXPECT_EQ(RotateHeads(rig.d, level), 1);
            return rig.dest;
        });
    }
}

// Pixels 0 1 2 3 3 2 1 0: a step of 2 from column 0 takes 0, 2, 3, 1, packed
// 00 10 11 01; the packed byte goes to line 0 and back over the row's first
// byte, and the row's other bytes stay.
TEST(Rotation, ThinnedByteColumnRowsAreWrittenBackOverTheSource) {
    std::vector<uint8_t> row = {0x1B, 0xE4, 0x00, 0x77};
    uint8_t* sources[1] = {row.data()};
    int16_t offsets[1] = {0};
    int32_t phase[1] = {-1}, pos[1] = {-1};
    std::vector<uint8_t> dest(288 * 4, 0);
    HeadRotateParam d{};
    d.headkind = 0x1000, d.unit288 = 1, d.direction = 1, d.reverse = 1, d.feedmode = 1;
    d.stepmode = 1, d.stepfactor = 2, d.stepphase = 0;
    d.srcwidth = 8, d.srcrows = 1, d.imagelines = 8, d.outlinebytes = 4;
    d.channelcount = 1, d.channelfactor = 1, d.groupcols = 1, d.grouprows = 1;
    d.sources = sources, d.destination = dest.data(), d.offsetsfwd = offsets, d.offsetsback = offsets;
    d.phasestate = phase, d.posstate = pos;
    ASSERT_EQ(RotateHeads(d), 1);
    EXPECT_EQ(row, (std::vector<uint8_t>{0x2D, 0xE4, 0x00, 0x77}));
    EXPECT_EQ(dest[0], 0x2D);
}

// Byte columns whose rows run past the output line: row r is byte r of its
// line, so rows from the line size on would land in later lines, on the
// bytes of other columns (with a step of 2, 8-byte lines and 57 rows, row 32
// of a column and row 0 of the next one meet). Every level refuses them and
// leaves the output as it was; lines that just hold the rows are rotated.
TEST(Rotation, ByteColumnsWithRowsPastTheLineAreRefusedAtEveryLevel) {
    struct Case {
        int headkind;
        int step;
        int rows;
        int lineBytes;
        int result;
    } cases[] = {
        {0x3000, 2, 57, 8, 0}, {0x3000, 0, 57, 8, 0}, {0x2000, 2, 70, 8, 0},
        {0x3000, 2, 9, 8, 0},  {0x3000, 2, 8, 8, 1},  {0x2000, 0, 8, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("head " + std::to_string(c.headkind) + " step " + std::to_string(c.step) + " rows " +
                     std::to_string(c.rows));
        testsupport::ExpectSameAtEveryLevel([&c](platform::SimdLevel level) {
            Rig rig;
            rig.d = Describe({c.headkind, 1, 1, 0, c.step, 1}, {40, c.rows, 60, c.lineBytes, 0});
            rig.d.outlinebytes = c.lineBytes;
            rig.Build(2, c.headkind == 0x2000 ? 1 : 2, 5);
            const auto before = rig.dest;
            const int result = RotateHeads(rig.d, level);
            EXPECT_EQ(result, c.result);
            if (result == 0) {
                EXPECT_EQ(rig.dest, before);
            }
            return std::make_pair(result, rig.dest);
        });
    }
}

TEST(Rotation, HalvedStepTakesEverySecondColumn) {
    Rig rig;
    rig.d = Describe({0x1000, 0, 1, 0, 4, 0});
    rig.d.halvestep = 1;
    rig.d.halveref = 2.4f;  // rounds to 2; 2 x 2 = halvecompare
    rig.d.halvecompare = 4;
    rig.Build(2, 2, 5);
    Rig model = rig;
    model.d.sources = model.sources.data();
    for (size_t k = 0; k < model.planes.size(); ++k) model.sources[k] = model.planes[k].data();
    model.d.stepfactor = 2;
    model.d.halvestep = 0;
    for (int j = 0; j < 2; ++j) ModelChannel(model.d, j, model.dest);
    ASSERT_EQ(RotateHeads(rig.d), 1);
    EXPECT_EQ(rig.dest, model.dest);
}

// ---- single rules --------------------------------------------------------

// A forward-pass rig of `channels` channels, all of them admitted by the
// channel limit.
Rig Plain(int head, int width, int rows, int imagelines, int lineBytes, int channels) {
    Rig rig;
    rig.d.headkind = head;
    rig.d.direction = 1;
    rig.d.srcwidth = width;
    rig.d.srcrows = rows;
    rig.d.imagelines = imagelines;
    rig.d.outlinebytes = lineBytes;
    rig.d.channelfactor = channels;
    rig.d.groupcols = 1;
    rig.d.grouprows = 1;
    return rig;
}

// A one-channel 0x1000/0x4000 rig with one set pixel: row 0, column `col`,
// value 3 (both bits).
Rig OnePixel(int head, int direction, int col) {
    Rig rig = Plain(head, 8, 8, 144, 4, 1);
    rig.d.direction = direction;
    rig.d.reverse = 1;  // no padding at the start of a forward pass
    rig.Build(1, 2, 1);
    std::fill(rig.planes[0].begin(), rig.planes[0].end(), 0);
    rig.planes[0][col / 4] = uint8_t(0xC0 >> (2 * (col % 4)));
    std::fill(rig.dest.begin(), rig.dest.end(), 0);
    return rig;
}

TEST(Rotation, ColumnZeroLandsOnOffsetLineForwardAndMirroredBackward) {
    Rig fwd = OnePixel(0x1000, 1, 0);
    ASSERT_EQ(RotateHeads(fwd.d), 1);
    const int o = fwd.fwd[0];
    EXPECT_EQ(fwd.dest[o * 4], 0x01);      // high bit: bit position 0
    EXPECT_EQ(fwd.dest[o * 4 + 1], 0x01);  // low bit: bit position N = 8

    Rig back = OnePixel(0x1000, 0, 0);
    back.d.reverse = 0;  // no padding before a backward pass
    ASSERT_EQ(RotateHeads(back.d), 1);
    const int line = back.d.imagelines - back.back[0] - 1;
    EXPECT_EQ(back.dest[line * 4], 0x01);
    int set = 0;
    for (uint8_t b : back.dest) set += b != 0;
    EXPECT_EQ(set, 2);
}

TEST(Rotation, BitOrderOf0x1000And0x4000) {
    for (auto [head, value] : {std::pair{0x1000, 0x01}, std::pair{0x3000, 0x01}, std::pair{0x4000, 0x80}}) {
        Rig rig = OnePixel(head, 1, 0);
        rig.planes[0][0] = 0x80;  // only the high bit of pixel 0, row 0
        ASSERT_EQ(RotateHeads(rig.d), 1);
        EXPECT_EQ(rig.dest[rig.fwd[0] * 4], value) << head;
    }
}

TEST(Rotation, PaddingOf300LinesGivesThreeUnitsPerChannel) {
    Rig rig = Plain(0x1000, 4, 8, 300, 2, 2);
    rig.Build(2, 2, 3);
    ASSERT_EQ(rig.dest.size(), 2u * 432 * 2);  // 432 lines per channel
    for (auto& p : rig.planes) std::fill(p.begin(), p.end(), 0);
    rig.planes[1][0] = 0x80;  // channel 1, row 0, column 0, high bit
    std::fill(rig.dest.begin(), rig.dest.end(), 0);
    ASSERT_EQ(RotateHeads(rig.d), 1);
    // Forward without reverse: the 132 padding lines come first.
    const size_t line = 432 + 132 + rig.fwd[1];
    EXPECT_EQ(rig.dest[line * 2], 0x01);
}

TEST(Rotation, StepOfThreeStartsAtTheSecondLine) {
    Rig rig = Plain(0x4000, 12, 8, 100, 2, 1);
    rig.d.reverse = 1;
    rig.d.stepmode = 1;
    rig.d.stepfactor = 3;
    rig.Build(1, 2, 4);
    rig.fwd[0] = 4;
    // Row 0 of column c holds pixel value 2 only in the columns 2, 5, 8, 11.
    auto& plane = rig.planes[0];
    std::fill(plane.begin(), plane.end(), 0);
    for (int c : {2, 5, 8, 11}) plane[c / 4] |= uint8_t(0x80 >> (2 * (c % 4)));
    plane[0] |= 0x80;  // column 0 is not taken
    std::fill(rig.dest.begin(), rig.dest.end(), 0);
    ASSERT_EQ(RotateHeads(rig.d), 1);
    for (int line = 0; line < 144; ++line) EXPECT_EQ(rig.dest[line * 2], (line >= 2 && line <= 5) ? 0x80 : 0) << line;
}

// Which channels the loop reaches: the channel limit of 0x3000 heads and the
// stop at 12 channels, which takes the place of the limit in both directions.
TEST(Rotation, ChannelLimitAndTheStopAtTwelve) {
    struct Case {
        const char* what;
        int head;
        int channels;
        int channelfactor;  // groupcols 2, grouprows 1: limit 2 x channelfactor
        int limitbase;
        int feedmode;
        int groupflag;
        int halfmode;
        int reached;
    } cases[] = {
        {"24, limit 10, limitbase 0", 0x3000, 24, 5, 0, 1, 0, 0, 6},
        {"24, limit 10, limitbase 1", 0x3000, 24, 5, 1, 1, 0, 0, 10},
        {"24, limit 14", 0x3000, 24, 7, 0, 1, 0, 0, 12},
        {"24, limit 20", 0x3000, 24, 10, 0, 1, 0, 0, 20},
        {"16, limit 16", 0x3000, 16, 8, 0, 1, 0, 0, 12},
        {"16, limit 10", 0x3000, 16, 5, 0, 1, 0, 0, 10},
        {"feedmode 5 with groupflag over a limit of 6", 0x3000, 24, 5, 0, 5, 1, 0, 12},
        {"feedmode 6 with groupflag over a limit of 20", 0x3000, 24, 10, 0, 6, 1, 0, 12},
        {"feedmode 6 without groupflag", 0x3000, 24, 10, 0, 6, 0, 0, 20},
        {"halfmode with feedmode 0 (line copy)", 0x3000, 24, 10, 0, 0, 0, 1, 12},
        {"0x1000 takes its limit", 0x1000, 24, 5, 0, 5, 1, 0, 10},
        {"fewer channels than 12", 0x3000, 8, 10, 0, 5, 1, 0, 8},
    };
    for (const Case& c : cases) {
        Rig rig = Plain(c.head, 4, 8, 144, 2, c.channelfactor);
        rig.d.groupcols = 2;
        rig.d.limitbase = c.limitbase;
        rig.d.feedmode = c.feedmode;
        rig.d.groupflag = c.groupflag;
        rig.d.halfmode = c.halfmode;
        rig.Build(c.channels, 2, 9);
        for (auto& p : rig.planes) std::fill(p.begin(), p.end(), 0xFF);
        rig.groupNumbers.assign(c.channels, 0);
        rig.groupLines.assign(c.channels, 0);
        rig.d.groupnumbers = rig.groupNumbers.data();
        rig.d.grouplines = rig.groupLines.data();
        std::fill(rig.dest.begin(), rig.dest.end(), 0);
        ASSERT_EQ(RotateHeads(rig.d), 1) << c.what;
        const size_t area = 144 * 2;
        int reached = 0;
        for (int j = 0; j < c.channels; ++j) {
            bool any = false;
            for (size_t b = j * area; b < (j + 1) * area; ++b) any = any || rig.dest[b];
            if (any) reached = j + 1;
            EXPECT_EQ(any, j < c.reached) << c.what << ", channel " << j;
        }
        EXPECT_EQ(reached, c.reached) << c.what;
    }
}

// 288-line starts with an image of 10 lines, which is not a whole number of
// 4-pixel bytes: E = 12, and where the padding comes first the image ends
// at the unit's end, 288 - 12 = 276 lines after the area's start.
TEST(Rotation, SplitOf0x4000In288LinesStartsLikeTheByteColumns) {
    for (int dir : {1, 0}) {
        Rig rig = Plain(0x4000, 10, 1, 10, 4, 1);
        rig.d.unit288 = 1;
        rig.d.direction = dir;
        rig.d.reverse = dir ? 0 : 1;  // the padding first in both directions
        rig.Build(1, 2, 3);
        rig.fwd[0] = 0;
        rig.back[0] = 0;
        std::fill(rig.planes[0].begin(), rig.planes[0].end(), 0);
        rig.planes[0][0] = 0x80;  // column 0, high bit
        std::fill(rig.dest.begin(), rig.dest.end(), 0);
        ASSERT_EQ(RotateHeads(rig.d), 1) << dir;
        // Forward: column 0 on line 0 of the image; backward: on line 9.
        const size_t line = 276 + (dir ? 0 : 9);
        EXPECT_EQ(rig.dest[line * 4], 0x80) << dir;
        int set = 0;
        for (uint8_t b : rig.dest) set += b != 0;
        EXPECT_EQ(set, 1) << dir;
    }
}

// Backward byte columns of a 10-line image (E = 12, f = 2) with o = 1: any
// non-zero reverse raises o to 5 (12 - 1 is not a multiple of 4), so the
// position is 7 and the phase 3. Only reverse 1 counts the bytes down from
// E = 12; reverse 2 from 8 less 4 (the phase 3 is above f): O = 4.
TEST(Rotation, ByteColumnsCountFromTheRoundedImageOnlyForReverseOne) {
    struct Case {
        int reverse;
        size_t firstLine;  // of source byte 0; byte 1 goes 4 lines lower
    } cases[] = {{1, 276 + 12 - 0 - 4 - 4}, {2, 276 + 4 - 0 - 4 - 4}};
    for (const Case& c : cases) {
        Rig rig = Plain(0x1000, 8, 1, 10, 4, 1);
        rig.d.unit288 = 1;
        rig.d.direction = 0;
        rig.d.reverse = static_cast<uint8_t>(c.reverse);
        rig.Build(1, 2, 7);
        rig.back[0] = 1;
        rig.planes[0][0] = 0x5A;
        rig.planes[0][1] = 0xC3;
        std::fill(rig.dest.begin(), rig.dest.end(), 0);
        ASSERT_EQ(RotateHeads(rig.d), 1) << c.reverse;
        EXPECT_EQ(rig.dest[c.firstLine * 4], 0x5A) << c.reverse;
        EXPECT_EQ(rig.dest[(c.firstLine - 4) * 4], 0xC3) << c.reverse;
        EXPECT_EQ(rig.phase[0], 3) << c.reverse;
        EXPECT_EQ(rig.pos[0], 7) << c.reverse;
    }
}

// The line copy of 0x1000/0x3000 with halfmode and feedmode 0: five
// channels, source k's line l holding 16 k + l in every byte.
Rig LineCopyRig() {
    Rig rig = Plain(0x1000, 6, 1, 100, 4, 5);
    rig.d.halfmode = 1;
    rig.d.feedmode = 0;
    rig.d.reverse = 1;
    rig.d.lineoffset = 4;
    rig.Build(5, 2, 8, 4 * 16);  // each source: 16 lines of 4 bytes
    for (size_t k = 0; k < rig.planes.size(); ++k)
        for (size_t b = 0; b < rig.planes[k].size(); ++b) rig.planes[k][b] = static_cast<uint8_t>(16 * k + b / 4);
    rig.groupNumbers = {0, 9, 0, 0, 0};
    rig.groupLines = {1, 0, 3, 2, 1};
    rig.d.groupnumbers = rig.groupNumbers.data();
    rig.d.grouplines = rig.groupLines.data();
    std::fill(rig.dest.begin(), rig.dest.end(), 0);
    return rig;
}

// Start lines worked out by hand: a = lineoffset / 2 + extraoffset = 2, or
// with the padding first (2 - (100 + 143) mod 144 + 143) / 2 = 23; then
// o / 2 forward (o = 2, 5, 8, 11, 14) or (100 - 6 - o) / 2 backward (o = 1,
// 4, 7, 10, 13). Group 8 from `firstgroup` 1 with 2 channels a group takes
// sources 1, 1, 2, then 2 again after a channel of group 0 (source 0).
TEST(Rotation, LineCopyStartsSourcesAndSkippedChannels) {
    struct Case {
        const char* what;
        int direction;
        int reverse;
        std::vector<uint16_t> groups;
        std::vector<int> source;  // -1: skipped
        std::vector<int> start;
    } cases[] = {
        {"forward", 1, 1, {0, 9, 0, 0, 0}, {0, -1, 0, 0, 0}, {3, 4, 6, 7, 9}},
        {"forward, padding first", 1, 0, {0, 9, 0, 0, 0}, {0, -1, 0, 0, 0}, {24, 25, 27, 28, 30}},
        {"backward", 0, 0, {0, 9, 0, 0, 0}, {0, -1, 0, 0, 0}, {48, 47, 45, 44, 42}},
        {"backward, padding first", 0, 1, {0, 9, 0, 0, 0}, {0, -1, 0, 0, 0}, {69, 68, 66, 65, 63}},
        {"shared group 8", 1, 1, {8, 8, 8, 0, 8}, {1, 1, 2, 0, 2}, {3, 4, 6, 7, 9}},
    };
    for (const Case& c : cases) {
        Rig rig = LineCopyRig();
        rig.d.direction = c.direction;
        rig.d.reverse = static_cast<uint8_t>(c.reverse);
        rig.d.groupcols = 2;
        rig.d.firstgroup = 1;
        rig.groupNumbers = c.groups;
        rig.d.groupnumbers = rig.groupNumbers.data();
        ASSERT_EQ(RotateHeads(rig.d), 1) << c.what;
        const size_t area = 144 * 4;
        for (int j = 0; j < 5; ++j) {
            const uint8_t* out = rig.dest.data() + j * area;
            if (c.source[j] < 0) {
                for (size_t b = 0; b < area; ++b) ASSERT_EQ(out[b], 0) << c.what << " skipped " << j;
                continue;
            }
            for (int i = 0; i < 3; ++i)  // srcwidth / 2 lines, every second source line
                EXPECT_EQ(out[(c.start[j] + i) * 4], 16 * c.source[j] + rig.groupLines[j] + 2 * i)
                    << c.what << " channel " << j << " line " << i;
        }
    }
}

TEST(Rotation, LineCopyGroupOutsideTheSourcesIsRefused) {
    Rig rig = LineCopyRig();
    rig.groupNumbers = {7, 9, 0, 0, 0};
    rig.d.groupcols = 4;  // group size 4: source index 4 / 2 x 7 = 14, beyond 5 sources
    const auto before = rig.dest;
    EXPECT_EQ(RotateHeads(rig.d), 0);
    EXPECT_EQ(rig.dest, before);
}

// ---- refusals ----------------------------------------------------------

TEST(Rotation, RefusesDescriptorsThatLeaveTheBuffers) {
    struct Refusal {
        const char* what;
        void (*spoil)(Rig&);
    } refusals[] = {
        {"more than 32 channels", [](Rig& r) { r.d.channelcount = 33; }},
        {"negative width", [](Rig& r) { r.d.srcwidth = -1; }},
        {"negative bit offset", [](Rig& r) { r.d.bitoffset = -8; }},
        {"null sources", [](Rig& r) { r.d.sources = nullptr; }},
        {"null plane", [](Rig& r) { r.sources[1] = nullptr; }},
        {"null destination", [](Rig& r) { r.d.destination = nullptr; }},
        {"null offsets", [](Rig& r) { r.d.offsetsfwd = nullptr; }},
        {"bits past the output", [](Rig& r) { r.d.bitoffset = 8 * 144 * 12; }},
        {"lines past the output", [](Rig& r) { r.fwd[1] = 200; }},
        {"lines before the output", [](Rig& r) { r.fwd[0] = -100; }},
        {"zero column step",
         [](Rig& r) {
             r.d.stepmode = 1;
             r.d.stepfactor = 0;
         }},
        {"byte columns without state",
         [](Rig& r) {
             r.d.unit288 = 1;
             r.d.phasestate = nullptr;
         }},
        {"mirrored rows without groups",
         [](Rig& r) {
             r.d.headkind = 0x2000;
             r.d.groupsize = 0;
         }},
        // Sizes at the top of their range: offsets that would leave 64 bits,
        // and more rows than the longest line has bits.
        {"lines of more than 16 MiB", [](Rig& r) { r.d.outlinebytes = INT32_MAX; }},
        {"the most rows", [](Rig& r) { r.d.srcrows = INT32_MAX; }},
        {"the most lines and line bytes",
         [](Rig& r) { r.d.imagelines = INT32_MAX - 1, r.d.lineoffset = INT32_MAX - 1, r.d.outlinebytes = 1 << 24; }},
    };
    for (const auto& refusal : refusals) {
        Rig rig;
        rig.d = Describe({0x1000, 0, 1, 0, 0, 0});
        rig.Build(2, 2, 21);
        refusal.spoil(rig);
        const auto before = rig.dest;
        EXPECT_EQ(RotateHeads(rig.d), 0) << refusal.what;
        EXPECT_EQ(rig.dest, before) << refusal.what;
    }
}

TEST(Rotation, SlotStoresDescriptorAndRefusesNull) {
    CQuorvelCoreLayer layer;
    EXPECT_EQ(layer.RotateHeadData(nullptr, 0, 0), 0);
    Rig rig;
    rig.d = Describe({0x1000, 0, 1, 0, 0, 0});
    rig.Build(2, 2, 2);
    EXPECT_EQ(layer.RotateHeadData(&rig.d, 7, 7), 1);
}

TEST(Rotation, DumpsRotatedChannelsUnderTheDumpRootOnly) {
    testsupport::TempDir dir;
    testsupport::MakeDirs(dir / "OutTemp");
    testsupport::ScopedEnv env("QUORVEL_DUMP_DIR", dir.Path());
    Rig rig;
    rig.d = Describe({0x1000, 0, 1, 0, 0, 0});
    rig.d.outlinebytes = 48;  // the 180-pixel 2-bit picture's row
    rig.Build(2, 2, 6);
    ASSERT_EQ(RotateHeads(rig.d), 1);
    for (int j = 0; j < 2; ++j) {
        const auto bytes = testsupport::ReadFile(dir / ("OutTemp/Rotation_H_13_" + std::to_string(j) + "color.bmp"));
        EXPECT_EQ(bytes.size(), 1078u + 180 * 144) << j;  // 8-bit grey, 144 rows
    }
}

}  // namespace
