#include "host/tiff_picture.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "host/cli.h"

namespace host {
namespace {

constexpr uint32_t kMaxSide = 1u << 20;  // the widest and tallest job mkjob makes
constexpr size_t kMaxPlanes = 8;         // colour planes of a job

enum class Kind { kGrey, kBilevel, kCmyk };

// The tags of one page that decide how it is read.
struct PageFormat {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t orientation = ORIENTATION_TOPLEFT, inkset = INKSET_CMYK;
    std::vector<uint16_t> extras;  // kinds of the extra samples (alpha and others)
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
        std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepMessage, &m_error);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
        // Without mapping the file: pages of a mapped file count as resident
        // memory as they are read, and the rows held are all mkjob needs.
        m_tif = TIFFOpenExt(path.c_str(), "rm", options.get());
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
    tdir_t Directory() const { return TIFFCurrentDirectory(m_tif); }

    // Goes to the directory of page `page` (counted from 0) found before.
    void OpenPage(tdir_t directory, int page) {
        m_page = page;
        if (!TIFFSetDirectory(m_tif, directory)) FailPage("cannot be read again");
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw HostError(kExitInput, m_path + ": " + what + (m_error.empty() ? "" : " (" + m_error + ")"));
    }
    [[noreturn]] void FailPage(const std::string& what) const {
        Fail("page " + std::to_string(m_page + 1) + ": " + what);
    }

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
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraKinds)
        f.extras.assign(extraKinds, extraKinds + extraCount);
    f.tiled = TIFFIsTiled(tif);
    if (f.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &f.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &f.tileLength);
    }
    f.hasResolution =
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f.xres) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &f.yres);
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

// Rows of the page decoded at once: a row, or a row of tiles.
uint32_t RowsHeld(const PageFormat& f) { return f.tiled ? f.tileLength : 1; }

// Bytes the page's decoded rows take while it is read: the rows held of
// every sample plane (all samples together when contiguous).
uint64_t HeldBytes(const PageFormat& f) { return (uint64_t(f.width) * f.bits * f.samples + 7) / 8 * RowsHeld(f); }

// Bytes of the one buffer a tiled page is read through, tile by tile; the
// tile's sides come from the file and are not bounded by the picture's.
uint64_t TileBytes(const PageFormat& f) {
    if (!f.tiled) return 0;
    const unsigned __int128 bits = static_cast<unsigned __int128>(f.tileWidth) * f.tileLength * f.bits *
                                   (f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samples);
    return uint64_t(std::min<unsigned __int128>((bits + 7) / 8, UINT64_MAX));
}

// What the extra samples of a page are: "an alpha sample", "2 extra samples
// (alpha, unspecified)".
std::string ExtrasText(const std::vector<uint16_t>& extras) {
    auto name = [](uint16_t kind) {
        return kind == EXTRASAMPLE_ASSOCALPHA   ? "premultiplied alpha"
               : kind == EXTRASAMPLE_UNASSALPHA ? "alpha"
                                                : "unspecified";
    };
    if (extras.size() == 1)
        return extras[0] == EXTRASAMPLE_ASSOCALPHA   ? "a premultiplied alpha sample"
               : extras[0] == EXTRASAMPLE_UNASSALPHA ? "an alpha sample"
                                                     : "an extra sample of unspecified meaning";
    std::string kinds;
    for (const uint16_t kind : extras) kinds += (kinds.empty() ? "" : ", ") + std::string(name(kind));
    return std::to_string(extras.size()) + " extra samples (" + kinds + ")";
}

