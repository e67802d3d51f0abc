#include "host/tiff_picture.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "host/cli.h"

namespace host {
namespace {

constexpr uint32_t kMaxSide = 1u << 20;   // the widest and tallest job mkjob makes
constexpr size_t kMaxPlanes = 8;          // colour planes of a job

enum class Kind { kGrey, kBilevel, kCmyk };

// The tags of one page that decide how it is read.
struct PageFormat {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t orientation = ORIENTATION_TOPLEFT, inkset = INKSET_CMYK;
    bool tiled = false;
    uint32_t tileWidth = 0, tileLength = 0;
    bool hasResolution = false;
    float xres = 0, yres = 0;
    uint16_t resolutionUnit = RESUNIT_INCH;
    Kind kind = Kind::kGrey;
    int Inks() const { return kind == Kind::kCmyk ? 4 : 1; }
};

// libtiff's messages go into the open file's error text instead of stderr.
int KeepMessage(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* kept = static_cast<std::string*>(userData);
    if (kept->empty()) *kept = std::string(module ? module : "libtiff") + ": " + text;
    return 1;
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class TiffFile {
public:
    explicit TiffFile(const std::string& path) : m_path(path) {
        std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepMessage, &m_error);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
        m_tif = TIFFOpenExt(path.c_str(), "r", options.get());
        if (m_tif == nullptr) Fail("not a readable TIFF file");
    }
    ~TiffFile() { TIFFClose(m_tif); }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* Get() const { return m_tif; }

    // The next page that is not a reduced-resolution copy of another;
    // false after the last one.
    bool NextPage() {
        for (;;) {
            m_error.clear();  // a message of an earlier page is not this one's
            if (!TIFFReadDirectory(m_tif)) break;
            if (!IsThumbnail()) return true;
        }
        if (!m_error.empty()) Fail("page " + std::to_string(m_page + 1) + " cannot be read");
        return false;
    }
    bool FirstPage() {
        if (IsThumbnail()) return NextPage();
        return true;
    }
    void CountPage() { ++m_page; }
    int Page() const { return m_page; }

    [[noreturn]] void Fail(const std::string& what) const {
        throw HostError(kExitInput, m_path + ": " + what + (m_error.empty() ? "" : " (" + m_error + ")"));
    }
    [[noreturn]] void FailPage(const std::string& what) const { Fail("page " + std::to_string(m_page + 1) + ": " + what); }

private:
    bool IsThumbnail() const {
        uint32_t subfile = 0;
        return TIFFGetField(m_tif, TIFFTAG_SUBFILETYPE, &subfile) && (subfile & FILETYPE_REDUCEDIMAGE);
    }

    std::string m_path;
    std::string m_error;
    TIFF* m_tif = nullptr;
    int m_page = 0;
};

PageFormat ReadFormat(TIFF* tif) {
    PageFormat f;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &f.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &f.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &f.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &f.inkset);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric)) f.photometric = 0xFFFF;
    f.tiled = TIFFIsTiled(tif);
    if (f.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &f.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &f.tileLength);
    }
    f.hasResolution = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f.xres) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &f.yres);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &f.resolutionUnit);
    f.kind = f.photometric == PHOTOMETRIC_SEPARATED ? Kind::kCmyk : f.bits == 1 ? Kind::kBilevel : Kind::kGrey;
    return f;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string ResolutionText(const PageFormat& f) {
    if (!f.hasResolution) return "no resolution tags";
    const std::string both = Number(f.xres) + " x " + Number(f.yres);
    if (f.resolutionUnit == RESUNIT_CENTIMETER)
        return both + " pixels per cm (" + Number(f.xres * 2.54) + " x " + Number(f.yres * 2.54) + " dpi)";
    if (f.resolutionUnit == RESUNIT_INCH) return both + " dpi";
    return both + " pixels (no unit)";
}

