/*
 * Checks loading and saving of the INI parameter file through CPrintWaveParamSet. It covers a
 * golden file written from nothing, how values are read and clamped to the model, and what a
 * missing file or section loads as. It also checks that a save rewrites only the changed lines of
 * an existing file, that values of the other head family survive, and that a failed save leaves
 * the file as it was. LoadSet keeps sets on the heap, and AddHead builds them.
 */
#include "waveparam/model/print_wave_param.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstring>
#include <memory>

#include "common/text_files.h"
#include "support/temp_dir.h"
#include "waveparam/model/dot_mode_fields.h"

namespace {

using namespace quorvel;
using testsupport::TempDir;
using texttest::ReadText;
using texttest::WriteText;

// The set is large; keep it off the stack.
std::unique_ptr<CPrintWaveParamSet> LoadSet(const std::string& path) {
    // make_unique value-initializes the set, so any slot that LoadParamFile does not fill starts
    // zeroed.
    auto set = std::make_unique<CPrintWaveParamSet>();
    set->LoadParamFile(path);
    return set;
}

void AddHead(CPrintWaveParamSet& set, int32_t id, const char* name, std::vector<const char*> modes) {
    // Appends at the current count and bumps it.
    PRINT_WAVE_PARAM& head = set.m_arrHeadType[set.m_nHeadTypeNums++];
    head.nHeadTypeID = id;
    head.nPrintDotModeNum = static_cast<int32_t>(modes.size());
    std::snprintf(head.szHeadName, sizeof head.szHeadName, "%s", name);
    for (size_t j = 0; j < modes.size(); ++j)
        std::snprintf(head.arrDotMode[j].szWaveName, sizeof head.arrDotMode[j].szWaveName, "%s", modes[j]);
}

// Keys in their fixed order, the first of each section with " = " and the
// rest with "=", 8-bit names kept, all bits set written as -1.
TEST(PrintWaveParamSet, FileWrittenFromNothingMatchesGolden) {
    // Head 4096 is 0x1000, an Epson ID, and head 0 is SPT, so both families are written.
    auto set = std::make_unique<CPrintWaveParamSet>();
    AddHead(*set, 4096, "E1",
            {"\xB5\xE3"
             "1",
             "dot 2"});
    AddHead(*set, 0, "S\xC5\xE7", {"only"});
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < set->m_arrHeadType[i].nPrintDotModeNum; ++j) {
            DOT_MODE_PARAM& mode = set->m_arrHeadType[i].arrDotMode[j];
            uint32_t f = 0;
            for (const DotModeField& field : DotModeFields())
                SetFieldValue(mode, field, static_cast<uint32_t>(i * 100 + j * 10) + f++);
            // All bits are set, so the golden file shows how such a value is written.
            mode.dwWaveSel_0 = 0xFFFFFFFF;
        }
    }
    TempDir dir;
    ASSERT_TRUE(set->SaveParamFile(dir / "p.ini"));
    // The golden file sits under the directory that WAVEPARAM_TEST_DATA names.
    EXPECT_EQ(ReadText(dir / "p.ini"), ReadText(WAVEPARAM_TEST_DATA "/from_nothing.ini"));

    // And it reads back as the same set.
    auto back = LoadSet(dir / "p.ini");
    ASSERT_EQ(back->m_nHeadTypeNums, 2);
    for (int i = 0; i < 2; ++i) {
        const PRINT_WAVE_PARAM& a = set->m_arrHeadType[i];
        const PRINT_WAVE_PARAM& b = back->m_arrHeadType[i];
        EXPECT_EQ(a.nHeadTypeID, b.nHeadTypeID);
        EXPECT_STREQ(a.szHeadName, b.szHeadName);
        ASSERT_EQ(a.nPrintDotModeNum, b.nPrintDotModeNum);
        for (int j = 0; j < a.nPrintDotModeNum; ++j)
            EXPECT_EQ(std::memcmp(&a.arrDotMode[j], &b.arrDotMode[j], sizeof(DOT_MODE_PARAM)), 0) << i << "/" << j;
    }
}

