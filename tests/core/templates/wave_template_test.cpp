// The WAVE masks: size classes, their files and the 16 padding lines.
#include "template_fixture.h"

namespace {

using templatetest::Pattern;

class WaveTemplate : public templatetest::TemplateFolder {};

TEST_F(WaveTemplate, SizeClassChoosesFilesAndGeometry) {
    struct Case {
        int waveClass, bits;
        const char *fileA, *fileB;
        int width, lines, lineBytes;
    } cases[] = {
        {0, 1, "2b1.tb", "1b1.tb", 96, 16, 12},   {2, 2, "2b2.tb", "1b2.tb", 96, 16, 24},
        {3, 1, "4b1.tb", "3b1.tb", 144, 24, 20},  {5, 2, "4b2.tb", "3b2.tb", 144, 24, 36},
        {6, 1, "6b1.tb", "5b1.tb", 192, 32, 24},  {6, 2, "6b2.tb", "5b2.tb", 192, 32, 48},
        {-1, 1, "6b1.tb", "5b1.tb", 192, 32, 24},  // negative classes count as large
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waveClass);
        m_param.bitsperpixel = uint16_t(c.bits);
        // Each file must be exactly lines × lineBytes bytes; for class 0 at 1 bit that is 16 × 12
        // = 192, the size the short-file test below uses.
        const size_t bytes = size_t(c.lines) * size_t(c.lineBytes);
        // Fill value 1 for A and 2 for B, so the copy checks can tell which file ended up in which
        // buffer.
        Put(std::string("Template/WAVE/") + c.fileA, Pattern(bytes, 1));
        Put(std::string("Template/WAVE/") + c.fileB, Pattern(bytes, 2));
        // The classes are grouped in the table: 0 and 2 give the 96-wide masks, 3 and 5 give 144,
        // and 6 and -1 give 192. At each width, 2 bits doubles the 1-bit line bytes.
        m_set.SetWaveTemplateClass(c.waveClass);
        ASSERT_EQ(m_set.LoadWaveTemplate(), 1);
        EXPECT_EQ(m_set.GetTemplateWidth(), c.width);
        EXPECT_EQ(m_set.GetTemplateLines(), c.lines);
        EXPECT_EQ(m_set.GetTemplateHeight(), c.lines);
        EXPECT_EQ(m_set.GetTemplateLineBytes(), c.lineBytes);

        // With waveextra the copy takes the 16 padding lines as well: A
        // passes everything there, B nothing.
        m_param.waveextra = 1;
        // For class 0 at 1 bit this is 192 + 16 × 12 = 384 bytes.
        const size_t padded = bytes + 16 * size_t(c.lineBytes);
        // The 8 extra bytes of 0x5A past the padded length catch any write beyond it.
        std::vector<uint8_t> a(padded + 8, 0x5A), b(padded + 8, 0x5A);
        EXPECT_NE(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);
        auto wantA = Pattern(bytes, 1), wantB = Pattern(bytes, 2);
        wantA.resize(padded, 0xFF);
        wantB.resize(padded, 0x00);
        wantA.resize(padded + 8, 0x5A);
        wantB.resize(padded + 8, 0x5A);
        EXPECT_EQ(a, wantA);
        EXPECT_EQ(b, wantB);
        // Resetting waveextra means the next case starts without padding lines.
        m_param.waveextra = 0;
    }
}

TEST_F(WaveTemplate, MissingOrShortFileFails) {
    m_set.SetWaveTemplateClass(0);
    EXPECT_EQ(m_set.LoadWaveTemplate(), 0);
    Put("Template/WAVE/2b1.tb", Pattern(192, 1));
    EXPECT_EQ(m_set.LoadWaveTemplate(), 0);  // B is missing
    // 191 is one byte below the 16 × 12 that class 0 at 1 bit needs.
    Put("Template/WAVE/1b1.tb", Pattern(191, 2));
    EXPECT_EQ(m_set.LoadWaveTemplate(), 0);  // B is one byte short
    Put("Template/WAVE/1b1.tb", Pattern(192, 2));
    EXPECT_EQ(m_set.LoadWaveTemplate(), 1);
}

TEST_F(WaveTemplate, OtherBitDepthSetsGeometryOnly) {
    m_param.bitsperpixel = 4;
    m_set.SetWaveTemplateClass(4);
    EXPECT_EQ(m_set.LoadWaveTemplate(), 1);
    EXPECT_EQ(m_set.GetTemplateWidth(), 144);
    EXPECT_EQ(m_set.GetTemplateLines(), 24);
    std::vector<uint8_t> a(64), b(64);
    // At 4 bits the load still succeeds and sets the geometry, but the copy reports no data.
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);
}

}  // namespace