std::string PhotometricName(uint16_t photometric) {
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE: return "grey, 0 is white";
        case PHOTOMETRIC_MINISBLACK: return "grey, 0 is black";
        case PHOTOMETRIC_RGB: return "RGB";
        case PHOTOMETRIC_PALETTE: return "palette";
        case PHOTOMETRIC_MASK: return "transparency mask";
        case PHOTOMETRIC_SEPARATED: return "separated";
        case PHOTOMETRIC_YCBCR: return "YCbCr";
        case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
        case 0xFFFF: return "none given";
        default: return "number " + std::to_string(photometric);
    }
}

std::string KindName(const PageFormat& f) {
    if (f.photometric != PHOTOMETRIC_SEPARATED && f.photometric != PHOTOMETRIC_MINISWHITE &&
        f.photometric != PHOTOMETRIC_MINISBLACK)
        return PhotometricName(f.photometric);
    return f.kind == Kind::kCmyk ? "CMYK" : f.kind == Kind::kBilevel ? "bilevel" : "grey";
}

std::string CompressionName(uint16_t compression) {
    const TIFFCodec* codec = TIFFFindCODEC(compression);
    return codec ? codec->name : "compression " + std::to_string(compression);
}

std::string Describe(const PageFormat& f) {
    std::string text = std::to_string(f.width) + " x " + std::to_string(f.height) + " pixels, " + KindName(f) + " " +
                       std::to_string(f.bits) + " bit";
    if (f.samples > 1) text += f.planar == PLANARCONFIG_SEPARATE ? ", separate planes" : ", contiguous";
    if (f.tiled) text += ", tiles of " + std::to_string(f.tileWidth) + " x " + std::to_string(f.tileLength);
    return text + ", " + CompressionName(f.compression) + ", " + ResolutionText(f);
}

TiffPage PageOf(const PageFormat& f) {
    TiffPage p;
    p.width = f.width;
    p.height = f.height;
    p.kind = KindName(f);
    p.bits = f.bits;
    p.samples = f.samples;
    p.separate = f.samples > 1 && f.planar == PLANARCONFIG_SEPARATE;
    p.tiled = f.tiled;
    p.tileWidth = f.tiled ? f.tileWidth : 0;
    p.tileLength = f.tiled ? f.tileLength : 0;
    p.compression = CompressionName(f.compression);
    p.hasResolution = f.hasResolution;
    p.xres = f.xres;
    p.yres = f.yres;
    p.unit = f.resolutionUnit == RESUNIT_INCH ? "inch" : f.resolutionUnit == RESUNIT_CENTIMETER ? "cm" : "none";
    p.text = Describe(f);
    return p;
}

// Bytes the page takes in memory: its decoded samples and its ink planes.
uint64_t DecodedBytes(const PageFormat& f) {
    const uint64_t pixels = uint64_t(f.width) * f.height;
    return (pixels * f.samples * f.bits + 7) / 8 + pixels * uint64_t(f.Inks());
}

// Bytes of the one buffer a tiled page is read through, tile by tile; the
// tile's sides come from the file and are not bounded by the picture's.
uint64_t TileBytes(const PageFormat& f) {
    if (!f.tiled) return 0;
    const unsigned __int128 bits = static_cast<unsigned __int128>(f.tileWidth) * f.tileLength * f.bits *
                                   (f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samples);
    return uint64_t(std::min<unsigned __int128>((bits + 7) / 8, UINT64_MAX));
}

