// The fog builders: line counts, the fog picture, the generator's masks and
// their inverses, the SysData cache and the fog-T pair.
#include "template_fixture.h"
#include "templates/fog_picture.h"
#include "varmek/varmek.h"

namespace {

using templatetest::Inverse;
using templatetest::Pattern;

// Nearest neighbour with truncation, written from the rule.
std::vector<uint8_t> ScaleReference(const std::vector<uint8_t>& picture, int sw, int sh, int tw, int th) {
    std::vector<uint8_t> out(size_t(tw) * size_t(th));
    for (int i = 0; i < th; ++i)
        for (int j = 0; j < tw; ++j) {
            // Source row is i scaled by (sh - 1) / (th - 1) and truncated. For the 8 x 6 picture
            // at 13 lines the step is 5/12, so i = 7 gives 2.91, which is row 2, and i = 12 gives
            // row 5, the last. A single target line uses row 0, so the divisor is never zero.
            const int row = th > 1 ? int(i * (double(sh - 1) / double(th - 1))) : 0;
            const int col = tw > 1 ? int(j * (double(sw - 1) / double(tw - 1))) : 0;
            // The source is read row-major with stride sw, the same layout in which the 8-bit
            // bitmap pixels are written.
            out[size_t(i) * tw + j] = picture[size_t(row) * sw + col];
        }
    return out;
}

std::vector<uint8_t> Generate(const std::vector<uint8_t>& picture, int width, int lines, int bits) {
    // Packed mask size is width x lines pixels at bits each, eight bits to a byte: 7200 wide gives
    // 900 bytes a line at 1 bit and 1800 at 2 bits.
    std::vector<uint8_t> mask(size_t(width) * size_t(lines) * size_t(bits) / 8);
    // A zero return from either generator fails the test, but the mask is still returned. Any bits
    // value other than 1 goes to the 2-bit generator.
    if (bits == 1) EXPECT_NE(VARMEK_GetImageTempateData_1Bit(picture.data(), mask.data(), width, lines), 0);
    else EXPECT_NE(VARMEK_GetImageTempateData_2Bit(picture.data(), mask.data(), width, lines), 0);
    return mask;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t bytes) {
    // Copies bytes [from, from + bytes). The caller keeps that range inside v.
    return {v.begin() + long(from), v.begin() + long(from + bytes)};
}

// An 8 x 6 picture of distinct greys.
constexpr int kPicW = 8, kPicH = 6;
std::vector<uint8_t> SmallPicture() {
    std::vector<uint8_t> pixels(kPicW * kPicH);
    // The values 10, 15, ... 245 for the 48 pixels stay under 256, so every pixel differs and a
    // wrong source pixel shows up.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 5 + 10);
    return pixels;
}

class FogBuilder : public templatetest::TemplateFolder {
protected:
    FogBuilder() {
        // Head kind 0x1000, 2 rows x 4 colours, dpi class 16: 180 lines.
        m_param.headkind = 0x1000;
        m_param.rowspercolor = 2;
        m_param.colorcount = 4;
        m_param.dpiclass = 16;
        m_param.passmultiple = 1;
        m_param.passcount = 2;
        m_param.printnozzles = 180;
        m_param.nozzlesperrow = 90;
        // Every build in these tests reads this 8 x 6 picture from Template/IMG/fog.bmp below the
        // temporary base folder, unless a test writes another.
        PutFogPicture(kPicW, kPicH, SmallPicture());
    }

    // What the builder must hold for a fog of `lines` lines.
    std::vector<uint8_t> Expected(int lines, int bits) {
        // The builder must match the generator run on the picture scaled to 7200 x lines, so both
        // the scaling and the packing are checked.
        return Generate(ScaleReference(SmallPicture(), kPicW, kPicH, 7200, lines), 7200, lines, bits);
    }

