/*
 * Reads 8-bit PGM (P5) and PNG pictures as row sources of grey, turns grey into ink, scales by
 * nearest sample, and writes PNG and 8-bit BMP files. PGM rows are read by seeking into the file
 * for each row. Non-interlaced PNG rows are read forward one at a time; interlaced ones are
 * decoded whole when opened. libpng errors arrive by a long jump back into PngGuarded, with their
 * message stored beforehand, and are turned into HostError.
 */
#include "host/picture.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "host/cli.h"
#include "host/job_file.h"

namespace host {
namespace {

// Given to libpng as its user limit, so larger PNGs are refused while their header is read.
constexpr uint32_t kMaxSide = 1u << 20;  // the widest and tallest picture read

[[noreturn]] void Bad(const std::string& path, const std::string& why) {
    throw HostError(kExitInput, path + ": " + why);
}

// Skips white space and '#' comments of a PGM header, then reads a number.
int PgmNumber(const std::vector<uint8_t>& b, size_t& at, const std::string& path) {
    // A comment runs to the end of its line; the loop stops at the first byte that is neither
    // space nor comment.
    while (at < b.size()) {
        if (b[at] == '#') {
            while (at < b.size() && b[at] != '\n') ++at;
        } else if (std::isspace(b[at])) {
            ++at;
        } else {
            break;
        }
    }
    long v = 0;
    const size_t start = at;
    while (at < b.size() && std::isdigit(b[at]) && v < 1000000) v = v * 10 + (b[at++] - '0');
    // No digit at the cursor means a missing or malformed header field.
    if (at == start) Bad(path, "not a binary PGM picture (bad header)");
    return int(v);
}

// A PGM file's rows, read from the file as they are asked for.
class PgmRows : public RowSource {
public:
    PgmRows(std::ifstream in, const std::string& path, uint32_t width, uint32_t height, uint64_t dataAt)
        : RowSource(width, height), m_in(std::move(in)), m_path(path), m_dataAt(dataAt) {}

protected:
    void Fill(uint32_t y, uint8_t* out) override {
        // Row y lies y x width bytes after the data start; seeking each time lets rows be read in
        // any order.
        m_in.seekg(std::streamoff(m_dataAt + uint64_t(y) * Width()));
        if (!m_in.read(reinterpret_cast<char*>(out), std::streamsize(Width())))
            Bad(m_path, "PGM row " + std::to_string(y) + " cannot be read");
    }

private:
    std::ifstream m_in;
    std::string m_path;
    uint64_t m_dataAt;
};

std::unique_ptr<RowSource> OpenPgm(std::ifstream in, const std::vector<uint8_t>& head, const std::string& path) {
    // Starts just past the "P5" magic.
    size_t at = 2;
    const int width = PgmNumber(head, at, path);
    const int height = PgmNumber(head, at, path);
    const int maxval = PgmNumber(head, at, path);
    if (maxval != 255) Bad(path, "PGM maxval " + std::to_string(maxval) + " (only 8-bit pictures, maxval 255)");
    if (width <= 0 || height <= 0) Bad(path, "PGM picture without pixels");
    // For "P5 3 2\n255\n" the cursor stops at the final newline (index 10), so pixels start at 11
    // and the file needs at least 17 bytes.
    ++at;  // the single white space after maxval
    const uint64_t need = uint64_t(width) * uint64_t(height);
    // A file too short for all its pixels is refused at opening rather than at some later row.
    if (uint64_t(FileSize(path)) < at + need)
        Bad(path, "PGM pixel data shorter than " + std::to_string(need) + " bytes");
    return std::make_unique<PgmRows>(std::move(in), path, uint32_t(width), uint32_t(height), at);
}

// libpng reports errors by a long jump; its message is kept for the refusal.
void PngFail(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    // Jumps back to the setjmp in PngGuarded. The message has already been written into the string
    // given as libpng's error pointer.
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors refuse a picture.
void PngWarning(png_structp, png_const_charp) {}

// Runs `step` (libpng calls only, nothing with a destructor) and says whether
// it ended without a libpng error.
template <typename Step>
bool PngGuarded(png_structp png, const Step& step) {
    // setjmp returns nonzero when PngFail jumps back. Destructors of objects inside `step` would
    // be skipped by the jump, which is why `step` must not create any.
    if (setjmp(png_jmpbuf(png))) return false;
    step();
    return true;
}

// libpng's read structures, freed however the reader ends.
struct PngStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngStructs() = default;
    PngStructs(const PngStructs&) = delete;
    PngStructs& operator=(const PngStructs&) = delete;
    ~PngStructs() { png_destroy_read_struct(&png, &info, nullptr); }
};

// An open PNG file whose rows come out as 8-bit grey, alone or with alpha.
class PngFile {
public:
    // The FILE is closed by the unique_ptr; a failed open leaves it null and is refused at once.
    explicit PngFile(const std::string& path) : m_path(path), m_file(std::fopen(path.c_str(), "rb"), std::fclose) {
        if (!m_file) Bad(path, std::string("cannot open (") + std::strerror(errno) + ")");
        // &m_error is libpng's error pointer, so PngFail writes its message there for the refusal
        // below.
        m_read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_error, PngFail, PngWarning);
        m_read.info = m_read.png ? png_create_info_struct(m_read.png) : nullptr;
        if (m_read.info == nullptr) Bad(path, "out of memory for the PNG reader");
        png_structp png = m_read.png;
        png_infop info = m_read.info;
        png_init_io(png, m_file.get());
        png_set_user_limits(png, kMaxSide, kMaxSide);
        const bool ok = PngGuarded(png, [&] {
            png_read_info(png, info);
            // Samples are sRGB unless a gAMA, sRGB or iCCP chunk says
            // otherwise, 16-bit ones too; the output is sRGB.
            png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
            // Expansion turns palettes, low-depth grey and transparency chunks into 8-bit samples
            // or alpha. 16-bit samples are scaled to 8, and colour becomes grey with libpng's
            // default weights and no complaint about coloured pixels.
            png_set_expand(png);
            png_set_scale_16(png);
            if (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR)
                png_set_rgb_to_gray(png, PNG_ERROR_ACTION_NONE, -1, -1);
            // 1 for a plain picture, 7 for an interlaced one; every pass must read every row.
            m_passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
        });
        if (!ok) Bad(path, "not a readable PNG picture (" + m_error + ")");
        m_channels = png_get_channels(png, info);
        // After the transforms only 8-bit grey, with or without alpha, in rows of exactly width x
        // channels bytes is accepted.
        if (png_get_bit_depth(png, info) != 8 || m_channels < 1 || m_channels > 2 ||
            png_get_rowbytes(png, info) != size_t(Width()) * size_t(m_channels))
            Bad(path, "PNG rows of an unexpected layout");
    }

