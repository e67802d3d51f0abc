// TIFF pictures into job files: the kinds, depths, layouts and compressions
// mkjob reads, what it refuses, and the resolution that info and mkjob show.
// Every fixture is written here with libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host_run.h"
#include "support/temp_dir.h"

namespace {

using hosttest::Contains;
using hosttest::Host;
using hosttest::HostRun;
using testsupport::ReadFile;
using testsupport::TempDir;

// Sample s of pixel (x, y) at the page's depth.
using Samples = std::function<uint32_t(int s, uint32_t x, uint32_t y)>;

// One page of a TIFF fixture. The defaults are a 96 x 40 CMYK page at 8 bits, contiguous,
// uncompressed, in strips. That size fits Ink: four 24-pixel quarters across and 20 rows in the
// top half. The value callback supplies every sample that is written.
struct Page {
    uint32_t width = 96, height = 40;
    uint16_t photometric = PHOTOMETRIC_SEPARATED;
    uint16_t bits = 8;
    uint16_t samples = 4;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    // Tiles are square, because the same side is set as both tile width and tile length. When tile
    // is 0, the page is written as strips of 7 rows.
    uint32_t tile = 0;     // tile side; 0: strips
    // When resolution is 0, the resolution tags are left out. info --json then reports the page's
    // resolution as null.
    float resolution = 0;  // 0: no resolution tags
    uint16_t unit = RESUNIT_INCH;
    Samples value;
};

// Packs `count` samples of one row (first sample in the most significant
// bits at 1 bit, machine order at 16 bits).
void PutSample(std::vector<uint8_t>& row, uint64_t index, uint16_t bits, uint32_t v) {
    // A 1-bit sample goes most significant bit first: index 10 lands in byte 1, shifted left by 7
    // - 2 = 5. A 4-bit sample fills the high nibble first. Both are ORed in, so the row must start
    // at zero. A 16-bit sample copies the two low bytes of v in machine order. Any other depth
    // writes nothing.
    if (bits == 1) row[index / 8] |= uint8_t((v & 1) << (7 - index % 8));
    else if (bits == 8) row[index] = uint8_t(v);
    else if (bits == 16) std::memcpy(&row[index * 2], &v, 2);  // little-endian machine
    else if (bits == 4) row[index / 2] |= uint8_t((v & 15) << (index % 2 ? 0 : 4));
}

// Row y of band `band` (every sample when contiguous), `width` pixels from x0.
std::vector<uint8_t> Row(const Page& p, int band, uint32_t x0, uint32_t width, uint32_t y, size_t bytes) {
    // The row starts zeroed because PutSample ORs 1- and 4-bit samples in. Bytes past the last
    // pixel, such as a tile's right overhang or the scanline's padding, stay zero.
    std::vector<uint8_t> row(bytes, 0);
    const bool contiguous = p.planar == PLANARCONFIG_CONTIG;
    // The loop stops at the page's right edge, so a tile that runs past it keeps zero pixels. With
    // separate planes, each pixel has one sample, at index x, and its value is taken from the
    // band's own sample number.
    for (uint32_t x = 0; x < width && x0 + x < p.width; ++x)
        for (int s = 0; s < (contiguous ? p.samples : 1); ++s)
            PutSample(row, contiguous ? uint64_t(x) * p.samples + uint64_t(s) : x, p.bits,
                      p.value(contiguous ? s : band, x0 + x, y));
    return row;
}

// Sets the page's tags, then writes its data as tiles or strips, then closes the directory. The
// tags for size, depth, samples and layout must come before TIFFTileRowSize64 or
// TIFFScanlineSize64, because those sizes are computed from the tags already set.
void WritePage(TIFF* tif, const Page& p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    // A palette page is given a colormap of 2^bits entries per channel, all zero. Its colours do
    // not matter, since the test only expects the page to be refused.
    if (p.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map(size_t(1) << p.bits, 0);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    // Two or five samples means grey or CMYK plus one extra sample. That sample is marked as
    // unassociated alpha, which the refusal cases name.
    if (p.samples == 2 || p.samples == 5) {
        const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    if (p.resolution > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.resolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.resolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.unit);
    }
    // With separate planes, each sample is its own band, and its number is passed to the write
    // calls as the sample index. Contiguous pages have one band that carries every sample
    // interleaved.
    const int bands = p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1;
    if (p.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile);
        // TIFFTileRowSize64 gives the bytes of one row of one tile in one band. A tile buffer is
        // this many bytes times the tile side.
        const size_t rowBytes = size_t(TIFFTileRowSize64(tif));
        for (int b = 0; b < bands; ++b)
            for (uint32_t y = 0; y < p.height; y += p.tile)
                for (uint32_t x = 0; x < p.width; x += p.tile) {
                    std::vector<uint8_t> tile;
                    for (uint32_t r = 0; r < p.tile; ++r) {
                        const std::vector<uint8_t> row = y + r < p.height ? Row(p, b, x, p.tile, y + r, rowBytes)
                                                                          : std::vector<uint8_t>(rowBytes, 0);
                        tile.insert(tile.end(), row.begin(), row.end());
                    }
                    // A failed ASSERT here returns from WritePage only, not from the calling test.
                    // The test then goes on and fails later, when the job it reads differs.
                    ASSERT_GE(TIFFWriteTile(tif, tile.data(), x, y, 0, uint16_t(b)), 0);
                }
    } else {
        // Strips of 7 rows do not divide the page heights used here. A 40-row page ends in a strip
        // of 5 rows, and a 9-row page in one of 2, so partial strips are read too.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7u);
        // For separate planes, TIFFScanlineSize64 is the size of one sample's row. For contiguous
        // pages, it holds all the samples of a row.
        const size_t rowBytes = size_t(TIFFScanlineSize64(tif));
        for (int b = 0; b < bands; ++b)
            for (uint32_t y = 0; y < p.height; ++y) {
                std::vector<uint8_t> row = Row(p, b, 0, p.width, y, rowBytes);
                // With compression, libtiff needs each band's rows written from top to bottom. The
                // band-then-row loop order keeps that.
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, uint16_t(b)), 1);
            }
    }
    // Writing the directory ends the page, so the next WritePage call on the same handle starts a
    // new page.
    ASSERT_TRUE(TIFFWriteDirectory(tif));
}