    void ExpectFogPair(int lines, int bits) {
        EXPECT_EQ(m_set.GetTemplateWidth(), 7200);
        EXPECT_EQ(m_set.GetTemplateLines(), lines);
        EXPECT_EQ(m_set.GetTemplateHeight(), lines);
        EXPECT_EQ(m_set.GetFogLines(), lines);
        // 7200 pixels at bits bits each: 900 bytes a line at 1 bit, 1800 at 2 bits.
        EXPECT_EQ(m_set.GetTemplateLineBytes(), 900 * bits);
        std::vector<uint8_t> a, b;
        CopyPair(size_t(lines) * 900 * size_t(bits), a, b);
        EXPECT_EQ(a, Expected(lines, bits));
        // B must be the bytewise complement of A.
        EXPECT_EQ(b, Inverse(a));
    }
};

TEST_F(FogBuilder, ByKindGeneratesFromTheScaledPicture) {
    m_param.templatevariant = 2;  // 12 % of 180 = 21, cut to 20 for 2 passes
    for (const uint16_t bits : {1, 2}) {
        SCOPED_TRACE(bits);
        m_param.bitsperpixel = bits;
        // Both bit depths are built in turn on the same set, so the second pass also covers
        // rebuilding over the first.
        ASSERT_EQ(m_set.BuildFogTemplateByKind(), 1);
        EXPECT_EQ(m_set.GetFogPercent(), 12);
        EXPECT_EQ(m_set.GetHeadLines(), 180);
        ExpectFogPair(20, bits);
    }
}

TEST_F(FogBuilder, ModeZeroBuildsByWidthWithTheFirstStrength) {
    m_param.templatevariant = 2;
    m_param.fogpercent0 = 30;
    m_param.fogpercent2 = 90;
    m_param.passcount = 4;
    ASSERT_EQ(m_set.BuildFogTemplate(1, 0), 1);
    // Mode 0 writes 0 back into the record's templatevariant, so fogpercent0 is used although the
    // variant was 2 and fogpercent2 was 90.
    EXPECT_EQ(m_param.templatevariant, 0);
    EXPECT_EQ(m_set.GetFogPercent(), 30);
    EXPECT_EQ(m_set.GetHeadLines(), 180);
    ExpectFogPair(52, 1);  // (30 x 180) / 100 = 54, cut to 52 for 4 passes

    // The second build replaces the first on the same set. 100 % of 180 is already a multiple of
    // 4, so no lines are cut.
    ASSERT_EQ(m_set.BuildFogTemplate(1, 3), 1);  // mode 3: full strength
    ExpectFogPair(180, 1);
}

TEST_F(FogBuilder, ByWidthWithStrengthZeroBuildsNoLines) {
    m_param.fogpercent0 = 0;
    // A zero strength still succeeds: the width is set to 7200 while the line count is 0.
    ASSERT_EQ(m_set.BuildFogTemplate(1, 0), 1);
    EXPECT_EQ(m_set.GetTemplateLines(), 0);
    EXPECT_EQ(m_set.GetTemplateWidth(), 7200);
    uint8_t a = 0x5A, b = 0x5A;
    // With no lines the plain copy still returns the B pointer and leaves A's byte as it was.
    EXPECT_EQ(m_set.GetTemplateData(&a, &b, 0, 0), &b);
    EXPECT_EQ(a, 0x5A);
}

TEST_F(FogBuilder, CacheModesReadTheSysDataFile) {
    // Mode 2, variant 0: 50 % of 180 = 90 lines of 1800 bytes.
    std::vector<uint8_t> a(90 * 1800), b(90 * 1800);
    // The mode 2 build succeeds without a cache file; only the copy that follows shows the
    // absence.
    ASSERT_EQ(m_set.BuildFogTemplate(1, 2), 1);
    EXPECT_EQ(m_set.GetTemplateLines(), 90);
    EXPECT_EQ(m_set.GetTemplateLineBytes(), 1800);
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);  // no cache: empty

    // A longer cache file is cut to the buffer.
    const auto cache = Pattern(90 * 1800 + 100, 4);
    // The build is repeated after the file is written, and A then holds the file's first 90 x 1800
    // bytes.
    Put("SysData/180_s20.data", cache);
    ASSERT_EQ(m_set.BuildFogTemplate(1, 2), 1);
    ASSERT_NE(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);
    EXPECT_EQ(a, Slice(cache, 0, a.size()));
    EXPECT_EQ(b, Inverse(a));

