// The ".tb" pass-mask catalogue, the loader and the copies of the pair.
#include <sys/stat.h>

#include <set>

#include "template_fixture.h"
#include "templates/thread_catalogue.h"

namespace {

using templatetest::Pattern;
using templatetest::TemplateFolder;

// Each group gets the plain and _r1 names, and groups 2 and 8 also get _r2: 16 stems. Each stem
// takes 3 set suffixes, 2 bit depths and the digits 1 and 2, which is 12 names apiece and 192 in
// all.
TEST(ThreadCatalogue, HoldsTheNamesOfEveryGroupBitDepthAndSet) {
    std::set<std::string> expected;
    auto add = [&](int group, const std::string& variant) {
        for (const char* set : {"", "_c1", "_c2"})
            for (int bits : {1, 2})
                for (int digit : {1, 2})
                    expected.insert(std::to_string(group) + "P" + std::to_string(bits) + "_" + std::to_string(digit) +
                                    variant + set + ".tb");
    };
    for (int group : {2, 3, 4, 6, 8, 12, 16}) {
        add(group, "");
        add(group, "_r1");
    }
    for (int group : {2, 8}) add(group, "_r2");
    ASSERT_EQ(expected.size(), 192u);
    const auto catalogue = quorvel::ThreadTemplateCatalogue();
    // Comparing as a set and then by size shows that the catalogue holds every name exactly once.
    EXPECT_EQ(std::set<std::string>(catalogue.begin(), catalogue.end()), expected);
    EXPECT_EQ(catalogue.size(), 192u);
}

class ThreadLoader : public TemplateFolder {
protected:
    ThreadLoader() {
        m_param.headkind = 0x1000;
        // Two rows per colour is the default here; the table's last rows switch to one.
        m_param.rowspercolor = 2;
    }
    // Writes the pair; A holds pattern 1, B pattern 2.
    void PutPair(const std::string& nameA, const std::string& nameB, size_t bytesA, size_t bytesB) {
        // In the table, A is always the name with _2 after the bit depth and B the one with _1.
        Put("Template/THREAD/" + nameA, Pattern(bytesA, 1));
        Put("Template/THREAD/" + nameB, Pattern(bytesB, 2));
    }
};

TEST_F(ThreadLoader, EveryRowOfTheTableLoadsItsPair) {
    struct Case {
        int rowsPerColor, passCount, variant, set, bits;
        const char *nameA, *nameB;
        int lines;
    } cases[] = {
        {2, 1, 0, 0, 1, "2P1_2.tb", "2P1_1.tb", 180},
        {2, 2, 1, 3, 2, "2P2_2_r1_c1.tb", "2P2_1_r1_c1.tb", 180},
        {2, 2, 2, 4, 1, "2P1_2_r2_c2.tb", "2P1_1_r2_c2.tb", 180},
        {2, 3, 0, 0, 1, "3P1_2.tb", "3P1_1.tb", 120},
        {2, 3, 1, 0, 1, "3P1_2_r1.tb", "3P1_1_r1.tb", 150},
        {2, 3, 2, 0, 1, "2P1_2_r2.tb", "2P1_1_r2.tb", 180},
        {2, 4, 0, 0, 2, "4P2_2.tb", "4P2_1.tb", 92},
        {2, 4, 1, 4, 1, "4P1_2_r1_c2.tb", "4P1_1_r1_c2.tb", 132},
        {2, 4, 2, 0, 1, "2P1_2_r2.tb", "2P1_1_r2.tb", 180},
        {2, 6, 0, 0, 1, "6P1_2.tb", "6P1_1.tb", 60},
        {2, 6, 1, 0, 1, "6P1_2_r1.tb", "6P1_1_r1.tb", 120},
        {2, 6, 2, 0, 2, "2P2_2_r2.tb", "2P2_1_r2.tb", 180},
        {2, 8, 0, 3, 1, "8P1_2_c1.tb", "8P1_1_c1.tb", 40},
        {2, 8, 1, 0, 1, "8P1_2_r1.tb", "8P1_1_r1.tb", 120},
        {2, 8, 2, 0, 1, "8P1_2_r2.tb", "8P1_1_r2.tb", 176},
        {2, 12, 0, 0, 1, "12P1_2.tb", "12P1_1.tb", 24},
        {2, 12, 1, 0, 1, "12P1_2_r1.tb", "12P1_1_r1.tb", 96},
        {2, 12, 2, 0, 1, "2P1_2_r2.tb", "2P1_1_r2.tb", 180},
        {2, 16, 0, 0, 1, "16P1_2.tb", "16P1_1.tb", 16},
        {2, 16, 1, 4, 2, "16P2_2_r1_c2.tb", "16P2_1_r1_c2.tb", 96},
        {2, 16, 2, 0, 1, "8P1_2_r2.tb", "8P1_1_r2.tb", 176},
        // One nozzle row per colour: these rows come first.
        {1, 16, 0, 0, 1, "16P1_2.tb", "16P1_1.tb", 16},
        {1, 16, 1, 0, 1, "16P1_2_r1.tb", "16P1_1_r1.tb", 96},
        {1, 16, 2, 0, 1, "16P1_2_r1.tb", "16P1_1_r1.tb", 96},
        {1, 8, 0, 3, 1, "12P1_2_c1.tb", "12P1_1_c1.tb", 24},
        {1, 8, 2, 3, 1, "16P1_2_r1_c1.tb", "16P1_1_r1_c1.tb", 96},
        {1, 5, 1, 0, 2, "16P2_2_r1.tb", "16P2_1_r1.tb", 96},
        // Variant 5 counts as variant 1; set 7 has no suffix.
        {2, 4, 5, 0, 1, "4P1_2_r1.tb", "4P1_1_r1.tb", 132},
        {2, 4, 0, 7, 1, "4P1_2.tb", "4P1_1.tb", 92},
    };
    // With two rows per colour, variant 2 loads the 2-pass _r2 pair of 180 lines for 3, 4, 6 or 12
    // passes and the 8-pass _r2 pair for 16 passes; variant 5 loads like variant 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameA);
        // A fresh base folder for each case, so only this case's two files can satisfy the load.
        testsupport::TempDir folder;
        testsupport::ScopedEnv home("QUORVEL_HOME", folder.Path());
        m_param.rowspercolor = uint16_t(c.rowsPerColor);
        m_param.passcount = c.passCount;
        m_param.templatevariant = uint16_t(c.variant);
        m_param.bitsperpixel = uint16_t(c.bits);
        // Each line is 64 pixels, 8 bytes per bit of depth: 180 lines at 1 bit are 1440 bytes.
        const size_t bytes = size_t(c.lines) * size_t(8 * c.bits);
        testsupport::MakeDirs(folder / "Template/THREAD");
        testsupport::WriteFile(folder / ("Template/THREAD/" + std::string(c.nameA)), Pattern(bytes, 1));
        testsupport::WriteFile(folder / ("Template/THREAD/" + std::string(c.nameB)), Pattern(bytes, 2));

        // The set number picks the suffix: 3 adds _c1, 4 adds _c2, and 0 and 7 add none.
        ASSERT_EQ(m_set.LoadThreadTemplate(c.set), 1);
        EXPECT_EQ(m_set.GetTemplateWidth(), 64);
        EXPECT_EQ(m_set.GetTemplateLines(), c.lines);
        EXPECT_EQ(m_set.GetTemplateHeight(), c.lines);
        EXPECT_EQ(m_set.GetTemplateLineBytes(), 8 * c.bits);
        std::vector<uint8_t> a, b;
        CopyPair(bytes, a, b);
        EXPECT_EQ(a, Pattern(bytes, 1));
        EXPECT_EQ(b, Pattern(bytes, 2));
    }
}