// Refuses what mkjob cannot take, naming the tag and its value.
void CheckFormat(const PageFormat& f, const TiffFile& file) {
    const bool grey = f.photometric == PHOTOMETRIC_MINISWHITE || f.photometric == PHOTOMETRIC_MINISBLACK;
    if (!grey && f.photometric != PHOTOMETRIC_SEPARATED)
        file.FailPage("photometric interpretation " + PhotometricName(f.photometric) +
                      " is not read (grey, bilevel or CMYK separations only)");
    if (f.kind == Kind::kCmyk && (f.samples != 4 || f.inkset != INKSET_CMYK))
        file.FailPage("separated with " + std::to_string(f.samples) + " inks" +
                      (f.inkset != INKSET_CMYK ? " of another ink set" : "") + " (CMYK, 4 inks, only)");
    if (grey && f.samples != 1)
        file.FailPage(std::to_string(f.samples) + " samples per grey pixel (extra samples such as alpha are not read)");
    if (!(f.bits == 8 || f.bits == 16 || (f.bits == 1 && grey)))
        file.FailPage(std::to_string(f.bits) + " bits per sample (grey and CMYK 8 or 16, bilevel 1)");
    if (f.sampleFormat != SAMPLEFORMAT_UINT) file.FailPage("samples are not unsigned integers");
    if (f.orientation != ORIENTATION_TOPLEFT)
        file.FailPage("orientation " + std::to_string(f.orientation) + " (only rows top to bottom, left to right)");
    if (f.width == 0 || f.height == 0) file.FailPage("a picture without pixels");
    if (f.width > kMaxSide || f.height > kMaxSide)
        file.FailPage(std::to_string(f.width) + " x " + std::to_string(f.height) + " pixels, more than " +
                      std::to_string(kMaxSide) + " a side");
    if (f.tiled && (f.tileWidth == 0 || f.tileLength == 0 || f.tileWidth % 16 || f.tileLength % 16))
        file.FailPage("tiles of " + std::to_string(f.tileWidth) + " x " + std::to_string(f.tileLength) +
                      " pixels (a multiple of 16 each way)");
    if (const uint64_t tileBytes = TileBytes(f); tileBytes > PictureMemoryLimit())
        file.FailPage("tiles of " + std::to_string(f.tileWidth) + " x " + std::to_string(f.tileLength) + " pixels need " +
                      std::to_string(tileBytes >> 20) + " MiB, more than memory allows");
    if (DecodedBytes(f) > PictureMemoryLimit())
        file.FailPage(std::to_string(f.width) + " x " + std::to_string(f.height) + " pixels need " +
                      std::to_string(DecodedBytes(f) >> 20) + " MiB, more than memory allows");
}

// The decoded samples of one page: one band of rows per sample plane
// (contiguous pages have one band holding every sample of a pixel together).
struct Decoded {
    uint64_t rowBytes = 0;
    std::vector<std::vector<uint8_t>> bands;
};

void ReadStrips(TIFF* tif, const PageFormat& f, Decoded& d, const TiffFile& file) {
    for (size_t s = 0; s < d.bands.size(); ++s)
        for (uint32_t y = 0; y < f.height; ++y)
            if (TIFFReadScanline(tif, &d.bands[s][y * d.rowBytes], y, uint16_t(s)) < 0)
                file.FailPage("row " + std::to_string(y) + " cannot be read");
}

void ReadTiles(TIFF* tif, const PageFormat& f, Decoded& d, const TiffFile& file) {
    const uint64_t tileRow = TIFFTileRowSize64(tif);
    const uint64_t tileBytes = TIFFTileSize64(tif);
    if (tileRow == 0 || tileBytes < tileRow * f.tileLength) file.FailPage("inconsistent tile size");
    std::vector<uint8_t> tile(tileBytes);
    const uint64_t pixelBits = uint64_t(f.bits) * (d.bands.size() == 1 ? f.samples : 1);
    for (size_t s = 0; s < d.bands.size(); ++s)
        for (uint32_t y = 0; y < f.height; y += f.tileLength)
            for (uint32_t x = 0; x < f.width; x += f.tileWidth) {
                if (TIFFReadTile(tif, tile.data(), x, y, 0, uint16_t(s)) < 0)
                    file.FailPage("the tile at " + std::to_string(x) + ", " + std::to_string(y) + " cannot be read");
                const uint64_t at = x * pixelBits / 8;
                const uint64_t bytes = std::min(tileRow, d.rowBytes - at);
                for (uint32_t r = 0; r < f.tileLength && y + r < f.height; ++r)
                    std::memcpy(&d.bands[s][(y + r) * d.rowBytes + at], &tile[r * tileRow], bytes);
            }
}