    // The divisor divides the head height: 90 lines of head, 45 of fog.
    ASSERT_EQ(m_set.BuildFogTemplate(2, 2), 1);
    EXPECT_EQ(m_set.GetHeadLines(), 90);
    // 45 fog lines are cut to 44, a multiple of the 2 passes, just as 54 is cut to 52 for 4
    // passes.
    EXPECT_EQ(m_set.GetTemplateLines(), 44);
    // A divisor of 0 makes the build return 0.
    EXPECT_EQ(m_set.BuildFogTemplate(0, 2), 0);
}

TEST_F(FogBuilder, ModeOneStacksCacheAndGeneratedMask) {
    m_param.bitsperpixel = 2;
    // One half is 90 lines of 1800 bytes: the 2-bit mask for 50 % of 180 lines.
    const size_t half = 90 * 1800;
    const auto generated = Expected(90, 2);
    // Copy mode 1 writes two halves, so each buffer holds 2 x half bytes.
    std::vector<uint8_t> a(2 * half), b(2 * half);

    // Without a cache both halves hold the generated mask.
    ASSERT_EQ(m_set.BuildFogTemplate(1, 1), 1);
    EXPECT_EQ(m_set.GetMaskCopyLines(), 180);  // the strips may use both halves
    // Copy mode 1 is the double-height copy.
    ASSERT_NE(m_set.GetTemplateDataByMode(a.data(), b.data(), 1, 0), 0);
    EXPECT_EQ(Slice(a, 0, half), generated);
    EXPECT_EQ(Slice(a, half, half), generated);
    EXPECT_EQ(b, Inverse(a));

    // With a cache, the first half comes from the file and the second half stays the generated
    // mask.
    const auto cache = Pattern(half, 6);
    Put("SysData/180_s20.data", cache);
    ASSERT_EQ(m_set.BuildFogTemplate(1, 1), 1);
    ASSERT_NE(m_set.GetTemplateDataByMode(a.data(), b.data(), 1, 0), 0);
    EXPECT_EQ(Slice(a, 0, half), cache);
    EXPECT_EQ(Slice(a, half, half), generated);
    EXPECT_EQ(b, Inverse(a));
}

TEST_F(FogBuilder, ModeOneAtOneBitGeneratesTheFirstPart) {
    const size_t bytes = 90 * 1800;
    // At 1 bit the pair is built the same way but reports single height.
    ASSERT_EQ(m_set.BuildFogTemplate(1, 1), 1);
    std::vector<uint8_t> a(2 * bytes, 0x5A), b(2 * bytes, 0x5A);
    // The pair is single height, so the double-height copy is refused.
    EXPECT_EQ(m_set.GetMaskCopyLines(), 90);
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 1, 0), 0);
    ASSERT_NE(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);
    // Only the first 90 x 900 bytes are the 1-bit generated mask. Comparing B over the full 90 x
    // 1800 bytes shows that the plain copy writes 1800-byte lines with B the complement of A
    // throughout, since an unwritten 0x5A pair would not be complements.
    EXPECT_EQ(Slice(a, 0, 90 * 900), Expected(90, 1));
    EXPECT_EQ(Slice(b, 0, bytes), Inverse(Slice(a, 0, bytes)));
}