TEST(PrintWaveParamSet, LoadsValuesAsGetIntReadsThem) {
    TempDir dir;
    // Values are parsed as decimal integers. g_level 300 wraps to 44 in 8 bits, -1 gives all 32
    // bits, and 65537 keeps 1 in 16 bits. "0X10" reads as 0 because the decimal scan stops at the
    // X.
    WriteText(dir / "p.ini",
              "[GENERAL_PARAMS]\nnHeadTypeNums = 2\n"
              "[PRINT_WAVE_PARAM_0]\nnHeadTypeID = 4096\nnPrintDotModeNum = 1\nszHeadName =  Epson head \n"
              "[PRINT_WAVE_PARAM_0_DOT_MODE_0]\ng_level = 300\ndwWaveSel_0 = -1\nwActOnStart_5=65537\n"
              "cyc_mask=0X10\nszWaveName=a=b\n"
              "[PRINT_WAVE_PARAM_1]\nnHeadTypeID = 0X1000\n");
    auto set = LoadSet(dir / "p.ini");
    ASSERT_EQ(set->m_nHeadTypeNums, 2);
    const PRINT_WAVE_PARAM& epson = set->m_arrHeadType[0];
    EXPECT_EQ(GetHeadFamily(epson.nHeadTypeID), HEAD_FAMILY_EPSON);
    // The name is read with the blanks around it trimmed.
    EXPECT_STREQ(epson.szHeadName, "Epson head");
    const DOT_MODE_PARAM& mode = epson.arrDotMode[0];
    EXPECT_EQ(mode.g_level, 44);
    EXPECT_EQ(mode.dwWaveSel_0, 0xFFFFFFFFu);
    EXPECT_EQ(mode.wActOnStart[5], 1);
    EXPECT_EQ(mode.cyc_mask, 0);
    // Only the first = splits key from value, so the name keeps "a=b".
    EXPECT_STREQ(mode.szWaveName, "a=b");
    // "0X1000" reads as 0, which makes this head type SPT, and its missing mode count loads as 0.
    EXPECT_EQ(set->m_arrHeadType[1].nHeadTypeID, 0);
    EXPECT_EQ(GetHeadFamily(set->m_arrHeadType[1].nHeadTypeID), HEAD_FAMILY_SPT);
    EXPECT_EQ(set->m_arrHeadType[1].nPrintDotModeNum, 0);
}

TEST(PrintWaveParamSet, MissingFileOrSectionLoadsEmptySetAndKeepsOtherEntries) {
    TempDir dir;
    auto set = std::make_unique<CPrintWaveParamSet>();
    set->m_nHeadTypeNums = 1;
    set->m_arrHeadType[5].nHeadTypeID = 77;
    // A missing file sets the count to 0 but leaves the slots past it untouched.
    set->LoadParamFile(dir / "missing.ini");
    EXPECT_EQ(set->m_nHeadTypeNums, 0);
    EXPECT_EQ(set->m_arrHeadType[5].nHeadTypeID, 77);

    WriteText(dir / "p.ini", "[PRINT_WAVE_PARAM_0]\nnHeadTypeID = 4096\n");
    // Without [GENERAL_PARAMS] the count is 0, even though a head type section is present.
    EXPECT_EQ(LoadSet(dir / "p.ini")->m_nHeadTypeNums, 0);
}

TEST(PrintWaveParamSet, CountsAndNamesAreHeldToTheModel) {
    // Counts are clamped to 0 to 128 head types and 0 to 16 dot modes, and a 300-byte name is cut
    // to 259 bytes.
    struct Case {
        const char* heads;
        const char* modes;
        int expectHeads;
        int expectModes;
    } cases[] = {
        {"200", "40", 128, 16},
        {"-3", "1", 0, 0},
        {"1", "-1", 1, 0},
        {"128", "16", 128, 16},
    };
    TempDir dir;
    const std::string longName(300, 'n');
    for (const Case& c : cases) {
        WriteText(dir / "p.ini", std::string("[GENERAL_PARAMS]\nnHeadTypeNums=") + c.heads +
                                     "\n[PRINT_WAVE_PARAM_0]\nszHeadName=" + longName +
                                     "\nnPrintDotModeNum=" + c.modes + "\n");
        auto set = LoadSet(dir / "p.ini");
        EXPECT_EQ(set->m_nHeadTypeNums, c.expectHeads) << c.heads;
        // With no head types loaded, the first slot is not checked.
        if (c.expectHeads > 0) {
            EXPECT_EQ(set->m_arrHeadType[0].nPrintDotModeNum, c.expectModes) << c.modes;
            EXPECT_EQ(std::string(set->m_arrHeadType[0].szHeadName), std::string(259, 'n'));
        }
    }
}

