#include "diag/debug_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/temp_dir.h"

using namespace testsupport;

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(DebugBitmap, SizesAndHeadersOfBothPictureKinds) {
    struct Case {
        int bits;
        size_t fileSize;
        uint32_t offset;
        uint16_t depth;
    } cases[] = {{1, 222, 62, 1}, {2, 2078, 1078, 8}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::vector<uint8_t> data(28 * 10, 0);
        const std::string path = dir / "x.bmp";
        ASSERT_EQ(quorvel::WriteDebugBitmap(path.c_str(), data.data(), 100, 10, c.bits, 0), 0);
        const auto file = ReadFile(path);
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(file, 2), c.fileSize);
        EXPECT_EQ(Le32(file, 10), c.offset);
        EXPECT_EQ(Le32(file, 14), 40u);
        EXPECT_EQ(Le32(file, 18), 100u);
        EXPECT_EQ(Le32(file, 22), 10u);
        EXPECT_EQ(file[28], c.depth);
        EXPECT_EQ(Le32(file, 34), c.fileSize - c.offset);
        EXPECT_EQ(Le32(file, 38), 2834u);
        // Palette entry 0 is white in both kinds.
        EXPECT_EQ(file[54], 255);
        EXPECT_EQ(file[56], 255);
    }
}

TEST(DebugBitmap, TwoBitPixelsBecomeGreyLevels) {
    TempDir dir;
    const std::string path = dir / "x.bmp";
    std::vector<uint8_t> rows(28 * 10, 0);
    rows[0] = 0b11100100;
    ASSERT_EQ(quorvel::WriteDebugBitmap(path.c_str(), rows.data(), 100, 10, 2, 0), 0);
    const auto file = ReadFile(path);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.begin() + 1082),
              (std::vector<uint8_t>{255, 170, 85, 0}));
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
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.begin() + 1082),
              (std::vector<uint8_t>{255, 85, 170, 0}));
}

TEST(DebugBitmap, RefusesWithoutDumpRootOrWithBadArguments) {
    ScopedEnv none("QUORVEL_DUMP_DIR", "");
    const std::vector<uint8_t> data(64, 0);
    EXPECT_EQ(quorvel::WriteDebugBitmap("e:\\OutTemp\\x.bmp", data.data(), 8, 2, 1, 0), 1);
    TempDir dir;
    EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "missing/x.bmp").c_str(), data.data(), 8, 2, 1, 0), 1);
    EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "x.bmp").c_str(), nullptr, 8, 2, 1, 0), 8);
    EXPECT_EQ(quorvel::WriteDebugBitmap((dir / "x.bmp").c_str(), data.data(), 0, 2, 1, 0), 8);
    EXPECT_FALSE(Exists(dir / "x.bmp"));
}

TEST(DebugBitmap, DrivePathsLandBelowTheDumpRoot) {
    TempDir dir;
    MakeDirs(dir / "OutTemp");
    ScopedEnv root("QUORVEL_DUMP_DIR", dir.Path());
    const std::vector<uint8_t> data(8, 0xAA);
    EXPECT_EQ(quorvel::WriteDebugBitmap("e:\\OutTemp\\x.bmp", data.data(), 8, 2, 1, 0), 0);
    EXPECT_EQ(ReadFile(dir / "OutTemp/x.bmp").size(), 62u + 8u);
}