// `mode` "wb" writes a big-endian file, "w8" a BigTIFF one; samples are handed over in the
// machine's order either way.
void WriteTiff(const std::string& path, const std::vector<Page>& pages, const char* mode = "w") {
    // The mode's letters choose byte order and BigTIFF. The sample values handed to the write
    // calls do not change with the mode.
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tif, nullptr);
    for (const Page& p : pages) WritePage(tif, p);
    // Every page's directory has already been written by WritePage, so closing only flushes the
    // file and releases the handle.
    TIFFClose(tif);
}

// Ink of plane s at 8 bits: full in the plane's own quarter of the top half,
// none in the other quarters, and a plane-dependent shading below.
uint32_t Ink(int s, uint32_t x, uint32_t y) {
    // In the top 20 rows, plane s is 255 exactly where x / 24 == s. For example, plane 2 covers x
    // = 48..71. Below that, the shading gives, for s = 1, x = 10 and y = 25, (50 + 75 + 60) % 256
    // = 185. The reference job is checked only in the top half.
    if (y < 20) return x / 24 == uint32_t(s) ? 255 : 0;
    return (x * 5 + y * 3 + uint32_t(s) * 60) % 256;
}

// A 1-bit dot pattern without structure.
uint32_t Dots(int, uint32_t x, uint32_t y) { return ((x * 7919 + y * 104729) >> 3) % 3 == 0; }

// Drops the 48-byte job header and keeps the plane lines. The min keeps a file shorter than the
// header from moving the iterator past the end; such a file gives an empty image.
std::vector<uint8_t> Image(const std::string& path) {
    std::vector<uint8_t> job = ReadFile(path);
    return std::vector<uint8_t>(job.begin() + std::min<ptrdiff_t>(48, ptrdiff_t(job.size())), job.end());
}

// Bit at of a packed bit string, most significant bit first, in the same order as PutSample uses
// at 1 bit.
bool Bit(const std::vector<uint8_t>& bytes, size_t at) { return (bytes[at / 8] >> (7 - at % 8)) & 1; }