// Comments, blank lines, foreign sections, the byte-order mark, a dot-mode
// section beyond the count and the sections of a deleted head type: a save
// changes only the lines of the edited values and drops only the mark.
TEST(PrintWaveParamSet, SaveUpdatesTheFileInPlace) {
    TempDir dir;
    std::string modeKeys;
    // Every dot-mode key gets the value 1, so loading fills every field.
    for (const DotModeField& field : DotModeFields()) modeKeys += field.key + " = 1\r\n";
    const std::string head = "; parameter file\r\n\r\n[GENERAL_PARAMS]\r\nnHeadTypeNums = 3\r\n[Foreign]\r\nx = y\r\n";
    const std::string heads =
        "[PRINT_WAVE_PARAM_0]\r\nnHeadTypeID = 0\r\nnPrintDotModeNum = 2\r\nszHeadName = S\r\n"
        "[PRINT_WAVE_PARAM_0_DOT_MODE_0]\r\n" +
        modeKeys +
        "szWaveName = m0\r\n; keep me\r\n"
        "[PRINT_WAVE_PARAM_0_DOT_MODE_1]\r\n" +
        modeKeys +
        "szWaveName = m1\r\n"
        "[PRINT_WAVE_PARAM_0_DOT_MODE_2]\r\n" +
        modeKeys +
        "szWaveName = m2\r\n"
        "[PRINT_WAVE_PARAM_1]\r\nnHeadTypeID = 12288\r\nnPrintDotModeNum = 0\r\nszHeadName = E\r\n"
        "[PRINT_WAVE_PARAM_2]\r\nnHeadTypeID = 4096\r\nnPrintDotModeNum = 1\r\nszHeadName = gone\r\n"
        "[PRINT_WAVE_PARAM_2_DOT_MODE_0]\r\n" +
        modeKeys + "szWaveName = g\r\n";
    // The file starts with a UTF-8 byte-order mark, which the save is expected to drop.
    WriteText(dir / "p.ini", "\xEF\xBB\xBF" + head + heads);

    auto set = LoadSet(dir / "p.ini");
    ASSERT_EQ(set->m_nHeadTypeNums, 3);
    // With the count at 2 the save writes two head types, while the sections of the third stay in
    // the file as they were.
    set->m_nHeadTypeNums = 2;  // the third head type was deleted
    // 0xBEEF is 48879, the decimal form the save writes.
    set->m_arrHeadType[0].arrDotMode[1].wInactEnd[5] = 0xBEEF;
    ASSERT_TRUE(set->SaveParamFile(dir / "p.ini"));

    std::string expected = head + heads;
    // 17 is the length of "nHeadTypeNums = 3".
    expected.replace(expected.find("nHeadTypeNums = 3"), 17, "nHeadTypeNums = 2");
    const size_t mode1 = expected.find("[PRINT_WAVE_PARAM_0_DOT_MODE_1]");
    // The search starts at dot mode 1's section, so it hits that mode's key rather than mode 0's;
    // 15 is the length of "wInactEnd_5 = 1".
    expected.replace(expected.find("wInactEnd_5 = 1", mode1), 15, "wInactEnd_5 = 48879");
    // Everything else must come back unchanged, including the dot mode 2 section beyond the count,
    // the foreign section and the comments.
    EXPECT_EQ(ReadText(dir / "p.ini"), expected);
}

// A dot mode keeps the values of the other family's fields through a save.
TEST(PrintWaveParamSet, OtherFamilysValuesSurviveLoadAndSave) {
    TempDir dir;
    // Head 0 has ID 1, an SPT type, and holds Epson values. Head 1 has ID 48, which is 0x30, an
    // Epson type, and holds SPT values.
    WriteText(dir / "p.ini",
              "[GENERAL_PARAMS]\nnHeadTypeNums=2\n"
              "[PRINT_WAVE_PARAM_0]\nnHeadTypeID=1\nnPrintDotModeNum=1\n"
              "[PRINT_WAVE_PARAM_0_DOT_MODE_0]\ndwWaveConfBitsA=123456\nbyWaveNum=9\n"
              "[PRINT_WAVE_PARAM_1]\nnHeadTypeID=48\nnPrintDotModeNum=1\n"
              "[PRINT_WAVE_PARAM_1_DOT_MODE_0]\nwActOffStart_3=4660\ndrop_tick=200\n");
    auto set = LoadSet(dir / "p.ini");
    ASSERT_TRUE(set->SaveParamFile(dir / "p.ini"));
    auto back = LoadSet(dir / "p.ini");
    EXPECT_EQ(back->m_arrHeadType[0].arrDotMode[0].dwWaveConfBitsA, 123456u);
    EXPECT_EQ(back->m_arrHeadType[0].arrDotMode[0].byWaveNum, 9);
    EXPECT_EQ(back->m_arrHeadType[1].arrDotMode[0].wActOffStart[3], 4660);
    EXPECT_EQ(back->m_arrHeadType[1].arrDotMode[0].drop_tick, 200);
    const std::string text = ReadText(dir / "p.ini");
    // The rewritten line is expected with spaces around = and CRLF line ends, though the input
    // used neither.
    EXPECT_NE(text.find("\r\ndwWaveConfBitsA = 123456\r\n"), std::string::npos);
}

TEST(PrintWaveParamSet, FailedSaveReportsAndKeepsTheFile) {
    TempDir dir;
    WriteText(dir / "p.ini", "[GENERAL_PARAMS]\nnHeadTypeNums=0\n");
    // The file is made read-only so the save cannot write it.
    chmod((dir / "p.ini").c_str(), 0444);
    auto set = std::make_unique<CPrintWaveParamSet>();
    AddHead(*set, 0, "S", {});
    EXPECT_FALSE(set->SaveParamFile(dir / "p.ini"));
    // The file's text, LF line ends included, is expected unchanged.
    EXPECT_EQ(ReadText(dir / "p.ini"), "[GENERAL_PARAMS]\nnHeadTypeNums=0\n");
}

}  // namespace
