/*
 * Tests the reading of waveform images. Bytes 0 to 63 hold sixteen 4-byte vector entries, and node
 * data is packed from byte 64 at 6 bytes per node: value, sampling and offset, each little-endian.
 * LoadWavesFromImage is checked for naming, skipped entries, truncation, files it cannot open and
 * rebuilding to the same bytes. ReadWaveFile is checked under both of its rules. Files live in a
 * TempDir, and the decoder's messages go to a RecordingSink so that exact lists can be compared.
 */
#include "wavedit/model/wave_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstring>

#include "support/temp_dir.h"
#include "wave_fixtures.h"

namespace {

using namespace quorvel;
using testsupport::TempDir;

class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

struct FileWave {
    uint8_t vector[4];
    // The second vector byte is what the decoder treats as the node count, as the cases show. This
    // list only supplies the bytes that MakeImage packs.
    std::vector<wavetest::Node> nodes;  // placed by packing from byte 64
};

// A waveform file whose vector entries are given as they are and whose node
// data is packed from byte 64 in entry order.
std::vector<uint8_t> MakeImage(const std::vector<FileWave>& entries) {
    std::vector<uint8_t> bytes(kWaveImageSize, 0);
    size_t data = 64;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Entry i lands at byte 4 * i, so the index of an entry in the list is its place in the
        // vector table.
        std::memcpy(&bytes[4 * i], entries[i].vector, 4);
        for (const wavetest::Node& node : entries[i].nodes) {
            // Casting the offset to 16 bits keeps its two's-complement bits; for example, -3 is
            // written as 0xFFFD.
            const uint16_t words[3] = {node.value, node.sampling, static_cast<uint16_t>(node.offset)};
            for (uint16_t word : words) {
                bytes[data++] = static_cast<uint8_t>(word);
                bytes[data++] = static_cast<uint8_t>(word >> 8);
            }
        }
    }
    return bytes;
}

// The save path is set to "old" beforehand, so that a test can see the loader clear it. The file
// only needs to exist during the load, before the TempDir goes away.
std::unique_ptr<CWaveTable> Decode(const std::vector<uint8_t>& bytes, RecordingSink& sink) {
    TempDir dir;
    testsupport::WriteFile(dir / "a.bin", bytes);
    auto table = std::make_unique<CWaveTable>();
    std::strcpy(table->szSavePath, "old");
    table->LoadWavesFromImage(dir / "a.bin", sink);
    return table;
}

TEST(LoadWavesFromImage, NodeCountsThreeAndTwo) {
    RecordingSink sink;
    auto table = Decode(MakeImage({{{0x20, 3, 5, 6}, {{1, 2, -3}, {4, 5, 6}, {7, 8, 9}}},
                                   {{0x99, 2, 0, 0}, {{0xABCD, 0x1234, -32768}, {10, 11, 12}}}}),
                        sink);
    EXPECT_TRUE(sink.messages.empty());
    ASSERT_EQ(table->uiWaveCount, 2);
    // A successful load empties the save path.
    EXPECT_STREQ(table->szSavePath, "");
    const WAVE_RECORD& first = table->m_arrWave[0];
    const WAVE_RECORD& second = table->m_arrWave[1];
    EXPECT_STREQ(first.szWaveName, "Wave1");
    EXPECT_STREQ(second.szWaveName, "Wave2");
    EXPECT_EQ(first.uiDataActualAddress, 64u);
    // The first wave has 3 nodes at 6 bytes each, starting at 64, so the second wave starts at 64
    // + 18 = 82.
    EXPECT_EQ(second.uiDataActualAddress, 82u);
    EXPECT_EQ(second.uiVectorActualAddress, 4u);
    EXPECT_EQ(second.byStartAddress, 0x99);  // kept as in the file, not recomputed
    // Vector bytes 2 and 3 land in byReserve1 and byReserve2.
    EXPECT_EQ(first.byReserve1, 5);
    EXPECT_EQ(first.byReserve2, 6);
    EXPECT_EQ(first.nValueOffset[0], -3);
    EXPECT_EQ(first.wSampling[2], 8);
    EXPECT_EQ(second.wValue[0], 0xABCD);
    EXPECT_EQ(second.wSampling[0], 0x1234);
    EXPECT_EQ(second.nValueOffset[0], -32768);
    EXPECT_EQ(second.nValueOffset[1], 12);
}