// Every layout, depth and compression of a CMYK picture gives the same job,
// and so do four grey pages of the same inks: inks become planes C, M, Y, K,
// 16-bit samples are reduced to the same 8-bit levels.
TEST(HostTiff, CmykLayoutsDepthsAndCompressionsGiveTheSameJob) {
    // Each case must give exactly the bytes of the reference job. 16-bit samples are Ink * 257, so
    // 255 becomes 65535 and (v * 257) >> 8 is v again; taking the high byte gives the same 8-bit
    // levels.
    TempDir dir;
    auto cmyk = [](uint16_t bits, uint16_t planar, uint16_t compression, uint32_t tile) {
        Page p;
        p.bits = bits;
        p.planar = planar;
        p.compression = compression;
        p.tile = tile;
        p.value = [bits](int s, uint32_t x, uint32_t y) { return bits == 16 ? Ink(s, x, y) * 257 : Ink(s, x, y); };
        return p;
    };
    WriteTiff(dir / "reference.tif", {cmyk(8, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0)});
    ASSERT_EQ(Host(dir, "mkjob --image " + (dir / "reference.tif") + " " + (dir / "reference.prn")).code, 0);
    const std::vector<uint8_t> reference = Image(dir / "reference.prn");
    // 96 pixels at 1 bit: 12 bytes a plane line, planes C, M, Y, K in order.
    ASSERT_EQ(reference.size(), 40u * 4 * 12);
    for (int plane = 0; plane < 4; ++plane)
        for (uint32_t y = 0; y < 20; ++y)
            for (uint32_t x = 0; x < 96; ++x)
                ASSERT_EQ(Bit(reference, (size_t(y) * 4 + plane) * 96 + x), x / 24 == uint32_t(plane))
                    << "plane " << plane << " at " << x << ", " << y;

    // The mode defaults to an ordinary TIFF. The grey-pages entry starts empty and is filled by
    // the loop below, because its four pages are built per plane.
    struct Case {
        const char* name;
        std::vector<Page> pages;
        const char* mode = "w";
    } cases[] = {
        {"separate planes", {cmyk(8, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, 0)}},
        {"16 bit big-endian", {cmyk(16, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0)}, "wb"},
        {"BigTIFF", {cmyk(8, PLANARCONFIG_SEPARATE, COMPRESSION_LZW, 0)}, "w8"},
        {"BigTIFF big-endian tiles", {cmyk(16, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, 16)}, "w8b"},
        {"LZW", {cmyk(8, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 0)}},
        {"Deflate", {cmyk(8, PLANARCONFIG_SEPARATE, COMPRESSION_ADOBE_DEFLATE, 0)}},
        {"PackBits", {cmyk(8, PLANARCONFIG_CONTIG, COMPRESSION_PACKBITS, 0)}},
        {"16 bit", {cmyk(16, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 0)}},
        {"16 bit separate", {cmyk(16, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, 0)}},
        {"tiles", {cmyk(8, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 32)}},
        {"separate tiles", {cmyk(16, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, 16)}},
        {"grey pages", {}},
    };
    // Each grey page becomes one plane. Odd pages are min-is-white and store the ink itself; even
    // pages are min-is-black and store 255 minus the ink. Both therefore carry the same ink as the
    // CMYK page's plane s.
    for (int s = 0; s < 4; ++s) {
        Page grey;
        grey.photometric = s % 2 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
        grey.samples = 1;
        grey.compression = COMPRESSION_ADOBE_DEFLATE;
        grey.value = [s](int, uint32_t x, uint32_t y) { return s % 2 ? Ink(s, x, y) : 255 - Ink(s, x, y); };
        cases[std::size(cases) - 1].pages.push_back(grey);  // "grey pages"
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites case.tif and case.prn, so each comparison reads only that case's
        // job.
        WriteTiff(dir / "case.tif", c.pages, c.mode);
        const HostRun run = Host(dir, "mkjob --image " + (dir / "case.tif") + " " + (dir / "case.prn"));
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, "96 x 40 pixels, 4 planes")) << run.out;
        EXPECT_EQ(Image(dir / "case.prn"), reference);
        // Modes containing '8' write BigTIFF, and for these info must also describe the page.
        if (std::string(c.mode).find('8') != std::string::npos) {  // BigTIFF: info describes its page too
            const HostRun info = Host(dir, "info " + (dir / "case.tif"));
            EXPECT_TRUE(Contains(info.out, "case.tif: TIFF file, 1 page\n  page 1: 96 x 40 pixels, CMYK")) << info.out;
        }
    }
}