    const std::string& Path() const { return m_path; }
    uint32_t Width() const { return png_get_image_width(m_read.png, m_read.info); }
    uint32_t Height() const { return png_get_image_height(m_read.png, m_read.info); }
    int Channels() const { return m_channels; }  // 1 grey, 2 grey and alpha
    int Passes() const { return m_passes; }      // 7 when interlaced

    // Each call reads the next row in file order.
    void ReadRow(uint8_t* row) {
        if (!PngGuarded(m_read.png, [&] { png_read_row(m_read.png, row, nullptr); }))
            Bad(m_path, "PNG data cannot be read (" + m_error + ")");
    }

private:
    std::string m_path;
    std::string m_error;
    std::unique_ptr<FILE, int (*)(FILE*)> m_file;
    PngStructs m_read;
    int m_channels = 0;
    int m_passes = 1;
};

// Grey level of a grey and alpha pair on white paper: the grey's darkness
// scaled by the opacity.
uint8_t OnWhite(uint8_t grey, uint8_t alpha) { return uint8_t(255 - ((255 - grey) * alpha + 127) / 255); }

// A PNG's rows. An interlaced picture is decoded whole when opened (its
// passes cover the whole picture); others row by row.
class PngRows : public RowSource {
public:
    explicit PngRows(std::unique_ptr<PngFile> png)
        : RowSource(png->Width(), png->Height()),
          m_png(std::move(png)),
          m_rowBytes(size_t(Width()) * m_png->Channels()) {
        // A plain picture needs only a one-row buffer.
        if (m_png->Passes() == 1) {
            m_pixels.resize(m_rowBytes);
            return;
        }
        // The whole interlaced picture must fit in PictureMemoryLimit before it is allocated.
        if (uint64_t(m_rowBytes) * Height() > PictureMemoryLimit())
            Bad(m_png->Path(), "interlaced picture of " + std::to_string(Width()) + " x " + std::to_string(Height()) +
                                   " pixels, more than memory allows");
        m_pixels.resize(m_rowBytes * Height());
        // Each pass fills in its own pixels of every row, so after the last pass the buffer holds
        // the full picture.
        for (int pass = 0; pass < m_png->Passes(); ++pass)
            for (uint32_t y = 0; y < Height(); ++y) m_png->ReadRow(&m_pixels[y * m_rowBytes]);
    }

protected:
    void Fill(uint32_t y, uint8_t* out) override {
        const uint8_t* row = m_pixels.data();
        // Only reads forward: rows are read up to y, so rows asked in rising order each come from
        // the file once.
        if (m_png->Passes() == 1)
            for (; m_next <= y; ++m_next) m_png->ReadRow(m_pixels.data());
        else row += y * m_rowBytes;
        if (m_png->Channels() == 1) {
            std::memcpy(out, row, Width());
            return;
        }
        // OnWhite for grey 0 at alpha 128: 255 x 128 rounds to 128 after dividing by 255, giving
        // 127, a mid grey.
        for (uint32_t x = 0; x < Width(); ++x) out[x] = OnWhite(row[2 * x], row[2 * x + 1]);
    }

private:
    std::unique_ptr<PngFile> m_png;
    size_t m_rowBytes;
    std::vector<uint8_t> m_pixels;  // one row, or the whole interlaced picture
    uint32_t m_next = 0;            // the next row in the file
};

// Ink is 255 minus grey: black (0) gives full ink (255), white none. Both reading paths invert.
class InkRows : public RowSource {
public:
    explicit InkRows(std::unique_ptr<RowSource> grey)
        : RowSource(grey->Width(), grey->Height()), m_grey(std::move(grey)) {}