Decoded Decode(TIFF* tif, const PageFormat& f, const TiffFile& file) {
    Decoded d;
    d.rowBytes = TIFFScanlineSize64(tif);
    const size_t bands = f.planar == PLANARCONFIG_SEPARATE ? f.samples : 1;
    const uint64_t pixelBits = uint64_t(f.bits) * (bands == 1 ? f.samples : 1);
    if (d.rowBytes < (uint64_t(f.width) * pixelBits + 7) / 8) file.FailPage("inconsistent row size");
    d.bands.assign(bands, std::vector<uint8_t>(d.rowBytes * f.height));
    if (f.tiled) ReadTiles(tif, f, d, file);
    else ReadStrips(tif, f, d, file);
    return d;
}

// Sample `s` of pixel (x, y) as 8 bits.
uint8_t Sample8(const Decoded& d, const PageFormat& f, int s, uint32_t x, uint32_t y) {
    const bool contiguous = d.bands.size() == 1;
    const uint8_t* row = &d.bands[contiguous ? 0 : size_t(s)][y * d.rowBytes];
    const uint64_t index = contiguous ? uint64_t(x) * f.samples + uint64_t(s) : x;
    if (f.bits == 1) return (row[index / 8] >> (7 - index % 8)) & 1 ? 255 : 0;
    if (f.bits == 8) return row[index];
    uint16_t v;
    std::memcpy(&v, &row[index * 2], 2);  // libtiff hands samples over in the machine's order
    return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
}

// Ink amount from a sample: CMYK samples are ink; grey is ink where it is
// dark (0 is white in "min is white" pages, black in "min is black" ones).
uint8_t Ink(uint8_t sample, const PageFormat& f) {
    return f.photometric == PHOTOMETRIC_MINISBLACK ? uint8_t(255 - sample) : sample;
}

void AddInks(TIFF* tif, const PageFormat& f, const TiffFile& file, std::vector<GreyPicture>& planes) {
    if (planes.size() + size_t(f.Inks()) > kMaxPlanes)
        file.FailPage("more than " + std::to_string(kMaxPlanes) + " colour planes in the file");
    const Decoded d = Decode(tif, f, file);
    for (int s = 0; s < f.Inks(); ++s) {
        GreyPicture p;
        p.width = int(f.width);
        p.height = int(f.height);
        p.pixels.resize(size_t(f.width) * f.height);
        for (uint32_t y = 0; y < f.height; ++y)
            for (uint32_t x = 0; x < f.width; ++x) p.pixels[size_t(y) * f.width + x] = Ink(Sample8(d, f, s, x, y), f);
        planes.push_back(std::move(p));
    }
}

// Calls `page(format)` for every page of the file.
template <typename PageFn>
void ForEachPage(TiffFile& file, PageFn page) {
    for (bool more = file.FirstPage(); more; more = file.NextPage()) {
        page(ReadFormat(file.Get()));
        file.CountPage();
    }
}

}  // namespace

bool LooksLikeTiff(const std::string& path) {
    static const char little[] = {'I', 'I', 42, 0}, big[] = {'M', 'M', 0, 42};
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(head, sizeof head) && (std::memcmp(head, little, 4) == 0 || std::memcmp(head, big, 4) == 0);
}

TiffInks ReadTiffInks(const std::string& path) {
    TiffFile file(path);
    TiffInks inks;
    ForEachPage(file, [&](const PageFormat& f) {
        CheckFormat(f, file);
        inks.pages.push_back("page " + std::to_string(file.Page() + 1) + ": " + Describe(f));
        AddInks(file.Get(), f, file, inks.planes);
    });
    return inks;
}

std::vector<TiffPage> DescribeTiff(const std::string& path, std::string& refused) {
    TiffFile file(path);
    std::vector<TiffPage> pages;
    refused.clear();
    ForEachPage(file, [&](const PageFormat& f) {
        pages.push_back(PageOf(f));
        try {
            CheckFormat(f, file);
        } catch (const HostError& e) {
            if (refused.empty()) refused = e.what();
        }
    });
    return pages;
}

}  // namespace host