// Entries not in use (count 0 or 33 and more) are skipped; the waves after
// them close up in the table, their data found by packing over the used
// entries, and keep the entry number in their name.
TEST(LoadWavesFromImage, SkippedEntriesAndTheirFollowers) {
    struct Case {
        const char* name;
        std::vector<FileWave> entries;
        std::vector<std::string> names;
        std::vector<uint32_t> data;
        // The data field lists the data address expected for each wave taken.
        uint16_t lastValue;  // first node value of the last wave taken
    } cases[] = {
        {"count 33 skipped", {{{0x20, 1, 0, 0}, {{1, 1, 1}}}, {{0, 33, 0, 0}, {}}}, {"Wave1"}, {64}, 1},
        {"gap before a used entry",
         {{{0, 0, 0, 0}, {}}, {{0x20, 2, 0, 0}, {{5, 5, 5}, {6, 6, 6}}}},
         {"Wave2"},
         {64},
         5},
        {"33 between used entries",
         {{{0x20, 1, 0, 0}, {{1, 1, 1}}}, {{0, 33, 0, 0}, {}}, {{0x23, 1, 0, 0}, {{7, 7, 7}}}},
         {"Wave1", "Wave3"},
         {64, 70},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        auto table = Decode(MakeImage(c.entries), sink);
        ASSERT_EQ(table->uiWaveCount, static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(table->m_arrWave[i].szWaveName, c.names[i]);
            // The vector address is renumbered to the position in the table, not to the entry
            // number in the file.
            EXPECT_EQ(table->m_arrWave[i].uiVectorActualAddress, 4 * i);
            EXPECT_EQ(table->m_arrWave[i].uiDataActualAddress, c.data[i]);
        }
        EXPECT_EQ(table->m_arrWave[c.names.size() - 1].wValue[0], c.lastValue);
    }
}

TEST(LoadWavesFromImage, WavesPastTheImageAreSkipped) {
    // 16 entries of 32 nodes: only 10 end inside the 2048 bytes.
    std::vector<uint8_t> bytes(kWaveImageSize, 0x11);
    for (int i = 0; i < 16; ++i) {
        bytes[4 * i] = 0;
        bytes[4 * i + 1] = 32;
    }
    RecordingSink sink;
    auto table = Decode(bytes, sink);
    EXPECT_EQ(table->uiWaveCount, 10);
    // Each wave takes 192 bytes. Wave 9 ends at 64 + 10 * 192 = 1984, while wave 10 would end at
    // 2176, past 2048.
    EXPECT_EQ(table->m_arrWave[9].uiDataActualAddress, 64u + 9 * 192);
    EXPECT_EQ(table->m_arrWave[9].wValue[31], 0x1111);
}

TEST(LoadWavesFromImage, ShortFileReadsAsZeroFilled) {
    std::vector<uint8_t> bytes = MakeImage({{{0x20, 2, 0, 0}, {{9, 9, 9}, {8, 8, 8}}}});
    // Keeping 70 bytes leaves node 0 (bytes 64 to 69) whole and removes node 1 entirely.
    bytes.resize(70);  // the second node is cut off
    RecordingSink sink;
    auto table = Decode(bytes, sink);
    ASSERT_EQ(table->uiWaveCount, 1);
    EXPECT_EQ(table->m_arrWave[0].wValue[0], 9);
    EXPECT_EQ(table->m_arrWave[0].wValue[1], 0);
}

TEST(LoadWavesFromImage, FileThatCannotBeOpenedKeepsTheTable) {
    TempDir dir;
    testsupport::WriteFile(dir / "ro.bin", MakeImage({{{0x20, 1, 0, 0}, {{1, 1, 1}}}}));
    chmod((dir / "ro.bin").c_str(), 0444);
    // A missing file, a read-only file and a folder all produce the same single message.
    for (const std::string& path : {dir / "missing.bin", dir / "ro.bin", dir.Path()}) {
        auto table = wavetest::TableOf({wavetest::CountedWave("keep", 2)});
        RecordingSink sink;
        table->LoadWavesFromImage(path, sink);
        EXPECT_EQ(sink.messages, std::vector<std::string>{"无法打开文件!"}) << path;
        // On failure the table keeps its earlier wave.
        EXPECT_EQ(table->uiWaveCount, 1);
        EXPECT_STREQ(table->m_arrWave[0].szWaveName, "keep");
    }
}

// A file the program built decodes into the same waves and rebuilds into the
// same bytes.
TEST(LoadWavesFromImage, ProgramsOwnFileRoundTrips) {
    auto original = wavetest::TableOf(
        {wavetest::CountedWave("a", 32), wavetest::CountedWave("b", 7), wavetest::CountedWave("c", 1)});
    RecordingSink sink;
    auto decoded = Decode({original->m_image.begin(), original->m_image.end()}, sink);
    // The image is rebuilt from the decoded waves so that it can be compared byte for byte with
    // what the program first produced.
    decoded->BuildWaveImage();
    EXPECT_EQ(decoded->m_image, original->m_image);
    ASSERT_EQ(decoded->uiWaveCount, 3);
    EXPECT_EQ(decoded->m_arrWave[2].uiDataActualAddress, original->m_arrWave[2].uiDataActualAddress);
}

// The open command's checks take exactly 2048 bytes starting with 0x20 from a
// file that can be read and written; the decoder takes any plain writable file
// and reads what is there.
TEST(ReadWaveFile, EachRuleTakesOrRefusesTheFile) {
    std::vector<uint8_t> good(kWaveImageSize, 0x5A);
    // This is 2048 bytes with 0x20 first, which meets every check of kWholeImage.
    good[0] = 0x20;
    std::vector<uint8_t> wrongFirst = good;
    wrongFirst[0] = 0xAB;
    const std::vector<uint8_t> shortFile(100, 0x20);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: no file
        mode_t mode;
        WaveFileRule rule;
        const char* refusal;  // null: taken
        // The rule text explains which format rule failed, with the sizes or byte found. It is
        // empty when the file is taken or refused only for access.
        std::string ruleText;
    } cases[] = {
        {"whole image", good, 0644, WaveFileRule::kWholeImage, nullptr, ""},
        {"100 bytes", shortFile, 0644, WaveFileRule::kWholeImage, "文件格式不正确!",
         "波形文件应为 2048 字节,此文件为 100 字节"},
        {"first byte 0xAB", wrongFirst, 0644, WaveFileRule::kWholeImage, "文件格式不正确!",
         "波形文件的第一个字节应为 0x20,此文件为 0xAB"},
        {"read-only", good, 0444, WaveFileRule::kWholeImage, "文件可能被其它软件打开，无法读写！", ""},
        {"missing", {}, 0644, WaveFileRule::kWholeImage, "文件可能被其它软件打开，无法读写！", ""},
        {"any length: 100 bytes", shortFile, 0644, WaveFileRule::kAnyLength, nullptr, ""},
        {"any length: first byte 0xAB", wrongFirst, 0644, WaveFileRule::kAnyLength, nullptr, ""},
        {"any length: read-only", good, 0444, WaveFileRule::kAnyLength, "无法打开文件!", ""},
        {"any length: missing", {}, 0644, WaveFileRule::kAnyLength, "无法打开文件!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Empty bytes means no file is written, which makes the missing case.
        if (!c.bytes.empty()) {
            testsupport::WriteFile(dir / "a.bin", c.bytes);
            chmod((dir / "a.bin").c_str(), c.mode);
        }
        std::array<uint8_t, kWaveImageSize> bytes{};
        const WaveFileRead read = ReadWaveFile(dir / "a.bin", bytes, c.rule);
        EXPECT_STREQ(read.refusal, c.refusal);
        EXPECT_EQ(read.rule, c.ruleText);
        if (c.refusal == nullptr) {
            // The file's bytes fill the start of the buffer and the rest stays zero. For example,
            // a 100-byte file leaves 1948 zero bytes.
            EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), bytes.begin()));
            EXPECT_TRUE(std::all_of(bytes.begin() + c.bytes.size(), bytes.end(), [](uint8_t b) { return b == 0; }));
        }
    }
    std::array<uint8_t, kWaveImageSize> bytes{};
    TempDir dir;
    // Under kWholeImage a folder gets past the access check but fails when opened, so it gets the
    // decoder's open message instead.
    EXPECT_STREQ(ReadWaveFile(dir.Path(), bytes, WaveFileRule::kWholeImage).refusal, "无法打开文件!")
        << "a folder passes the access test but cannot be opened";
}

}  // namespace