// Bilevel pages and 1-bit CMYK pages are dots as they are, in either
// photometric sense, at the picture's size; several pages are several planes.
TEST(HostTiff, BilevelPagesAreTheirDots) {
    TempDir dir;
    Page white;
    white.width = 64;
    white.height = 9;
    white.photometric = PHOTOMETRIC_MINISWHITE;
    white.bits = 1;
    white.samples = 1;
    white.compression = COMPRESSION_PACKBITS;
    white.value = Dots;
    // The black page stores 1 - Dots(x + 1) under min-is-black, so its dots are Dots(x + 1). The
    // CMYK page shifts plane s by 2 + s. All six planes therefore differ.
    Page black = white;
    black.photometric = PHOTOMETRIC_MINISBLACK;
    black.compression = COMPRESSION_NONE;
    black.value = [](int s, uint32_t x, uint32_t y) { return 1 - Dots(s, x + 1, y); };
    Page cmyk = white;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    cmyk.samples = 4;
    cmyk.compression = COMPRESSION_LZW;
    cmyk.value = [](int s, uint32_t x, uint32_t y) { return Dots(s, x + 2 + uint32_t(s), y); };
    // The same CMYK page with separate planes. The job made from it must match the contiguous one
    // byte for byte.
    Page separate = cmyk;
    separate.planar = PLANARCONFIG_SEPARATE;
    WriteTiff(dir / "dots.tif", {white, black, cmyk});
    const HostRun run = Host(dir, "mkjob --image " + (dir / "dots.tif") + " " + (dir / "dots.prn"));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "page 3: 64 x 9 pixels, CMYK 1 bit, contiguous")) << run.out;
    // 1 + 1 + 4 pages' samples give 6 planes. Each 64-pixel line is 8 bytes, so 9 rows make 9 * 6
    // * 8 bytes.
    EXPECT_TRUE(Contains(run.out, "64 x 9 pixels, 6 planes, 1 bit")) << run.out;
    const std::vector<uint8_t> image = Image(dir / "dots.prn");
    ASSERT_EQ(image.size(), 9u * 6 * 8);
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            ASSERT_EQ(Bit(image, (size_t(y) * 6 + 0) * 64 + x), Dots(0, x, y) == 1) << x << ", " << y;
            ASSERT_EQ(Bit(image, (size_t(y) * 6 + 1) * 64 + x), Dots(0, x + 1, y) == 1) << x << ", " << y;
            for (uint32_t s = 0; s < 4; ++s)
                ASSERT_EQ(Bit(image, (size_t(y) * 6 + 2 + s) * 64 + x), Dots(0, x + 2 + s, y) == 1)
                    << "CMYK plane " << s << " at " << x << ", " << y;
        }
    WriteTiff(dir / "separate.tif", {white, black, separate});
    ASSERT_EQ(Host(dir, "mkjob --image " + (dir / "separate.tif") + " " + (dir / "separate.prn")).code, 0);
    EXPECT_EQ(Image(dir / "separate.prn"), image);
}

