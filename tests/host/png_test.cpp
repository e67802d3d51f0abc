// PNG pictures into job files: transparency is paper, and 16-bit pictures
// give the ink of the same page at 8 bits. Every fixture is written here
// with libpng, and the job's ink per plane is compared with the picture's.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_run.h"
#include "job_ink.h"
#include "support/temp_dir.h"

namespace {

using hosttest::Host;
using hosttest::HostRun;
using hosttest::JobDots;
using testsupport::ReadFile;
using testsupport::TempDir;

// Colour channel c (0 for grey) of pixel (x, y) at 8 bits, and its opacity;
// 16-bit files hold them times 257.
using Channel = std::function<uint32_t(int c, uint32_t x, uint32_t y)>;
using Opacity = std::function<uint32_t(uint32_t x, uint32_t y)>;

struct Png {
    uint32_t width = 128, height = 128;
    int colourType = PNG_COLOR_TYPE_GRAY;
    int bits = 8;
    Channel value;
    Opacity alpha = [](uint32_t, uint32_t) { return 255u; };
    bool interlaced = false;
};

void WritePng(const std::string& path, const Png& p) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, p.width, p.height, p.bits, p.colourType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const int bytes = p.bits / 8;
    std::vector<uint8_t> image(size_t(p.width) * channels * bytes * p.height);
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < p.height; ++y) {
        uint8_t* row = &image[size_t(p.width) * channels * bytes * y];
        rows.push_back(row);
        for (uint32_t x = 0; x < p.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const bool alpha = (p.colourType & PNG_COLOR_MASK_ALPHA) && c == channels - 1;
                const uint32_t v = (alpha ? p.alpha(x, y) : p.value(c, x, y)) * (bytes == 2 ? 257 : 1);
                uint8_t* at = &row[(size_t(x) * channels + c) * bytes];
                if (bytes == 2) at[0] = uint8_t(v >> 8), at[1] = uint8_t(v);  // PNG samples are big-endian
                else at[0] = uint8_t(v);
            }
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

JobDots Mkjob(const TempDir& dir, const std::string& name, const Png& p) {
    WritePng(dir / (name + ".png"), p);
    const HostRun run =
        Host(dir, "mkjob --planes 1 --image " + (dir / (name + ".png")) + " " + (dir / (name + ".prn")));
    EXPECT_EQ(run.code, 0) << run.err;
    return JobDots(dir / (name + ".prn"));
}

// A page as raster software exports it with transparency: the left half
// transparent (its colour black), the right half opaque mid grey at the top
// and black at a quarter opacity at the bottom. Transparent is paper, and a
// pixel's ink is its grey's ink times its opacity.
TEST(HostPng, TransparencyIsPaper) {
    TempDir dir;
    const Channel grey = [](int, uint32_t x, uint32_t y) -> uint32_t { return x >= 64 && y < 64 ? 128 : 0; };
    const Opacity alpha = [](uint32_t x, uint32_t y) -> uint32_t { return x < 64 ? 0 : y < 64 ? 255 : 64; };
    struct Case {
        const char* name;
        int colourType;
        int bits;
    } cases[] = {
        {"rgba8", PNG_COLOR_TYPE_RGBA, 8}, {"rgba16", PNG_COLOR_TYPE_RGBA, 16}, {"ga8", PNG_COLOR_TYPE_GRAY_ALPHA, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JobDots job = Mkjob(dir, c.name, {128, 128, c.colourType, c.bits, grey, alpha});
        EXPECT_EQ(job.Ink(0, 0, 0, 64, 128), 0.0);
        EXPECT_NEAR(job.Ink(0, 64, 0, 128, 64), 127 / 255.0, 0.005);
        EXPECT_NEAR(job.Ink(0, 64, 64, 128, 128), 64 / 255.0, 0.005);
    }
    // Scaled to twice the size, the regions keep their ink.
    const HostRun run = Host(
        dir, "mkjob --planes 1 --width 256 --height 256 --image " + (dir / "ga8.png") + " " + (dir / "scaled.prn"));
    ASSERT_EQ(run.code, 0) << run.err;
    const JobDots scaled(dir / "scaled.prn");
    EXPECT_EQ(scaled.Ink(0, 0, 0, 128, 256), 0.0);
    EXPECT_NEAR(scaled.Ink(0, 128, 0, 256, 128), 127 / 255.0, 0.005);
    EXPECT_NEAR(scaled.Ink(0, 128, 128, 256, 256), 64 / 255.0, 0.005);
}

// The same page at 8 and 16 bits without gamma information gives the same
// ink: its samples are sRGB either way. A uniform mid grey is half ink; grey
// pages give the same dots (colour ones may differ by a level here and there
// where the luma is rounded from 16 bits).
TEST(HostPng, SixteenBitPagesGiveTheInkOfEightBit) {
    TempDir dir;
    const Channel page = [](int c, uint32_t x, uint32_t y) -> uint32_t {
        if (y < 64) return 128;
        return (x * 2 + y + uint32_t(c) * 50) % 256;
    };
    for (const int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_GRAY_ALPHA}) {
        SCOPED_TRACE(type);
        const JobDots eight = Mkjob(dir, "eight", {128, 128, type, 8, page});
        const JobDots sixteen = Mkjob(dir, "sixteen", {128, 128, type, 16, page});
        EXPECT_NEAR(eight.Ink(0, 0, 0, 128, 64), 127 / 255.0, 0.005);
        EXPECT_NEAR(sixteen.Ink(0, 0, 0, 128, 64), 127 / 255.0, 0.005);
        EXPECT_NEAR(eight.Ink(0), sixteen.Ink(0), 0.001);
        if (!(type & PNG_COLOR_MASK_COLOR)) {
            EXPECT_EQ(eight.bytes, sixteen.bytes);
        }
        // Interlaced, the picture is the same.
        EXPECT_EQ(
            Mkjob(dir, "interlaced", {128, 128, type, 16, page, [](uint32_t, uint32_t) { return 255u; }, true}).bytes,
            sixteen.bytes);
    }
}

// A PNG whose data ends early is refused while the job is being written,
// naming the file; no job, no section and no partial file are left.
TEST(HostPng, CutPictureLeavesNoJob) {
    TempDir dir;
    WritePng(dir / "whole.png",
             {300, 2000, PNG_COLOR_TYPE_GRAY, 8, [](int, uint32_t x, uint32_t y) { return (x * 7 + y * y) % 256; }});
    std::vector<uint8_t> bytes = ReadFile(dir / "whole.png");
    bytes.resize(bytes.size() * 3 / 4);
    testsupport::WriteFile(dir / "cut.png", bytes);
    for (const std::string sections : {"", "--jobmode 1 --sectionlines 500 "}) {
        const HostRun run = Host(dir, "mkjob " + sections + "--image " + (dir / "cut.png") + " " + (dir / "cut.prn"));
        EXPECT_EQ(run.code, 3);
        EXPECT_TRUE(hosttest::Contains(run.err, dir / "cut.png: PNG data cannot be read")) << run.err;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().string().find("cut.prn"), std::string::npos) << entry.path();
}

}  // namespace
