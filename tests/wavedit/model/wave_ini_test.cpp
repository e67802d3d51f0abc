/*
 * Checks how a wave table is written to and read back from its INI text. It compares SaveWaveIni
 * output with a golden file and runs a save-then-load round trip compared byte for byte. It also
 * reads addresses and counts from hand-written INI files, checks that values are held to the
 * table's limits, and covers duplicate keys, foreign lines and failed writes. Most tests write
 * into a TempDir and load the file with LoadIni into a fresh table. Where the layout matters, they
 * call BuildWaveImage before reading m_image.
 */
#include "wavedit/model/wave_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstring>

#include "common/text_files.h"
#include "wave_fixtures.h"

namespace {

using namespace quorvel;
using testsupport::TempDir;
using texttest::ReadText;
using texttest::WriteText;

// Loads into a new table, so nothing from an earlier table can reach what the test checks. The
// table is returned whatever the file held.
std::unique_ptr<CWaveTable> LoadIni(const std::string& path) {
    auto table = std::make_unique<CWaveTable>();
    table->LoadWaveIni(path);
    return table;
}

TEST(WaveIni, FirstSaveMatchesGolden) {
    auto table = wavetest::TableOf({wavetest::MakeWave("W1", {{100, 2, -1}, {200, 4, 3}})});
    std::strcpy(table->szSavePath, "D:\\w\\a.bin");
    TempDir dir;
    ASSERT_TRUE(table->SaveWaveIni(dir / "a.ini"));
    EXPECT_EQ(ReadText(dir / "a.ini"), ReadText(WAVEDIT_TEST_DATA "/first_save.ini"));
}

TEST(WaveIni, SaveAndLoadGiveTheSameTable) {
    // These names are ones a plain key=value reader could mangle: surrounding spaces, an '='
    // inside the value, and non-ASCII bytes.
    auto table = wavetest::TableOf({wavetest::CountedWave("  padded  ", 3), wavetest::CountedWave("a=b", 32),
                                    wavetest::CountedWave("\xB2\xA8\xD0\xCE", 1)});
    // Field values at their limits: a reserve byte, the largest unsigned word, and the smallest
    // signed offset in the last slot of a full 32-node wave.
    table->m_arrWave[1].byReserve1 = 7;
    table->m_arrWave[1].wValue[31] = 65535;
    table->m_arrWave[1].nValueOffset[31] = -32768;
    table->m_arrWave[2].wSampling[20] = 5;  // beyond the node count, still carried
    std::strcpy(table->szSavePath, "/w/a.bin");
    TempDir dir;
    ASSERT_TRUE(table->SaveWaveIni(dir / "a.ini"));
    auto back = LoadIni(dir / "a.ini");

    // Values are trimmed when read.
    std::memset(table->m_arrWave[0].szWaveName, 0, sizeof table->m_arrWave[0].szWaveName);
    std::strcpy(table->m_arrWave[0].szWaveName, "padded");
    EXPECT_EQ(back->uiWaveCount, 3);
    EXPECT_STREQ(back->szSavePath, "/w/a.bin");
    // Every record up to kMaxWaves is compared, so records past the count must also come back
    // equal to the saved ones.
    for (int i = 0; i < kMaxWaves; ++i)
        EXPECT_EQ(std::memcmp(&back->m_arrWave[i], &table->m_arrWave[i], sizeof(WAVE_RECORD)), 0) << i;
}

// Waves are placed where the INI says; the count comes from the INI.
TEST(WaveIni, AddressesAsTheIniGivesThem) {
    TempDir dir;
    WriteText(dir / "a.ini",
              "[PARAMS_MAIN]\nuiWaveCount=2\nszSavePath=x\n"
              "[PARAMS_WAVE1]\nszWaveName=A\nuiDataActualAddress=100\nuiVectorActualAddress=0\n"
              "byStartAddress=50\nbyNodeCount=1\nwValue1=513\n"
              "[PARAMS_WAVE2]\nszWaveName=B\nuiDataActualAddress=200\nuiVectorActualAddress=4\n"
              "byStartAddress=100\nbyNodeCount=1\nwValue1=258\n"
              "[PARAMS_WAVE3]\nszWaveName=C\nbyNodeCount=1\n");
    // The INI has three wave sections but uiWaveCount=2, so only the first two are in use.
    auto table = LoadIni(dir / "a.ini");
    ASSERT_EQ(table->uiWaveCount, 2);
    EXPECT_STREQ(table->m_arrWave[2].szWaveName, "C");  // filled though not in use
    table->BuildWaveImage();
    // m_image[0] and m_image[4] are the start bytes of the vector entries at the given vector
    // addresses 0 and 4.
    EXPECT_EQ(table->m_image[0], 50);
    EXPECT_EQ(table->m_image[4], 100);
    // wValue1=513 is 0x0201, stored low byte first, so bytes 100 and 101 hold 1 and 2. The value
    // 258 is 0x0102, so it lands reversed at 200.
    EXPECT_EQ(table->m_image[100], 1);
    EXPECT_EQ(table->m_image[101], 2);
    EXPECT_EQ(table->m_image[200], 2);
    EXPECT_EQ(table->m_image[201], 1);
    // Byte 64, where laid-out data would begin, stays 0 because both waves were placed elsewhere.
    EXPECT_EQ(table->m_image[64], 0);
}

TEST(WaveIni, MissingFileOrSectionLeavesRecordsEmpty) {
    TempDir dir;
    auto table = wavetest::TableOf({wavetest::CountedWave("a", 2)});
    // The table held one wave. Loading a missing file still resets the count to 0 and clears the
    // first record.
    table->LoadWaveIni(dir / "missing.ini");
    EXPECT_EQ(table->uiWaveCount, 0);
    EXPECT_EQ(table->m_arrWave[0].byNodeCount, 0);
    EXPECT_STREQ(table->m_arrWave[0].szWaveName, "");

    // A main section with no wave sections gives a count of 1 but an empty first record.
    WriteText(dir / "a.ini", "[PARAMS_MAIN]\nuiWaveCount=1\n");
    table = LoadIni(dir / "a.ini");
    EXPECT_EQ(table->uiWaveCount, 1);
    EXPECT_STREQ(table->m_arrWave[0].szWaveName, "");
}

// Counts beyond the table or a wave's arrays are held to them, long names
// cut, and out-of-image addresses never reach outside the image.
TEST(WaveIni, ValuesBeyondTheLimitsAreHeld) {
    // The expectations fit a wave count held to 0..64 and a node count taken modulo 256, then held
    // to 32. So 40 gives 32, 300 gives 44 and then 32, 288 gives 32, and 256 gives 0.
    struct Case {
        const char* waveCount;
        const char* nodeCount;
        int expectWaves;
        int expectNodes;
    } cases[] = {
        {"100", "40", 64, 32}, {"-5", "300", 0, 32}, {"64", "32", 64, 32}, {"3", "288", 3, 32}, {"1", "256", 1, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Every case also carries a 400-character save path, a 260-character name and a vector
        // address of -1. Both strings are cut to 259 characters, and -1 is read as 0xFFFFFFFF.
        WriteText(dir / "a.ini",
                  std::string("[PARAMS_MAIN]\nuiWaveCount=") + c.waveCount + "\nszSavePath=" + std::string(400, 'p') +
                      "\n[PARAMS_WAVE1]\nszWaveName=" + std::string(260, 'n') +
                      "\nuiDataActualAddress=2040\nuiVectorActualAddress=-1\nbyNodeCount=" + c.nodeCount +
                      "\nwValue1=4660\n");
        auto table = LoadIni(dir / "a.ini");
        EXPECT_EQ(table->uiWaveCount, c.expectWaves) << c.waveCount;
        EXPECT_EQ(table->m_arrWave[0].byNodeCount, c.expectNodes) << c.nodeCount;
        EXPECT_EQ(std::strlen(table->m_arrWave[0].szWaveName), 259u);
        EXPECT_EQ(std::strlen(table->szSavePath), 259u);
        EXPECT_EQ(table->m_arrWave[0].uiVectorActualAddress, 0xFFFFFFFFu);
        table->BuildWaveImage();
        // The node at 2040 takes bytes 2040 to 2045, inside the 2048-byte image. wValue1=4660 is
        // 0x1234, so its low byte 0x34 sits at 2040. The vector entry at 0xFFFFFFFF is left out.
        if (c.expectWaves > 0 && c.expectNodes > 0) {
            EXPECT_EQ(table->m_image[2040], 0x34);  // the one node that fits
        }
    }
}

// Lines that are not the table's keys survive; existing keys change in place.
// As lookups would: the first line of a key counts, and only the first
// section of a name is read.
TEST(WaveIni, FirstKeyLineAndFirstSectionCount) {
    TempDir dir;
    WriteText(dir / "a.ini",
              "[PARAMS_MAIN]\nuiWaveCount=1\n[PARAMS_WAVE1]\nszWaveName = A\nbyNodeCount=2\n"
              "byNodeCount=5\nwValue1=7\nszWaveName=B\n[PARAMS_WAVE1]\nwValue2=9\n");
    // "szWaveName = A" is trimmed to A. The first byNodeCount (2) and the first szWaveName win.
    // wValue2 in the repeated [PARAMS_WAVE1] section is ignored, so it stays 0.
    auto table = LoadIni(dir / "a.ini");
    EXPECT_STREQ(table->m_arrWave[0].szWaveName, "A");
    EXPECT_EQ(table->m_arrWave[0].byNodeCount, 2);
    EXPECT_EQ(table->m_arrWave[0].wValue[0], 7);
    EXPECT_EQ(table->m_arrWave[0].wValue[1], 0);
}

TEST(WaveIni, SaveKeepsForeignLines) {
    TempDir dir;
    WriteText(dir / "a.ini", "; my waves\r\n[PARAMS_MAIN]\r\nuiWaveCount=5\r\nnote=keep\r\n[Mine]\r\nx=1\r\n");
    auto table = wavetest::TableOf({wavetest::CountedWave("a", 1)});
    ASSERT_TRUE(table->SaveWaveIni(dir / "a.ini"));
    const std::string text = ReadText(dir / "a.ini");
    // rfind from position 0 can only match at the start, so this checks how the file begins. The
    // comment and note lines are kept and uiWaveCount is rewritten in place. The missing
    // szSavePath is added at the end of PARAMS_MAIN, before [Mine]. CRLF line ends are kept, and
    // the new wave section follows the foreign one.
    EXPECT_EQ(
        text.rfind("; my waves\r\n[PARAMS_MAIN]\r\nuiWaveCount = 1\r\nnote=keep\r\nszSavePath=\r\n[Mine]\r\nx=1\r\n"
                   "[PARAMS_WAVE1]\r\nszWaveName = a\r\n",
                   0),
        0u);
}

TEST(WaveIni, FailedSaveReportsAndKeepsTheFile) {
    TempDir dir;
    WriteText(dir / "a.ini", "[PARAMS_MAIN]\nuiWaveCount=0\n");
    // A read-only file makes the write fail, and the check below shows the old text is left whole.
    chmod((dir / "a.ini").c_str(), 0444);
    auto table = wavetest::TableOf({wavetest::CountedWave("a", 1)});
    EXPECT_FALSE(table->SaveWaveIni(dir / "a.ini"));
    EXPECT_EQ(ReadText(dir / "a.ini"), "[PARAMS_MAIN]\nuiWaveCount=0\n");
    // A path through folders that do not exist also reports failure.
    EXPECT_FALSE(table->SaveWaveIni(dir / "no/such/folder/a.ini"));
}

}  // namespace