// What mkjob does not read is refused with the file, the page and the reason.
TEST(HostTiff, OtherPicturesAreRefusedByName) {
    TempDir dir;
    // A 32 x 8 page of alternating pixels. The refusal cases differ only in photometric
    // interpretation, depth and sample count.
    auto page = [](uint16_t photometric, uint16_t bits, uint16_t samples) {
        Page p;
        p.photometric = photometric;
        p.bits = bits;
        p.samples = samples;
        p.width = 32;
        p.height = 8;
        p.value = [](int, uint32_t x, uint32_t) { return x % 2; };
        return p;
    };
    struct Case {
        const char* file;
        std::vector<Page> pages;
        std::string message;
    } cases[] = {
        {"rgb.tif", {page(PHOTOMETRIC_RGB, 8, 3)}, "page 1: photometric interpretation RGB is not read"},
        {"palette.tif", {page(PHOTOMETRIC_PALETTE, 8, 1)}, "photometric interpretation palette"},
        {"grey4.tif", {page(PHOTOMETRIC_MINISBLACK, 4, 1)}, "4 bits per sample"},
        {"alpha.tif", {page(PHOTOMETRIC_MINISBLACK, 8, 2)}, "page 1: grey with an alpha sample"},
        {"second.tif",
         {page(PHOTOMETRIC_MINISBLACK, 8, 1), page(PHOTOMETRIC_SEPARATED, 4, 4)},
         "page 2: 4 bits per sample"},
        {"cmyka.tif",
         {page(PHOTOMETRIC_SEPARATED, 8, 5)},
         "page 1: CMYK with an alpha sample (extra samples such as alpha are not read)"},
        {"nine.tif",
         {page(PHOTOMETRIC_SEPARATED, 8, 4), page(PHOTOMETRIC_SEPARATED, 8, 4), page(PHOTOMETRIC_MINISBLACK, 8, 1)},
         "page 3: more than 8 colour planes"},
    };
    // Each refusal exits with 3 and names the file and the page. The second and nine cases show
    // that the earlier, readable pages are passed before the refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteTiff(dir / c.file, c.pages);
        const HostRun run = Host(dir, "mkjob --image " + (dir / c.file) + " " + (dir / "x.prn"));
        EXPECT_EQ(run.code, 3);
        EXPECT_TRUE(Contains(run.err, dir / c.file + ": page ")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    }

    // A picture whose row of tiles is more than memory holds (128 GiB): the
    // file has only the raw bytes of its first tile, and nothing is decoded.
    {
        // A 2^20-pixel-wide page in 16384-row tiles, 4 samples of 2 bytes. One row of tiles needs
        // 1048576 * 16384 * 8 bytes = 2^37 bytes, which is 131072 MiB. Only 16 raw bytes of the
        // first tile are stored.
        TIFF* tif = TIFFOpen((dir / "huge.tif").c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u << 20);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u << 20);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16384);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16384);
        uint8_t raw[16] = {};
        ASSERT_GE(TIFFWriteRawTile(tif, 0, raw, sizeof raw), 0);
        TIFFClose(tif);
    }
    HostRun run = Host(dir, "mkjob --image " + (dir / "huge.tif") + " " + (dir / "x.prn"));
    EXPECT_EQ(run.code, 3);
    EXPECT_TRUE(Contains(run.err, "huge.tif: page 1: rows of 1048576 x 16384 pixels need 131072 MiB")) << run.err;
    EXPECT_TRUE(Contains(run.err, "more than memory allows")) << run.err;

    // A small picture whose one tile is larger than memory holds: the tile
    // buffer is refused before anything is allocated.
    {
        // One tile of 2^20 x 2^20 one-byte pixels is 2^40 bytes, which is 1048576 MiB, although
        // the page is only 32 x 16.
        TIFF* tif = TIFFOpen((dir / "bigtile.tif").c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 32);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 1u << 20);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 1u << 20);
        uint8_t raw[16] = {};
        ASSERT_GE(TIFFWriteRawTile(tif, 0, raw, sizeof raw), 0);
        TIFFClose(tif);
    }
    run = Host(dir, "mkjob --image " + (dir / "bigtile.tif") + " " + (dir / "x.prn"));
    EXPECT_EQ(run.code, 3);
    EXPECT_TRUE(Contains(run.err, "bigtile.tif: page 1: tiles of 1048576 x 1048576 pixels need 1048576 MiB"))
        << run.err;

    // A second page whose directory was cut off, and a job that asks for a
    // plane the file has no page for.
    Page grey = page(PHOTOMETRIC_MINISBLACK, 8, 1);
    WriteTiff(dir / "two.tif", {grey, grey});
    std::vector<uint8_t> bytes = ReadFile(dir / "two.tif");
    // The last 40 bytes are cut from a two-page file. The error names page 2, so page 1 is read
    // before the cut is met.
    bytes.resize(bytes.size() - 40);
    testsupport::WriteFile(dir / "cut.tif", bytes);
    run = Host(dir, "mkjob --image " + (dir / "cut.tif") + " " + (dir / "x.prn"));
    EXPECT_EQ(run.code, 3);
    EXPECT_TRUE(Contains(run.err, "cut.tif: page 2 cannot be read")) << run.err;
    // The two-page file gives 2 planes, so asking for 3 is refused. None of the refused runs may
    // leave x.prn behind.
    run = Host(dir, "mkjob --planes 3 --image " + (dir / "two.tif") + " " + (dir / "x.prn"));
    EXPECT_EQ(run.code, 3);
    EXPECT_TRUE(Contains(run.err, "two.tif: 2 planes in the file, 3 asked for: no page for plane 3")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.prn"));
}

