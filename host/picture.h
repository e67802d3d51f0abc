// Pictures in and out of the host: 8-bit grey PGM and PNG input read a row
// at a time, PNG previews, and the 8-bit grey bitmap the library reads as its
// fog picture.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace host {

// One byte per pixel, rows `width` bytes apart.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A plane of one byte per pixel read a row at a time, top to bottom, so that
// only a row of it is held at once.
class RowSource {
public:
    RowSource(uint32_t width, uint32_t height) : m_width(width), m_height(height), m_row(width) {}
    virtual ~RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }

    // Row y (Width() bytes), valid until the next call. Rows are asked for
    // from top to bottom; the same row may be asked for again.
    const uint8_t* Row(uint32_t y) {
        if (y != m_current) {
            Fill(y, m_row.data());
            m_current = y;
        }
        return m_row.data();
    }

    // Row y in two steps, so that several threads can share the work while
    // the file is read by one at a time: Fetch (in row order, one thread at
    // a time) copies what row y is made from into `raw` (RawBytes() bytes),
    // Convert (on any thread) makes the row of Width() bytes from it. By
    // default Fetch does all the work.
    virtual size_t RawBytes() const { return m_width; }
    virtual void Fetch(uint32_t y, uint8_t* raw) { std::memcpy(raw, Row(y), m_width); }
    virtual void Convert(const uint8_t* raw, uint8_t* out) const { std::memcpy(out, raw, m_width); }

protected:
    // Fills row y, which lies below every row filled before.
    virtual void Fill(uint32_t y, uint8_t* out) = 0;

private:
    uint32_t m_width, m_height;
    uint32_t m_current = UINT32_MAX;
    std::vector<uint8_t> m_row;
};

// The grey levels (0 black, 255 white) of an 8-bit PGM ("P5", maxval 255) or
// a PNG (grey or colour, 1 to 16 bits, palette, with or without
// transparency). PNG colour becomes grey by its luma; samples are sRGB unless
// the file says otherwise (16-bit ones too); transparent pixels are white
// paper, a pixel's darkness scaled by its opacity. HostError(kExitInput)
// naming the file when it cannot be read, also later from Row().
std::unique_ptr<RowSource> OpenPicture(const std::string& path);

// The same source as ink: 0 none (white), 255 full (black).
std::unique_ptr<RowSource> InkOf(std::unique_ptr<RowSource> grey);

// Nearest-neighbour scaling of a source to width x height, read a row at a
// time like the source.
std::unique_ptr<RowSource> ScaledRows(std::shared_ptr<RowSource> source, uint32_t width, uint32_t height);

// A whole picture from OpenPicture; HostError(kExitInput) when it is larger
// than PictureMemoryLimit().
GreyPicture ReadPicture(const std::string& path);

// The machine's memory in bytes; 0 when the system does not say.
uint64_t PhysicalMemory();

// The most bytes a decoded picture may take: half the machine's memory.
uint64_t PictureMemoryLimit();

// Nearest-neighbour scaling to width x height.
GreyPicture ScalePicture(const GreyPicture& picture, int width, int height);

// Writes an 8-bit PNG with 1 (grey) or 3 (RGB) channels, atomically.
void WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels);

// A Windows bitmap of 8 bits per pixel with a grey palette (entry i is grey
// i); the rows are stored in picture order. Width must be a multiple of 4.
std::vector<uint8_t> GreyBitmapBytes(const GreyPicture& picture);

}  // namespace host
