// Band and mid lines from the SysData folder, and the mid debug picture.
#include "template_fixture.h"

namespace {

using templatetest::Inverse;
using templatetest::Pattern;

// Bytes in one SysData line: 7200 pixels at 2 bits.
constexpr size_t kLine = 1800;

std::vector<uint8_t> Lines(const std::vector<uint8_t>& v, size_t first, size_t count) {
    // Lines first to first + count - 1 of v, at kLine bytes each.
    return {v.begin() + long(first * kLine), v.begin() + long((first + count) * kLine)};
}

class SystemData : public templatetest::TemplateFolder {
protected:
    SystemData() {
        m_param.nozzlesperrow = 90;
        m_param.rowspercolor = 2;  // band files "180_b0.data" to "180_b2.data"
    }
    // Writes the three band files with lines lines each, file k from seed k + 1 so that their
    // contents differ.
    void PutBands(size_t lines) {
        for (int k = 0; k < 3; ++k)
            Put("SysData/180_b" + std::to_string(k) + ".data", Pattern(lines * kLine, uint8_t(k + 1)));
    }
};

TEST_F(SystemData, BandLinesFillThreeThirds) {
    PutBands(5);
    std::vector<uint8_t> dst(10 * kLine, 0x5A);
    EXPECT_EQ(m_set.LoadBandData(dst.data(), 10), 1);  // 3 lines from each file
    EXPECT_EQ(m_set.GetTemplateWidth(), 7200);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(Lines(dst, 3 * k, 3), Lines(Pattern(5 * kLine, uint8_t(k + 1)), 0, 3)) << k;
    // 10 / 3 is 3, which leaves the tenth line unwritten.
    EXPECT_EQ(Lines(dst, 9, 1), std::vector<uint8_t>(kLine, 0x5A));
}

TEST_F(SystemData, BandFilesMissingOrShort) {
    std::vector<uint8_t> dst(10 * kLine, 0x5A);
    const auto untouched = dst;
    // A null destination returns 0.
    EXPECT_EQ(m_set.LoadBandData(nullptr, 10), 0);
    PutBands(5);
    // With the third file gone the load still returns 1, but as the final check shows, it writes
    // nothing.
    std::remove((m_dir / "SysData/180_b2.data").c_str());
    EXPECT_EQ(m_set.LoadBandData(dst.data(), 10), 1);  // all three or nothing
    PutBands(2);
    EXPECT_EQ(m_set.LoadBandData(dst.data(), 10), 0);  // 3 lines asked, 2 held
    EXPECT_EQ(dst, untouched);
}

TEST_F(SystemData, MidLinesAndTheirInverses) {
    // The file name joins the total line count 100 and the index 3.
    const auto file = Pattern(100 * kLine, 9);
    Put("SysData/100_m3.data", file);
    struct Case {
        uint16_t mode;
        size_t first;
    } cases[] = {{0, 30}, {1, 30}, {2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<uint8_t> dst(41 * kLine, 0x5A);
        EXPECT_EQ(m_set.LoadMidData(dst.data(), 40, 100, 3, c.mode), 1);
        EXPECT_EQ(Lines(dst, 0, 20), Lines(file, c.first, 20));
        EXPECT_EQ(Lines(dst, 20, 20), Inverse(Lines(file, c.first, 20)));
        EXPECT_EQ(Lines(dst, 40, 1), std::vector<uint8_t>(kLine, 0x5A));
    }
}

TEST_F(SystemData, MidLinesRefusedOrAbsent) {
    std::vector<uint8_t> dst(40 * kLine, 0x5A);
    const auto untouched = dst;
    EXPECT_EQ(m_set.LoadMidData(nullptr, 40, 100, 3, 0), 0);
    // A missing file counts as success and leaves the buffer alone.
    EXPECT_EQ(m_set.LoadMidData(dst.data(), 40, 100, 3, 0), 1);  // no file
    Put("SysData/100_m3.data", Pattern(49 * kLine, 9));
    EXPECT_EQ(m_set.LoadMidData(dst.data(), 40, 100, 3, 0), 0);  // needs lines 30 to 49
    Put("SysData/30_m3.data", Pattern(100 * kLine, 9));
    EXPECT_EQ(m_set.LoadMidData(dst.data(), 40, 30, 3, 0), 0);  // more wanted than total
    EXPECT_EQ(dst, untouched);
}

TEST_F(SystemData, MidPictureGoesBelowTheDumpRoot) {
    testsupport::TempDir dumps;
    // QUORVEL_DUMP_DIR points the dump picture at this temporary folder.
    testsupport::ScopedEnv root("QUORVEL_DUMP_DIR", dumps.Path());
    std::vector<uint8_t> file(100 * kLine, 0);
    file[30 * kLine] = 0xE4;  // first pixels of line 30: 3, 2, 1, 0
    Put("SysData/100_m7.data", file);
    std::vector<uint8_t> dst(40 * kLine, 0x5A);
    ASSERT_EQ(m_set.LoadMidData(dst.data(), 40, 100, 7, 0), 1);

    const auto bmp = testsupport::ReadFile(dumps / "m_pMid7.bmp");
    // 1078 bytes of headers and palette, then one byte per pixel for 7200 x 100 pixels: all 100
    // lines of the file, not just the 40 loaded.
    ASSERT_EQ(bmp.size(), 1078u + 7200u * 100u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[28], 8);  // bits per pixel
    const uint8_t* row0 = bmp.data() + 1078;
    // The 2-bit values map to 0, 85, 170 and 255, so 3, 2, 1, 0 become 255, 170, 85, 0, and the
    // fifth pixel, 0, stays 0.
    EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 5), (std::vector<uint8_t>{255, 170, 85, 0, 0}));
    // Line 20 holds the inverse of line 0; lines beyond the 40 written are blank.
    const uint8_t* row20 = row0 + 20 * 7200;
    // The complemented line maps each value v to 3 - v.
    EXPECT_EQ(std::vector<uint8_t>(row20, row20 + 5), (std::vector<uint8_t>{0, 85, 170, 255, 255}));
    const uint8_t* row40 = row0 + 40 * 7200;
    EXPECT_EQ(std::vector<uint8_t>(row40, row40 + 7200 * 60), std::vector<uint8_t>(7200 * 60, 0));
}

}  // namespace