// The resolution tags, as mkjob and info show them.
TEST(HostTiff, ResolutionIsShown) {
    TempDir dir;
    Page p;
    p.compression = COMPRESSION_LZW;
    // The CMYK page is at 300 dots per inch. The grey page is at 100 pixels per cm, which is shown
    // as 254 dpi (100 * 2.54). The 4 + 1 samples give 5 planes.
    p.resolution = 300;
    p.value = Ink;
    Page cm = p;
    cm.photometric = PHOTOMETRIC_MINISWHITE;
    cm.samples = 1;
    cm.resolution = 100;
    cm.unit = RESUNIT_CENTIMETER;
    WriteTiff(dir / "res.tif", {p, cm});
    const HostRun made = Host(dir, "mkjob --image " + (dir / "res.tif") + " " + (dir / "res.prn"));
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_TRUE(Contains(made.out, "res.tif: page 1: 96 x 40 pixels, CMYK 8 bit, contiguous, LZW, 300 x 300 dpi"))
        << made.out;
    EXPECT_TRUE(
        Contains(made.out, "res.tif: page 2: 96 x 40 pixels, grey 8 bit, LZW, 100 x 100 pixels per cm (254 x 254 dpi)"))
        << made.out;
    EXPECT_TRUE(Contains(made.out, "96 x 40 pixels, 5 planes")) << made.out;
    const HostRun info = Host(dir, "info " + (dir / "res.tif"));
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "res.tif: TIFF file, 2 pages\n  page 1: 96 x 40 pixels, CMYK 8 bit")) << info.out;

    const nlohmann::json json = nlohmann::json::parse(Host(dir, "info --json " + (dir / "res.tif")).out);
    EXPECT_EQ(json["kind"], "tiff");
    EXPECT_EQ(json["readable"], true);
    ASSERT_EQ(json["pages"].size(), 2u);
    const nlohmann::json& first = json["pages"][0];
    EXPECT_EQ(first["kind"], "CMYK");
    EXPECT_EQ(first["samples"], 4);
    EXPECT_EQ(first["compression"], "LZW");
    EXPECT_EQ(first["resolution"], nlohmann::json({{"x", 300.0}, {"y", 300.0}, {"unit", "inch"}}));
    EXPECT_EQ(json["pages"][1]["resolution"]["unit"], "cm");

    // A page mkjob refuses: still described, with the reason and exit 3.
    Page rgb = p;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.samples = 3;
    rgb.resolution = 0;
    WriteTiff(dir / "rgb.tif", {rgb});
    const HostRun refused = Host(dir, "info --json " + (dir / "rgb.tif"));
    EXPECT_EQ(refused.code, 3);
    const nlohmann::json r = nlohmann::json::parse(refused.out);
    EXPECT_EQ(r["readable"], false);
    EXPECT_EQ(r["pages"][0]["kind"], "RGB");
    EXPECT_TRUE(r["pages"][0]["resolution"].is_null());
    EXPECT_TRUE(Contains(r["refused"], "photometric interpretation RGB")) << r["refused"];
    EXPECT_TRUE(Contains(refused.err, "photometric interpretation RGB")) << refused.err;
}

// A CMYK separation printed with the sample printer: every dot once.
TEST(HostTiff, CmykSeparationPrintsEveryDotOnce) {
    // A 300 x 130 separated LZW picture whose planes shade with an offset of 40 levels each. The
    // demo turns it into a 1-bit job, prints it and checks the coverage.
    TempDir dir;
    Page p;
    p.width = 300;
    p.height = 130;
    p.planar = PLANARCONFIG_SEPARATE;
    p.compression = COMPRESSION_LZW;
    p.value = [](int s, uint32_t x, uint32_t y) { return (x + y * 2 + uint32_t(s) * 40) % 256; };
    WriteTiff(dir / "sep.tif", {p});
    const HostRun run = Host(dir, "demo --quiet --out " + (dir / "demo") + " --image " + (dir / "sep.tif"));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "image.prn: pictures, 300 x 130 pixels, 4 planes, 1 bit")) << run.out;
    EXPECT_TRUE(Contains(run.out, "printed " + (dir / "demo/image.prn") + " (300 x 130 pixels, 4 planes, 1 bit)"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "coverage: every dot printed exactly once")) << run.out;
}

}  // namespace
