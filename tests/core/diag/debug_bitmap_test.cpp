#include "diag/debug_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/page_end_buffer.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(DebugBitmap, SizesAndHeadersOfBothPictureKinds) {
    struct Case {
        int bits, width, rows;
        size_t fileSize;
        uint32_t offset;
        uint16_t depth;
        uint8_t entry1;  // grey of palette entry 1: black, or 254 in the 8-bit palette
    } cases[] = {
        {1, 100, 10, 222, 62, 1, 0},
        {2, 100, 10, 2078, 1078, 8, 254},
        // A width or row count of 0 makes a picture of headers alone.
        {1, 0, 10, 62, 62, 1, 0},
        {2, 100, 0, 1078, 1078, 8, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSize);
        TempDir dir;
        const std::vector<uint8_t> data(28 * 10, 0);
        const std::string path = dir / "x.bmp";
        ASSERT_EQ(quorvel::WriteDebugBitmap(path.c_str(), data.data(), c.width, c.rows, c.bits, 0), 0);
        const auto file = ReadFile(path);
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(file, 2), c.fileSize);
        EXPECT_EQ(Le32(file, 10), c.offset);
        EXPECT_EQ(Le32(file, 14), 40u);
        EXPECT_EQ(Le32(file, 18), uint32_t(c.width));
        EXPECT_EQ(Le32(file, 22), uint32_t(c.rows));
        EXPECT_EQ(file[28], c.depth);
        EXPECT_EQ(Le32(file, 34), c.fileSize - c.offset);
        EXPECT_EQ(Le32(file, 38), 2834u);
        // Palette entry 0 is white in both kinds.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 58), (std::vector<uint8_t>{255, 255, 255, 0}));
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 58, file.begin() + 62),
                  (std::vector<uint8_t>{c.entry1, c.entry1, c.entry1, 0}));
        // Only the picture itself is left in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(DebugBitmap, TwoBitPixelsBecomeGreyLevels) {
    TempDir dir;
    const std::string path = dir / "x.bmp";
    std::vector<uint8_t> rows(28 * 10, 0);
    rows[0] = 0b11100100;
    ASSERT_EQ(quorvel::WriteDebugBitmap(path.c_str(), rows.data(), 100, 10, 2, 0), 0);
    const auto file = ReadFile(path);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.begin() + 1082), (std::vector<uint8_t>{255, 170, 85, 0}));
    // Palette entry i is grey 255 - i.
    EXPECT_EQ(file[54 + 4 * 85], 170);
}

TEST(DebugBitmap, PlanePackingTakesHighAndLowBitsFromTwoHalves) {
    TempDir dir;
    const std::string path = dir / "x.bmp";
    // Width 8: pixel p's high bit is bit p, its low bit is bit 8 + p.
    std::vector<uint8_t> rows(4, 0);
    rows[0] = 0b10100000;
    rows[1] = 0b11000000;
    ASSERT_EQ(quorvel::WriteDebugBitmap(path.c_str(), rows.data(), 8, 1, 2, 1), 0);
    const auto file = ReadFile(path);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.begin() + 1082), (std::vector<uint8_t>{255, 85, 170, 0}));
}

TEST(DebugBitmap, TransposedPackingReadsByteJOfSourceRowI) {
    TempDir dir;
    const std::string path = dir / "x.bmp";
    // 4 x 4 pixels: rows of 4 bytes, and (2 x 4 + 7) / 8 = 1 source row is
    // read. Picture row m is the four pixels of byte m of source row 0.
    std::vector<uint8_t> rows(16, 0x55);
    rows[0] = 0b11100100, rows[1] = 0b00011011, rows[2] = 0xFF, rows[3] = 0x00;
    ASSERT_EQ(quorvel::WriteDebugBitmap(path.c_str(), rows.data(), 4, 4, 2, 2), 0);
    const auto file = ReadFile(path);
    ASSERT_EQ(file.size(), 1078u + 16u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.end()),
              (std::vector<uint8_t>{255, 170, 85, 0, 0, 85, 170, 255, 255, 255, 255, 255, 0, 0, 0, 0}));
}

TEST(DebugBitmap, RefusesWithoutDumpRootOrWithBadArguments) {
    ScopedEnv none("QUORVEL_DUMP_DIR", "");
    const std::vector<uint8_t> data(64, 0);
    EXPECT_EQ(quorvel::WriteDebugBitmap("e:\\OutTemp\\x.bmp", data.data(), 8, 2, 1, 0), 1);
    TempDir dir;
    EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "missing/x.bmp").c_str(), data.data(), 8, 2, 1, 0), 1);
    EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "x.bmp").c_str(), nullptr, 8, 2, 1, 0), 8);
    EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "x.bmp").c_str(), data.data(), -1, 2, 1, 0), 8);
    EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "x.bmp").c_str(), data.data(), 8, -2, 2, 0), 8);
    EXPECT_FALSE(Exists(dir / "x.bmp"));
}

TEST(DebugBitmap, FileIsCreatedBeforeThePictureIsMade) {
    // 70000 x 70000 grey pixels cannot be held in a bitmap: that is reported
    // only once the file could be created, and nothing is left behind.
    TempDir dir;
    const std::vector<uint8_t> data(8, 0);
    EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "missing/x.bmp").c_str(), data.data(), 70000, 70000, 2, 0), 1);
    EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "x.bmp").c_str(), data.data(), 70000, 70000, 2, 0), 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(DebugBitmap, AHostBufferShorterThanItsRowsFailsTheDump) {
    TempDir dir;
    for (const int bits : {1, 2}) {
        // 10 rows of 4 bytes are read; the buffer ends after 9.
        testsupport::PageEndBuffer data(9 * 4, 0x5A);
        EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "x.bmp").c_str(), data.data(), bits == 1 ? 32 : 16, 10, bits, 0), 8);
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << bits;
    }
}

TEST(DebugBitmap, DrivePathsLandBelowTheDumpRoot) {
    TempDir dir;
    MakeDirs(dir / "OutTemp");
    ScopedEnv root("QUORVEL_DUMP_DIR", dir.Path());
    const std::vector<uint8_t> data(8, 0xAA);
    EXPECT_EQ(quorvel::WriteDebugBitmap("e:\\OutTemp\\x.bmp", data.data(), 8, 2, 1, 0), 0);
    EXPECT_EQ(ReadFile(dir / "OutTemp/x.bmp").size(), 62u + 8u);
}