// Refuses what mkjob cannot take, naming the tag and its value.
void CheckFormat(const PageFormat& f, const TiffFile& file) {
    const bool grey = f.photometric == PHOTOMETRIC_MINISWHITE || f.photometric == PHOTOMETRIC_MINISBLACK;
    if (!grey && f.photometric != PHOTOMETRIC_SEPARATED)
        file.FailPage("photometric interpretation " + PhotometricName(f.photometric) +
                      " is not read (grey, bilevel or CMYK separations only)");
    if (!f.extras.empty() && f.extras.size() < f.samples)
        file.FailPage((f.kind == Kind::kCmyk ? "CMYK" : "grey") + std::string(" with ") + ExtrasText(f.extras) +
                      " (extra samples such as alpha are not read)");
    if (f.kind == Kind::kCmyk && (f.samples != 4 || f.inkset != INKSET_CMYK))
        file.FailPage("separated with " + std::to_string(f.samples) + " inks" +
                      (f.inkset != INKSET_CMYK ? " of another ink set" : "") + " (CMYK, 4 inks, only)");
    if (grey && f.samples != 1)
        file.FailPage(std::to_string(f.samples) + " samples per grey pixel (extra samples such as alpha are not read)");
    if (!(f.bits == 1 || f.bits == 8 || f.bits == 16))
        file.FailPage(std::to_string(f.bits) + " bits per sample (1, 8 or 16)");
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
        file.FailPage("tiles of " + std::to_string(f.tileWidth) + " x " + std::to_string(f.tileLength) +
                      " pixels need " + std::to_string(tileBytes >> 20) + " MiB, more than memory allows");
    if (HeldBytes(f) > PictureMemoryLimit())
        file.FailPage("rows of " + std::to_string(f.width) + " x " + std::to_string(RowsHeld(f)) + " pixels need " +
                      std::to_string(HeldBytes(f) >> 20) + " MiB, more than memory allows");
}

// The decoded rows of one page's sample plane (every sample together when
// the page is contiguous), read top to bottom through a handle of its own:
// libtiff decodes a compressed strip from its start, so each plane that is
// read row by row keeps its own place in the file.
class TiffBand {
public:
    TiffBand(const std::string& path, tdir_t directory, int page, const PageFormat& f, uint16_t plane)
        : m_file(path), m_format(f), m_plane(plane) {
        m_file.OpenPage(directory, page);
        m_rowBytes = TIFFScanlineSize64(m_file.Get());
        const uint64_t pixelBits = uint64_t(f.bits) * (f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samples);
        if (m_rowBytes < (uint64_t(f.width) * pixelBits + 7) / 8) m_file.FailPage("inconsistent row size");
        m_rows.resize(m_rowBytes * RowsHeld(f));
        if (f.tiled) {
            m_tileRow = TIFFTileRowSize64(m_file.Get());
            if (m_tileRow == 0 || TIFFTileSize64(m_file.Get()) < m_tileRow * f.tileLength)
                m_file.FailPage("inconsistent tile size");
            m_tile.resize(TIFFTileSize64(m_file.Get()));
        }
    }

    uint64_t RowBytes() const { return m_rowBytes; }

    // Row y's samples; rows are asked for from top to bottom.
    const uint8_t* Row(uint32_t y) {
        if (!m_format.tiled) {
            for (; m_next <= y; ++m_next)  // every row in turn: not every codec can skip rows
                if (TIFFReadScanline(m_file.Get(), m_rows.data(), m_next, m_plane) < 0)
                    m_file.FailPage("row " + std::to_string(m_next) + " cannot be read");
            return m_rows.data();
        }
        const uint32_t top = y - y % m_format.tileLength;
        if (m_next != top + 1) ReadTileRow(top);
        return &m_rows[(y - top) * m_rowBytes];
    }

private:
    void ReadTileRow(uint32_t top) {
        const PageFormat& f = m_format;
        const uint64_t pixelBits = uint64_t(f.bits) * (f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samples);
        for (uint32_t x = 0; x < f.width; x += f.tileWidth) {
            if (TIFFReadTile(m_file.Get(), m_tile.data(), x, top, 0, m_plane) < 0)
                m_file.FailPage("the tile at " + std::to_string(x) + ", " + std::to_string(top) + " cannot be read");
            const uint64_t at = x * pixelBits / 8;
            const uint64_t bytes = std::min(m_tileRow, m_rowBytes - at);
            for (uint32_t r = 0; r < f.tileLength && top + r < f.height; ++r)
                std::memcpy(&m_rows[r * m_rowBytes + at], &m_tile[r * m_tileRow], bytes);
        }
        m_next = top + 1;
    }

    TiffFile m_file;
    PageFormat m_format;
    uint16_t m_plane;
    uint64_t m_rowBytes = 0, m_tileRow = 0;
    std::vector<uint8_t> m_rows;  // a row, or a row of tiles
    std::vector<uint8_t> m_tile;
    uint32_t m_next = 0;  // strips: the next row to decode; tiles: top row held + 1
};

// Eight pixels of a 1-bit row from one byte: 255 for a set bit, 0 for a
// clear one, first pixel in the first byte.
const std::array<uint64_t, 256> kBitsToBytes = [] {
    std::array<uint64_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        uint8_t pixels[8];
        for (int i = 0; i < 8; ++i) pixels[i] = (byte >> (7 - i)) & 1 ? 255 : 0;
        std::memcpy(&table[size_t(byte)], pixels, 8);
    }
    return table;
}();