TEST_F(ThreadLoader, UnlistedPassCountClearsTheMaskEnableOnly) {
    // The enable is set first so the test can see the load clear it.
    m_set.SetThreadMaskEnable(1);
    m_param.passcount = 5;
    // 5 passes has no row for two rows per colour, yet the load returns 1 with 0 lines and no pair
    // to copy.
    EXPECT_EQ(m_set.LoadThreadTemplate(0), 1);
    EXPECT_EQ(m_set.GetThreadMaskEnable(), 0);
    EXPECT_EQ(m_set.GetTemplateLines(), 0);
    std::vector<uint8_t> a(16, 0x5A), b(16, 0x5A);
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);
}

TEST_F(ThreadLoader, OtherHeadKindsAndBitDepthsReadNoFile) {
    m_set.SetThreadMaskEnable(1);
    m_param.passcount = 4;
    m_param.headkind = 0x2000;
    // Head kind 0x2000 reads no file, leaves the width at 0 and keeps the enable set.
    EXPECT_EQ(m_set.LoadThreadTemplate(0), 1);
    EXPECT_EQ(m_set.GetTemplateWidth(), 0);
    EXPECT_EQ(m_set.GetThreadMaskEnable(), 1);

    m_param.headkind = 0x1000;
    m_param.bitsperpixel = 3;  // the geometry is set, no buffer allocated
    EXPECT_EQ(m_set.LoadThreadTemplate(0), 1);
    EXPECT_EQ(m_set.GetTemplateWidth(), 64);
    // 92 lines at 64 pixels match the 4-pass row, but 3 bits gets no buffer, so the copy returns
    // nullptr.
    EXPECT_EQ(m_set.GetTemplateLines(), 92);
    std::vector<uint8_t> a(1472, 0x5A), b(1472, 0x5A);
    EXPECT_EQ(m_set.GetTemplateData(a.data(), b.data(), 0, 0), nullptr);
}