TEST_F(FogBuilder, UnusablePicturesFailTheBuild) {
    // Each file breaks one rule of the expected 8-bit layout: 24 bits, a width of 6, 31 of the 32
    // pixel bytes, a height of 0, a negative height, or 60 bytes, fewer than the 1078 of headers
    // and palette.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"24-bit", templatetest::MakeBitmap(8, 2, 24, std::vector<uint8_t>(48, 1))},
        {"width not a multiple of 4", templatetest::MakeBitmap(6, 2, 8, std::vector<uint8_t>(16, 1))},
        {"rows missing", templatetest::MakeBitmap(8, 4, 8, std::vector<uint8_t>(31, 1))},
        {"no rows", templatetest::MakeBitmap(8, 0, 8, std::vector<uint8_t>(16, 1))},
        {"top-down rows", templatetest::MakeBitmap(8, -2, 8, std::vector<uint8_t>(16, 1))},
        {"headers cut", std::vector<uint8_t>(60, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same picture file, and both the by-kind builder and the line
        // builder must return 0 for it.
        Put("Template/IMG/fog.bmp", c.file);
        EXPECT_EQ(m_set.BuildFogTemplateByKind(), 0);
        EXPECT_EQ(m_set.BuildFogLineTemplate(12, 0), 0);
    }
    // std::remove deletes the picture, so the last build has no picture at all and must still
    // return 0.
    std::remove((m_dir / "Template/IMG/fog.bmp").c_str());
    EXPECT_EQ(m_set.BuildFogTemplateByKind(), 0);
}

TEST(FogPicture, ScalingPicksTheNearestPixelBelow) {
    quorvel::GreyPicture picture{kPicW, kPicH, SmallPicture()};
    struct Case {
        int width, lines;
    } cases[] = {{7200, 13}, {5, 3}, {1, 4}, {9, 1}, {1, 1}, {8, 6}};
    // The 4 trailing 0xEE bytes catch any write past width x lines. The cases cover upscaling to
    // 7200, shrinking, a single column, a single line, a single pixel and the unchanged 8 x 6
    // size, where each pixel maps to itself.
    for (const Case& c : cases) {
        std::vector<uint8_t> out(size_t(c.width) * c.lines + 4, 0xEE);
        quorvel::ScalePicture(picture, out.data(), c.width, c.lines);
        auto want = ScaleReference(SmallPicture(), kPicW, kPicH, c.width, c.lines);
        want.resize(want.size() + 4, 0xEE);
        EXPECT_EQ(out, want) << c.width << " x " << c.lines;
    }
}

TEST_F(FogBuilder, FogTPairIsAUniformMidGrey) {
    struct Case {
        uint16_t bits;
        uint32_t half;
        uint8_t mode;
        int lines;
    } cases[] = {{2, 0, 0, 180}, {2, 1, 2, 90}, {1, 0, 2, 360}};
    // Each case rebuilds on the same set. At 2 bits, full height in mode 0 gives 180 lines and
    // half height in mode 2 gives 90; at 1 bit, mode 2 gives 360.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        m_param.bitsperpixel = c.bits;
        m_param.halfheight = c.half;
        ASSERT_EQ(m_set.BuildFogTTemplate(c.mode), 1);
        EXPECT_EQ(m_set.GetTemplateWidth(), 7200);
        const size_t bytes = size_t(c.lines) * 900 * c.bits;
        // The expected mask is the generator run on a 7200-wide picture of uniform value 127.
        const std::vector<uint8_t> grey(size_t(c.lines) * 7200, 127);
        const auto want = Generate(grey, 7200, c.lines, c.bits);
        // A and B are read in place from the set's own buffers rather than copied into caller
        // storage.
        ASSERT_NE(m_set.GetFogTDataA(), nullptr);
        EXPECT_EQ(std::vector<uint8_t>(m_set.GetFogTDataA(), m_set.GetFogTDataA() + bytes), want);
        EXPECT_EQ(std::vector<uint8_t>(m_set.GetFogTDataB(), m_set.GetFogTDataB() + bytes), Inverse(want));
    }
    EXPECT_EQ(m_set.GetTemplateLineBytes(), 1800);  // set at 2 bits, kept at 1
    // Freeing returns 1 and nulls both buffer pointers.
    EXPECT_EQ(m_set.FreeFogTData(), 1);
    EXPECT_EQ(m_set.GetFogTDataA(), nullptr);
    EXPECT_EQ(m_set.GetFogTDataB(), nullptr);
}

TEST_F(FogBuilder, FogLineTemplateKeepsWidthAndHeight) {
    for (const uint16_t bits : {1, 2}) {
        SCOPED_TRACE(bits);
        m_param.bitsperpixel = bits;
        // The second argument 0 asks for the plain line template, whose line count follows the
        // first argument, 12.
        ASSERT_EQ(m_set.BuildFogLineTemplate(12, 0), 1);
        EXPECT_EQ(m_set.GetTemplateLines(), 12);
        // Width and height report 0 for this template, yet the mask compared below is the
        // 7200-wide one, with 900 x bits line bytes.
        EXPECT_EQ(m_set.GetTemplateHeight(), 0);
        EXPECT_EQ(m_set.GetTemplateWidth(), 0);
        EXPECT_EQ(m_set.GetTemplateLineBytes(), 900 * bits);
        std::vector<uint8_t> a, b;
        CopyPair(12 * 900 * size_t(bits), a, b);
        EXPECT_EQ(a, Expected(12, bits));
        EXPECT_EQ(b, Inverse(a));
    }
}