// One ink of a page, row by row: sample `sample` of each pixel of a band.
// CMYK samples are ink; grey is ink where it is dark (0 is white in "min is
// white" pages, black in "min is black" ones, whose samples are flipped).
class TiffInkRows : public RowSource {
public:
    TiffInkRows(std::shared_ptr<TiffBand> band, const PageFormat& f, int sample)
        : RowSource(f.width, f.height),
          m_band(std::move(band)),
          m_bits(f.bits),
          m_sample(sample),
          m_stride(f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samples),
          m_flip(f.photometric == PHOTOMETRIC_MINISBLACK ? 0xFF : 0) {}

    // The decoded samples are fetched, the ink is taken from them.
    size_t RawBytes() const override { return m_band->RowBytes(); }
    void Fetch(uint32_t y, uint8_t* raw) override { std::memcpy(raw, m_band->Row(y), m_band->RowBytes()); }
    void Convert(const uint8_t* row, uint8_t* out) const override {
        const uint32_t width = Width(), stride = m_stride;
        const uint8_t flip = m_flip;
        uint32_t x = 0;
        if (m_bits == 1 && stride == 1)  // whole bytes eight pixels at a time
            for (; x + 8 <= width; x += 8) std::memcpy(out + x, &kBitsToBytes[row[x / 8] ^ flip], 8);
        if (m_bits == 8) {
            const uint8_t* samples = row + m_sample;
            for (; x < width; ++x) out[x] = samples[uint64_t(x) * stride] ^ flip;
        }
        for (; x < width; ++x) out[x] = Sample8(row, uint64_t(x) * stride + m_sample) ^ flip;
    }

protected:
    void Fill(uint32_t y, uint8_t* out) override { Convert(m_band->Row(y), out); }

private:
    uint8_t Sample8(const uint8_t* row, uint64_t index) const {
        if (m_bits == 1) return (row[index / 8] >> (7 - index % 8)) & 1 ? 255 : 0;
        uint16_t v;
        std::memcpy(&v, &row[index * 2], 2);  // libtiff hands samples over in the machine's order
        return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
    }

    std::shared_ptr<TiffBand> m_band;
    uint16_t m_bits;
    int m_sample;
    uint32_t m_stride;  // samples a pixel takes in the band's rows
    uint8_t m_flip;     // 0xFF: the sample is the paper's brightness, not ink
};

// The page's ink planes, each read through the band that holds it.
void AddInks(const std::string& path, tdir_t directory, int page, const PageFormat& f, TiffInks& inks) {
    std::shared_ptr<TiffBand> contiguous;
    for (int s = 0; s < f.Inks(); ++s) {
        std::shared_ptr<TiffBand> band;
        if (f.planar == PLANARCONFIG_SEPARATE) band = std::make_shared<TiffBand>(path, directory, page, f, uint16_t(s));
        else band = contiguous ? contiguous : (contiguous = std::make_shared<TiffBand>(path, directory, page, f, 0));
        inks.planes.push_back(std::make_shared<TiffInkRows>(band, f, f.planar == PLANARCONFIG_SEPARATE ? 0 : s));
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
    // Classic TIFF (42) and BigTIFF (43), either byte order.
    static const char kinds[][4] = {{'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(head, sizeof head)) return false;
    return std::any_of(std::begin(kinds), std::end(kinds),
                       [&](const char* kind) { return std::memcmp(head, kind, 4) == 0; });
}

TiffInks OpenTiffInks(const std::string& path) {
    TiffFile file(path);
    struct Found {
        tdir_t directory;
        int page;
        PageFormat format;
    };
    std::vector<Found> found;
    size_t planes = 0;
    TiffInks inks;
    ForEachPage(file, [&](const PageFormat& f) {
        CheckFormat(f, file);
        planes += size_t(f.Inks());
        if (planes > kMaxPlanes)
            file.FailPage("more than " + std::to_string(kMaxPlanes) + " colour planes in the file");
        inks.pages.push_back("page " + std::to_string(file.Page() + 1) + ": " + Describe(f));
        found.push_back({file.Directory(), file.Page(), f});
    });
    for (const Found& page : found) AddInks(path, page.directory, page.page, page.format, inks);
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