    // The raw fetch passes through unchanged; only the conversion adds the inversion, so fetching
    // and converting can still be done apart.
    size_t RawBytes() const override { return m_grey->RawBytes(); }
    void Fetch(uint32_t y, uint8_t* raw) override { m_grey->Fetch(y, raw); }
    void Convert(const uint8_t* raw, uint8_t* out) const override {
        m_grey->Convert(raw, out);
        for (uint32_t x = 0; x < Width(); ++x) out[x] = uint8_t(255 - out[x]);
    }

protected:
    void Fill(uint32_t y, uint8_t* out) override {
        const uint8_t* row = m_grey->Row(y);
        for (uint32_t x = 0; x < Width(); ++x) out[x] = uint8_t(255 - row[x]);
    }

private:
    std::unique_ptr<RowSource> m_grey;
};

class Scaled : public RowSource {
public:
    Scaled(std::shared_ptr<RowSource> source, uint32_t width, uint32_t height)
        : RowSource(width, height), m_source(std::move(source)), m_columns(width) {
        // Nearest sample, rounding down. 1000 source columns onto 400: column 1 takes 2 (2.5
        // rounded down).
        for (uint32_t x = 0; x < width; ++x) m_columns[x] = uint32_t(uint64_t(x) * m_source->Width() / width);
    }

    size_t RawBytes() const override { return m_source->RawBytes(); }
    void Fetch(uint32_t y, uint8_t* raw) override { m_source->Fetch(SourceRow(y), raw); }
    void Convert(const uint8_t* raw, uint8_t* out) const override {
        // Each thread has its own scratch row, so a const Convert running on several threads
        // shares no buffer.
        thread_local std::vector<uint8_t> row;
        row.resize(m_source->Width());
        m_source->Convert(raw, row.data());
        Map(row.data(), out);
    }

protected:
    void Fill(uint32_t y, uint8_t* out) override { Map(m_source->Row(SourceRow(y)), out); }

private:
    // Rows use the same rounded-down mapping as the columns.
    uint32_t SourceRow(uint32_t y) const { return uint32_t(uint64_t(y) * m_source->Height() / Height()); }
    void Map(const uint8_t* row, uint8_t* out) const {
        for (uint32_t x = 0; x < Width(); ++x) out[x] = row[m_columns[x]];
    }

private:
    std::shared_ptr<RowSource> m_source;
    std::vector<uint32_t> m_columns;  // source column of each column
};

}  // namespace

uint64_t PhysicalMemory() {
    // 0 when the system reports no page count or size.
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

uint64_t PictureMemoryLimit() {
    const uint64_t memory = PhysicalMemory();
    // Half of physical memory, or 2 GiB when the size is unknown.
    return memory > 0 ? memory / 2 : uint64_t{1} << 31;
}

std::unique_ptr<RowSource> OpenPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Bad(path, std::string("cannot open (") + std::strerror(errno) + ")");
    // Up to 64 KiB: the PGM header is parsed from it, while a PNG is reopened by path.
    std::vector<uint8_t> head(65536);  // a PGM header with its comments, or a PNG signature
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    // A short read sets the end and fail flags; clearing them lets the PGM reader seek and read
    // later.
    in.clear();
    if (head.size() >= 2 && head[0] == 'P' && head[1] == '5') return OpenPgm(std::move(in), head, path);
    if (head.size() >= 8 && png_sig_cmp(head.data(), 0, 8) == 0)
        return std::make_unique<PngRows>(std::make_unique<PngFile>(path));
    // Bad never returns, so no return value is needed here.
    Bad(path, "neither an 8-bit PGM (P5) nor a PNG picture");
}