TEST_F(FogBuilder, OtherBitDepthsBuildNoMaskAndSucceed) {
    // 4 bits is neither generator depth, so the builds succeed but produce no mask to copy.
    m_param.bitsperpixel = 4;
    std::vector<uint8_t> a(2 * 90 * 1800), b(2 * 90 * 1800);
    ASSERT_EQ(m_set.BuildFogLineTemplate(12, 1), 1);
    EXPECT_EQ(m_set.GetTemplateLines(), 12);
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);  // no masks
    ASSERT_EQ(m_set.BuildFogTemplate(1, 1), 1);                           // mode 1 without a cache
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);

    // With a cache the double-height pair keeps the cache and its inverse.
    const auto cache = Pattern(90 * 1800, 8);
    // With a cache, mode 1 copies the file into the start of A and its complement into B, even at
    // 4 bits.
    Put("SysData/180_s20.data", cache);
    ASSERT_EQ(m_set.BuildFogTemplate(1, 1), 1);
    ASSERT_NE(m_set.GetTemplateDataByMode(a.data(), b.data(), 1, 0), 0);
    EXPECT_EQ(Slice(a, 0, cache.size()), cache);
    EXPECT_EQ(Slice(b, 0, cache.size()), Inverse(cache));
    // Every build closed the generator it opened.
    EXPECT_EQ(VARMEK_UnInit(), 0);
}

TEST_F(FogBuilder, ExpandedFogLineTemplateIsTheGeneratedMaskByColumn) {
    // A picture of exactly 1800 x 10 scales onto itself.
    const int lines = 10, width = 1800;
    std::vector<uint8_t> picture(size_t(width) * lines);
    // Multiplying by 37 and folding in i >> 5 spreads the byte values, so misplaced pixels differ.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t((i * 37) ^ (i >> 5));
    PutFogPicture(width, lines, picture);
    m_param.bitsperpixel = 2;
    // The second argument 1 asks for the expanded, column-ordered form.
    ASSERT_EQ(m_set.BuildFogLineTemplate(lines, 1), 1);

    // The generator fills lines x 450 bytes of a cleared working mask of
    // lines x 1800 bytes; the transposition reads that mask in rows of 452
    // bytes, the packed row of 1800 2-bit pixels.
    std::vector<uint8_t> work = Generate(picture, width, lines, 2);
    // At 2 bits, 1800 pixels pack into 450 bytes a line, 4500 bytes in all. The resize adds the
    // cleared rest of the 18000-byte working mask.
    ASSERT_EQ(work.size(), size_t(lines) * 450);
    work.resize(size_t(lines) * 1800, 0);
    // A column record holds 2 bits for each of the 10 lines: (20 + 31) / 8 = 6 bytes, masked down
    // to 4 by & ~3.
    const size_t columnBytes = ((2 * lines + 31) / 8) & ~3;  // 4
    // 1800 columns x 4 bytes is 7200 bytes. The buffer is four times that; the rest stays zero in
    // want, and A must match it.
    const size_t bytes = 1800 * columnBytes * 4;
    std::vector<uint8_t> want(bytes, 0);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < lines; ++y) {
            const unsigned v = (work[size_t(y) * 452 + size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3;
            // Line y's value goes into column x's record at byte y / 4, highest pair first: y = 5
            // lands in byte x x 4 + 1 at shift 4.
            want[size_t(x) * columnBytes + size_t(y / 4)] |= uint8_t(v << (6 - 2 * (y % 4)));
        }
    std::vector<uint8_t> a(bytes + 8, 0x5A), b(bytes + 8, 0x5A);
    // The expanded copy returns the B pointer, as the plain copy does.
    ASSERT_EQ(m_set.GetTemplateData(a.data(), b.data(), lines, 1), b.data());
    EXPECT_EQ(Slice(a, 0, bytes), want);
    EXPECT_EQ(Slice(b, 0, bytes), Inverse(want));
    // The 8 guard bytes past the expanded size must stay 0x5A.
    EXPECT_EQ(Slice(a, bytes, 8), std::vector<uint8_t>(8, 0x5A));
}

}  // namespace
