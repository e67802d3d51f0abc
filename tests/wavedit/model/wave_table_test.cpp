/*
 * Checks the in-memory wave table and the 2048-byte image BuildWaveImage lays out from its
 * records. It covers the addresses given to appended waves, removing, committing and appending
 * waves, and the image builder's bounds. It also covers the room left for new or edited waves and
 * the INI path that goes with a waveform file. The expectations rely on CountedWave nodes whose
 * first value is 1000 and whose node i has offset -i.
 */
#include "wavedit/model/wave_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "wave_fixtures.h"

namespace {

using namespace quorvel;
using wavetest::CountedWave;
using wavetest::MakeWave;
using wavetest::TableOf;

// A zero image with the given bytes placed at their addresses.
std::array<uint8_t, kWaveImageSize> ImageWith(std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> pieces) {
    // Value-initialised, so every byte outside a piece is zero. A later piece overwrites an
    // earlier one where they overlap.
    std::array<uint8_t, kWaveImageSize> image{};
    for (const auto& [address, bytes] : pieces)
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(address));
    return image;
}

bool RecordIsZero(const WAVE_RECORD& record) {
    // Compares raw bytes with a value-initialised record, so padding and the bytes after a name's
    // terminator must be zero too.
    static const WAVE_RECORD zero{};
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

bool UnusedRecordsAreZero(const CWaveTable& table) {
    // Covers records from uiWaveCount to kMaxWaves - 1, which must be wholly zero after any
    // removal or refused commit.
    for (int i = table.uiWaveCount; i < kMaxWaves; ++i) {
        if (!RecordIsZero(table.m_arrWave[i])) return false;
    }
    return true;
}

TEST(WaveTable, ImageOfOneWave) {
    auto table = TableOf({MakeWave("W1", {{100, 2, -1}, {200, 4, 3}})});
    // The vector entry at 0 holds start byte 0x20 (64 / 2), node count 2 and two zero bytes. The
    // nodes from 64 are three little-endian words each: 100 = 0x64, 2, -1 = 0xFFFF, then 200 =
    // 0xC8, 4, 3.
    EXPECT_EQ(table->m_image,
              ImageWith({{0, {0x20, 0x02, 0x00, 0x00}},
                         {64, {0x64, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xC8, 0x00, 0x04, 0x00, 0x03, 0x00}}}));

    // After ClearTable, a rebuild must leave no trace of the old wave.
    table->ClearTable();
    table->BuildWaveImage();
    EXPECT_EQ(table->m_image, (std::array<uint8_t, kWaveImageSize>{}));
}

// Data addresses follow the node counts from byte 64; the start byte is the
// address in words kept to 8 bits, so it wraps from byte 512 on.
TEST(WaveTable, LayoutOfAppendedWaves) {
    // Each node takes 6 bytes, so 32 nodes take 192 and data goes 64, 256, 448. After 10 more
    // nodes the next wave starts at 508 (start byte 254); after 11 it starts at 514, whose word
    // address 257 wraps to 1. Likewise 640 / 2 = 320 wraps to 64.
    struct Case {
        std::vector<int> counts;
        std::vector<uint32_t> data;
        std::vector<uint8_t> start;
    } cases[] = {
        {{2, 5}, {64, 76}, {32, 38}},
        {{32, 32, 32, 1}, {64, 256, 448, 640}, {32, 128, 224, 64}},
        {{32, 32, 10, 1}, {64, 256, 448, 508}, {32, 128, 224, 254}},
        {{32, 32, 11, 1}, {64, 256, 448, 514}, {32, 128, 224, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<WAVE_RECORD> waves = wavetest::NumberedWaves(c.counts);
        auto table = TableOf(waves);
        // Relaying out the same records must give each record byte for byte as TableOf placed it.
        auto relaid = TableOf(waves);
        relaid->RelayoutWaves();
        for (size_t i = 0; i < c.counts.size(); ++i) {
            const WAVE_RECORD& wave = table->m_arrWave[i];
            EXPECT_EQ(wave.uiVectorActualAddress, 4 * i);
            EXPECT_EQ(wave.uiDataActualAddress, c.data[i]) << i;
            EXPECT_EQ(wave.byStartAddress, c.start[i]) << i;
            EXPECT_EQ(std::memcmp(&wave, &relaid->m_arrWave[i], sizeof wave), 0) << i;
            EXPECT_EQ(table->m_image[4 * i], c.start[i]);
            EXPECT_EQ(table->m_image[4 * i + 1], c.counts[i]);
            // Only the low byte, 232, of the first node's value 1000 is checked at each data
            // address.
            EXPECT_EQ(table->m_image[c.data[i]], 1000 % 256);  // first node's value, low byte
        }
    }
}

TEST(WaveTable, RemoveMiddleMovesLaterWavesDown) {
    auto table = TableOf({CountedWave("a", 2), CountedWave("b", 3), CountedWave("c", 4)});
    // RemoveWave removes the wave that m_waveDel names, here the middle one.
    table->m_waveDel = table->m_arrWave[1];
    ASSERT_TRUE(table->RemoveWave());
    ASSERT_EQ(table->uiWaveCount, 2);
    EXPECT_STREQ(table->m_arrWave[1].szWaveName, "c");
    EXPECT_EQ(table->m_arrWave[1].uiVectorActualAddress, 4u);
    // Wave c moves down to follow a's two nodes: 64 + 12 = 76, start byte 38.
    EXPECT_EQ(table->m_arrWave[1].uiDataActualAddress, 76u);
    EXPECT_EQ(table->m_arrWave[1].byStartAddress, 38);
    EXPECT_TRUE(UnusedRecordsAreZero(*table));
    // Entry 1 now carries c's node count 4, and entry 2's count byte is cleared.
    EXPECT_EQ(table->m_image[4 + 1], 4);
    EXPECT_EQ(table->m_image[8 + 1], 0);
}

TEST(WaveTable, RemoveLastKeepsOtherAddresses) {
    auto table = TableOf({CountedWave("a", 2), CountedWave("b", 3), CountedWave("c", 4)});
    // No layout would give this data address; removing the last wave must leave it where it is.
    table->m_arrWave[1].uiDataActualAddress = 300;  // as an INI may place it
    table->m_waveDel = table->m_arrWave[2];
    ASSERT_TRUE(table->RemoveWave());
    EXPECT_EQ(table->uiWaveCount, 2);
    EXPECT_EQ(table->m_arrWave[1].uiDataActualAddress, 300u);
    EXPECT_TRUE(UnusedRecordsAreZero(*table));
    // The rebuilt image still has b's data at 300.
    EXPECT_EQ(table->m_image[300], 1000 % 256);
}

TEST(WaveTable, RemoveOnlyWaveClearsTableAndRefusesUnknownName) {
    auto table = TableOf({CountedWave("a", 2)});
    std::strcpy(table->szSavePath, "/w/a.bin");
    // No wave is named x, so the removal is refused and the count stays 1.
    table->m_waveDel = CountedWave("x", 1);
    EXPECT_FALSE(table->RemoveWave());
    EXPECT_EQ(table->uiWaveCount, 1);
    table->m_waveDel = table->m_arrWave[0];
    ASSERT_TRUE(table->RemoveWave());
    EXPECT_EQ(table->uiWaveCount, 0);
    // Removing the only wave also clears the save path and the whole image.
    EXPECT_STREQ(table->szSavePath, "");
    EXPECT_TRUE(UnusedRecordsAreZero(*table));
    EXPECT_EQ(table->m_image, (std::array<uint8_t, kWaveImageSize>{}));
}

TEST(WaveTable, CommitEditedWaveRelaysOutLaterWaves) {
    auto table = TableOf({CountedWave("a", 3), CountedWave("b", 2), CountedWave("c", 1)});
    table->m_nEditIndex = 0;
    // Wave a grows from 3 to 5 nodes (30 bytes), so b moves to 94 and c to 94 + 2 * 6 = 106. b's
    // start byte is 94 / 2 = 47.
    table->m_waveEdit = CountedWave("a2", 5);
    ASSERT_TRUE(table->CommitEditedWave());
    EXPECT_STREQ(table->m_arrWave[0].szWaveName, "a2");
    EXPECT_EQ(table->m_arrWave[1].uiDataActualAddress, 64u + 30);
    EXPECT_EQ(table->m_arrWave[2].uiDataActualAddress, 64u + 30 + 12);
    EXPECT_EQ(table->m_image[4], (64 + 30) / 2);

    // Negative indices, the count itself, kMaxWaves and beyond are refused. The check below shows
    // no refused commit wrote an unused record.
    for (int index : {-1, 3, 64, 1000}) {
        table->m_nEditIndex = index;
        EXPECT_FALSE(table->CommitEditedWave()) << index;
    }
    EXPECT_TRUE(UnusedRecordsAreZero(*table));
}

TEST(WaveTable, AppendRefusedWhenAllRecordsAreUsedAndNameCut) {
    auto table = std::make_unique<CWaveTable>();
    table->m_waveNew = CountedWave("w", 1);
    // The name fills its whole buffer with no terminator, and the stored copy is cut to 259
    // characters.
    std::memset(table->m_waveNew.szWaveName, 'n', sizeof table->m_waveNew.szWaveName);  // no terminator
    // kMaxWaves appends fill every record; the next one is refused and the count stays.
    for (int i = 0; i < kMaxWaves; ++i) ASSERT_TRUE(table->AppendWave()) << i;
    EXPECT_FALSE(table->AppendWave());
    EXPECT_EQ(table->uiWaveCount, kMaxWaves);
    EXPECT_EQ(std::strlen(table->m_arrWave[0].szWaveName), 259u);
}

// Whatever the records say, the image is written inside its 2048 bytes only:
// vector entries and nodes that would not fit whole are left out.
TEST(WaveTable, ImageBuilderStaysInsideTheImage) {
    auto table = std::make_unique<CWaveTable>();
    table->uiWaveCount = 3;
    table->m_arrWave[0] = CountedWave("a", 2);  // nodes (1000, 0, 0), (1001, 1, -1)
    // Wave a's vector entry at 2044 just fits, in bytes 2044 to 2047. Its nodes at 2036 and 2042
    // end exactly at 2048.
    table->m_arrWave[0].uiVectorActualAddress = 2044;
    table->m_arrWave[0].uiDataActualAddress = 2036;
    table->m_arrWave[1] = CountedWave("b", 32);
    // Wave b has 200 nodes, past the 32-slot arrays. Its vector entry at 2046 would run 2 bytes
    // past the end. Its data address is 6 bytes short of 2^32, so address plus node size wraps to
    // 0 in 32-bit arithmetic.
    table->m_arrWave[1].byNodeCount = 200;  // beyond the arrays
    table->m_arrWave[1].uiVectorActualAddress = 2046;
    table->m_arrWave[1].uiDataActualAddress = 0xFFFFFFFA;
    table->m_arrWave[2] = CountedWave("c", 1);
    table->m_arrWave[2].byStartAddress = 0x77;
    table->m_arrWave[2].uiVectorActualAddress = 0;
    // Wave c's node at 2043 would need bytes up to 2048, one past the end. Its vector entry at 0
    // fits.
    table->m_arrWave[2].uiDataActualAddress = 2043;
    table->BuildWaveImage();

    // The vector entry of "a" at 2044 fits, then its second node overwrites
    // it; "b" and the node of "c" fall outside and are left out.
    EXPECT_EQ(table->m_image,
              ImageWith({{0, {0x77, 1, 0, 0}}, {2036, {0xE8, 0x03, 0, 0, 0, 0, 0xE9, 0x03, 0x01, 0x00, 0xFF, 0xFF}}}));
}

TEST(WaveTable, RoomLeftForDialogs) {
    auto empty = std::make_unique<CWaveTable>();
    // An empty table has 64 bytes before the data, which hold 16 four-byte entries, and its data
    // area fits the 32-node maximum.
    EXPECT_EQ(empty->FreeVectorEntries(), 16);
    EXPECT_EQ(empty->NodesFitAppended(), 32);

    // 10 waves of 32 nodes end at byte 64 + 1920 = 1984: 64 bytes, 10 nodes left.
    auto full = TableOf(wavetest::NumberedWaves(std::vector<int>(10, 32)));
    // 10 of 16 entries are used, and the 64 bytes left hold 10 nodes of 6 bytes.
    EXPECT_EQ(full->FreeVectorEntries(), 6);
    EXPECT_EQ(full->NodesFitAppended(), 10);
    // An edited wave may reuse its own space, so the first and last waves can each still take 32
    // nodes.
    EXPECT_EQ(full->NodesFitEdited(0), 32);
    EXPECT_EQ(full->NodesFitEdited(9), 32);
    full->m_waveNew = CountedWave("x", 10);
    ASSERT_TRUE(full->AppendWave());
    // The new wave ends at 2044, and the 4 bytes left hold no node. Wave 10, if edited, can use
    // its own 60 bytes plus those 4, which is still 10 nodes.
    EXPECT_EQ(full->NodesFitAppended(), 0);
    EXPECT_EQ(full->NodesFitEdited(10), 10);
    EXPECT_EQ(full->NodesFitEdited(0), 32);
    EXPECT_EQ(full->m_image[2043], 0xFF);  // last node (1984 + 54) offset -9, high byte
    // Nothing is written past the last node.
    EXPECT_EQ(full->m_image[2044], 0);

    // 16 waves use every vector entry.
    auto sixteen = TableOf(std::vector<WAVE_RECORD>(16, CountedWave("s", 1)));
    EXPECT_EQ(sixteen->FreeVectorEntries(), 0);
}

TEST(WaveTable, CompanionIniPath) {
    struct Case {
        const char* wave;
        const char* ini;
    } cases[] = {
        {"/w/a.bin", "/w/a.ini"},
        {"/w/a.b.bin", "/w/a.b.ini"},
        {"/w.d/a", "/w.d/a.ini"},
        {"a.bin", "a.ini"},
    };
    // Only the last dot of the file name starts the extension. A dot in a folder name does not,
    // and a name without one gets .ini added.
    for (const Case& c : cases) EXPECT_EQ(CompanionIniPath(c.wave), c.ini);
}

}  // namespace