TEST_F(ThreadLoader, FileLengthDecidesTheLoad) {
    m_param.passcount = 8;  // 40 lines of 8 bytes
    struct Case {
        const char* what;
        size_t bytesA, bytesB;
        int result;
    } cases[] = {
        {"exact", 320, 320, 1},
        {"longer files", 400, 1000, 1},
        {"short A", 319, 320, 0},
        {"short B", 320, 100, 0},
    };
    // Each case rewrites both files. A longer file loads and only its first 320 bytes are kept,
    // while a file even one byte short fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutPair("8P1_2.tb", "8P1_1.tb", c.bytesA, c.bytesB);
        EXPECT_EQ(m_set.LoadThreadTemplate(0), c.result);
        if (c.result == 1) {
            std::vector<uint8_t> a, b;
            CopyPair(320, a, b);
            EXPECT_EQ(a, Pattern(320, 1));
            EXPECT_EQ(b, Pattern(320, 2));
        }
    }
}

TEST_F(ThreadLoader, MissingOrReadOnlyFileFailsTheLoad) {
    m_param.passcount = 8;
    EXPECT_EQ(m_set.LoadThreadTemplate(0), 0);  // neither file exists

    PutPair("8P1_2.tb", "8P1_1.tb", 320, 320);
    // Only B's file changes mode; A stays as written, so the result turns on B's mode alone.
    ASSERT_EQ(chmod((m_dir / "Template/THREAD/8P1_1.tb").c_str(), 0444), 0);
    EXPECT_EQ(m_set.LoadThreadTemplate(0), 0);
    ASSERT_EQ(chmod((m_dir / "Template/THREAD/8P1_1.tb").c_str(), 0200), 0);
    EXPECT_EQ(m_set.LoadThreadTemplate(0), 1);  // one write bit is enough
}

TEST_F(ThreadLoader, TwoBitFourPassGeometryAndCopy) {
    m_param.passcount = 4;
    m_param.bitsperpixel = 2;
    PutPair("4P2_2.tb", "4P2_1.tb", 1472, 1472);
    ASSERT_EQ(m_set.LoadThreadTemplate(0), 1);
    EXPECT_EQ(m_set.GetTemplateWidth(), 64);
    EXPECT_EQ(m_set.GetTemplateLines(), 92);
    EXPECT_EQ(m_set.GetTemplateLineBytes(), 16);
    // The buffers are 128 bytes longer than the 1472-byte pair, so any write past the pair shows.
    std::vector<uint8_t> a(1600, 0x5A), b(1600, 0x5A);
    // The plain copy returns the B pointer.
    EXPECT_EQ(m_set.GetTemplateData(a.data(), b.data(), 0, 0), b.data());
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 1472), Pattern(1472, 1));
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 1472), Pattern(1472, 2));
    EXPECT_EQ(std::vector<uint8_t>(a.begin() + 1472, a.end()), std::vector<uint8_t>(128, 0x5A));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1472, b.end()), std::vector<uint8_t>(128, 0x5A));
}