std::unique_ptr<RowSource> InkOf(std::unique_ptr<RowSource> grey) { return std::make_unique<InkRows>(std::move(grey)); }

std::unique_ptr<RowSource> ScaledRows(std::shared_ptr<RowSource> source, uint32_t width, uint32_t height) {
    return std::make_unique<Scaled>(std::move(source), width, height);
}

GreyPicture ReadPicture(const std::string& path) {
    const std::unique_ptr<RowSource> rows = OpenPicture(path);
    GreyPicture p;
    p.width = int(rows->Width());
    p.height = int(rows->Height());
    // The size is checked before the full buffer is allocated.
    if (uint64_t(rows->Width()) * rows->Height() > PictureMemoryLimit()) Bad(path, "picture too large");
    p.pixels.resize(size_t(rows->Width()) * rows->Height());
    for (uint32_t y = 0; y < rows->Height(); ++y)
        std::memcpy(&p.pixels[size_t(y) * rows->Width()], rows->Row(y), rows->Width());
    return p;
}

GreyPicture ScalePicture(const GreyPicture& src, int width, int height) {
    GreyPicture out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // The same rounded-down nearest-sample mapping as Scaled, applied to a picture held in
        // memory.
        const int sy = int(int64_t(y) * src.height / height);
        const uint8_t* row = &src.pixels[size_t(sy) * size_t(src.width)];
        uint8_t* dst = &out.pixels[size_t(y) * size_t(width)];
        for (int x = 0; x < width; ++x) dst[x] = row[int64_t(x) * src.width / width];
    }
    return out;
}

namespace {

// libpng's write callback: each chunk of encoded bytes is appended to the vector.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng's write structures, freed however the encoding ends.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngWriter() = default;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Colour previews are mostly fine texture: run-length matches over rows
// predicted from the row above compress them about as well as the default
// matching in half the time.
std::vector<uint8_t> EncodeRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    // A first guess at the encoded size, to spare a few reallocations.
    out.reserve(pixels.size() / 2);
    std::string error;
    PngWriter w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngFail, PngWarning);
    w.info = w.png ? png_create_info_struct(w.png) : nullptr;
    if (w.info == nullptr) throw HostError(kExitFailed, path + ": out of memory for the PNG encoder");
    png_structp png = w.png;
    png_infop info = w.info;
    const size_t rowBytes = size_t(width) * 3;
    const bool ok = PngGuarded(png, [&] {
        png_set_write_fn(png, &out, AppendPng, nullptr);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
        png_set_filter(png, 0, PNG_FILTER_UP);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) png_write_row(png, &pixels[size_t(y) * rowBytes]);
        png_write_end(png, nullptr);
    });
    if (!ok) throw HostError(kExitFailed, path + ": PNG encoding failed (" + error + ")");
    return out;
}

}  // namespace

void WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    if (channels == 3) {
        const std::vector<uint8_t> out = EncodeRgbPng(path, width, height, pixels);
        WriteFileOrThrow(path, out.data(), out.size());
        return;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_GRAY;
    // Grey pictures: fast compression, encoded once into a buffer as large
    // as any encoding of them can be.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // The largest encoding the picture can have. The write then sets `size` to the bytes used, and
    // a row stride of 0 means rows of exactly width bytes.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        throw HostError(kExitFailed, path + ": PNG encoding failed (" + image.message + ")");
    WriteFileOrThrow(path, out.data(), size);
}

std::vector<uint8_t> GreyBitmapBytes(const GreyPicture& p) {
    // BMP rows must be a multiple of 4 bytes, and no padding is added here, hence the contract on
    // the width.
    const uint32_t rowBytes = uint32_t(p.width);  // a multiple of 4 by contract
    const uint32_t image = rowBytes * uint32_t(p.height);
    // 1078 bytes precede the pixels: the 14-byte file header, the 40-byte info header and 256
    // four-byte palette entries.
    std::vector<uint8_t> out(1078 + image, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 1078 + image);
    put32(10, 1078);
    put32(14, 40);
    put32(18, uint32_t(p.width));
    // A positive height makes BMP readers take the first stored row as the bottom one.
    put32(22, uint32_t(p.height));
    put16(26, 1);
    put16(28, 8);
    put32(34, image);
    // 2834 pixels per metre, about 72 per inch, for both axes.
    put32(38, 2834);
    put32(42, 2834);
    // Palette entry i is (i, i, i) with a zero fourth byte, so each pixel byte is its grey level.
    for (int i = 0; i < 256; ++i) out[54 + 4 * i] = out[55 + 4 * i] = out[56 + 4 * i] = uint8_t(i);
    std::memcpy(out.data() + 1078, p.pixels.data(), image);
    return out;
}

}  // namespace host