TEST_F(ThreadLoader, LoadingAgainReplacesThePair) {
    m_param.passcount = 8;
    PutPair("8P1_2.tb", "8P1_1.tb", 320, 320);
    ASSERT_EQ(m_set.LoadThreadTemplate(0), 1);
    // 16 passes need 16 lines of 8 bytes, 128 bytes in all; the new files replace the 8-pass pair
    // in the set.
    m_param.passcount = 16;
    Put("Template/THREAD/16P1_2.tb", Pattern(128, 3));
    Put("Template/THREAD/16P1_1.tb", Pattern(128, 4));
    ASSERT_EQ(m_set.LoadThreadTemplate(0), 1);
    std::vector<uint8_t> a, b;
    CopyPair(128, a, b);
    EXPECT_EQ(a, Pattern(128, 3));
    EXPECT_EQ(b, Pattern(128, 4));
}

class TemplateCopy : public ThreadLoader {
protected:
    // 40 lines of 8 bytes: A from pattern 1, B from pattern 2.
    void LoadEightPass() {
        m_param.passcount = 8;
        PutPair("8P1_2.tb", "8P1_1.tb", 320, 320);
        ASSERT_EQ(m_set.LoadThreadTemplate(0), 1);
    }
};

TEST_F(TemplateCopy, MergeLaysBAgainstTheBottom) {
    LoadEightPass();
    const int dstLines = 50, lineBytes = 8, lines = 40;
    const auto dstA0 = Pattern(size_t(dstLines) * lineBytes, 7);
    const auto dstB0 = Pattern(size_t(dstLines) * lineBytes, 9);
    auto dstA = dstA0, dstB = dstB0;
    // Mode 3 merges: the masks are ANDed into the caller's 50 lines instead of copied.
    EXPECT_NE(m_set.GetTemplateDataByMode(dstA.data(), dstB.data(), 3, dstLines), 0);

    const auto maskA = Pattern(320, 1), maskB = Pattern(320, 2);
    auto wantA = dstA0, wantB = dstB0;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < lineBytes; ++j) {
            wantA[size_t(i * lineBytes + j)] &= maskA[size_t(i * lineBytes + j)];
            wantB[size_t((dstLines - 1 - i) * lineBytes + j)] &= maskB[size_t((lines - 1 - i) * lineBytes + j)];
        }
    EXPECT_EQ(dstA, wantA);
    EXPECT_EQ(dstB, wantB);
    // The 10 lines above B's mask, 80 bytes, keep their old bytes.
    EXPECT_EQ(std::vector<uint8_t>(dstB.begin(), dstB.begin() + 80),
              std::vector<uint8_t>(dstB0.begin(), dstB0.begin() + 80));
}

TEST_F(TemplateCopy, RequestsBeyondTheHeldMasksAreRefused) {
    LoadEightPass();
    std::vector<uint8_t> a(1000, 0x5A), b(1000, 0x5A);
    const std::vector<uint8_t> untouched(1000, 0x5A);
    // Merge into fewer lines than the mask has.
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 3, 39), 0);
    // Double height, padded WAVE masks and the expanded size presuppose
    // masks that this pair is not.
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 1, 0), 0);
    m_param.waveextra = 1;
    // With waveextra at 1, even the plain copy is refused, and so is the expanded copy of 40
    // lines.
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);
    EXPECT_EQ(m_set.GetTemplateData(a.data(), b.data(), 40, 1), nullptr);
    // None of the refused calls wrote into either buffer.
    EXPECT_EQ(a, untouched);
    EXPECT_EQ(b, untouched);

    m_param.waveextra = 0;
    // Copy modes 0, 2 and 7 all give the plain copy of the 320-byte pair.
    for (const uint8_t mode : {0, 2, 7}) {
        EXPECT_NE(m_set.GetTemplateDataByMode(a.data(), b.data(), mode, 0), 0);
        EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 320), Pattern(320, 1));
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 320), Pattern(320, 2));
    }
}

TEST_F(TemplateCopy, FreedPairCopiesNothingAndKeepsTheGeometry) {
    LoadEightPass();
    // Freeing returns 1 and drops the buffers but keeps the width, lines and line bytes.
    EXPECT_EQ(m_set.FreeTemplateData(), 1);
    std::vector<uint8_t> a(320, 0x5A), b(320, 0x5A);
    EXPECT_EQ(m_set.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);
    EXPECT_EQ(m_set.GetTemplateData(a.data(), b.data(), 0, 0), nullptr);
    EXPECT_EQ(a, std::vector<uint8_t>(320, 0x5A));
    EXPECT_EQ(m_set.GetTemplateLines(), 40);
    EXPECT_EQ(m_set.GetTemplateLineBytes(), 8);
}

}  // namespace
