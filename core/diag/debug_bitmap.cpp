#include "diag/debug_bitmap.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/disk_space.h"
#include "platform/fault_guard.h"
#include "platform/paths.h"

namespace quorvel {
namespace {

constexpr uint64_t kMinFreeBytes = 500ull << 20;

// Bytes of one 2-bit source row and of one 8-bit picture row: the width's
// bits rounded up to whole 32-bit words.
uint64_t RowBytes(uint64_t width, uint64_t bitsPerPixel) {
    return ((bitsPerPixel * width + 31) / 8) & ~uint64_t{3};
}

void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Pixel value (0..3) of 2-bit row `row` at pixel p, first pixel in the top bits.
inline unsigned Pixel2(const uint8_t* row, uint64_t p) {
    return (row[p >> 2] >> (6 - 2 * (p & 3))) & 3u;
}

inline unsigned Bit(const uint8_t* row, uint64_t bit) {
    return (row[bit >> 3] >> (7 - (bit & 7))) & 1u;
}

// 8-bit picture from 2-bit rows; false when the source cannot be read.
bool ConvertTwoBit(const uint8_t* data, uint64_t width, uint64_t rows, int packing,
                   uint64_t pictureRow, uint8_t* picture) {
    const uint64_t srcRow = RowBytes(width, 2);
    const uint64_t srcBytes = srcRow * rows;
    std::vector<uint8_t> source(srcBytes);
    if (!platform::GuardedCopy(source.data(), data, srcBytes)) return false;

    if (packing == 2) {
        // Byte i of temporary row j is byte j of source row i; the temporary
        // picture has as many rows as the larger of width and rows, and bytes
        // beyond the source read as 0.
        const uint64_t tempRows = width > rows ? width : rows;
        std::vector<uint8_t> temp(srcRow * tempRows, 0);
        const uint64_t columns = (2 * rows + 7) / 8;
        for (uint64_t i = 0; i < columns && i < srcRow; ++i)
            for (uint64_t j = 0; j < width; ++j) {
                const uint64_t at = i * srcRow + j;
                temp[j * srcRow + i] = at < srcBytes ? source[at] : 0;
            }
        source.swap(temp);
    }
    for (uint64_t m = 0; m < rows; ++m) {
        const uint8_t* row = source.data() + m * srcRow;
        uint8_t* out = picture + m * pictureRow;
        for (uint64_t p = 0; p < width; ++p) {
            const unsigned value =
                packing == 1 ? (Bit(row, p) << 1) | Bit(row, width + p) : Pixel2(row, p);
            out[p] = static_cast<uint8_t>(value * 85);
        }
    }
    return true;
}

struct Headers {
    uint8_t file[14]{};
    uint8_t info[40]{};
    std::vector<uint8_t> palette;
};

Headers MakeHeaders(uint32_t width, uint32_t rows, bool eightBit, uint32_t pixelBytes) {
    Headers h;
    const uint32_t paletteBytes = eightBit ? 1024 : 8;
    const uint32_t offset = 14 + 40 + paletteBytes;
    h.file[0] = 'B', h.file[1] = 'M';
    Put32(h.file + 2, offset + pixelBytes);
    Put32(h.file + 10, offset);
    Put32(h.info + 0, 40);
    Put32(h.info + 4, width);
    Put32(h.info + 8, rows);
    Put16(h.info + 12, 1);
    Put16(h.info + 14, eightBit ? 8 : 1);
    Put32(h.info + 20, pixelBytes);
    Put32(h.info + 24, 2834);
    Put32(h.info + 28, 2834);
    h.palette.assign(paletteBytes, 0);
    if (eightBit) {
        for (int i = 0; i < 256; ++i) std::memset(&h.palette[4 * i], 255 - i, 3);
    } else {
        std::memset(&h.palette[0], 255, 3);  // entry 0 white, entry 1 black
    }
    return h;
}

bool WriteAll(std::FILE* file, const void* data, size_t bytes) {
    return std::fwrite(data, 1, bytes, file) == bytes;
}

}  // namespace

int WriteDebugBitmap(const char* path, const uint8_t* data, int width, int rows, int bits,
                     int packing) {
    if (path == nullptr || data == nullptr || width <= 0 || rows <= 0) return kBitmapFault;
    const bool eightBit = bits == 2;
    const uint64_t pictureRow = eightBit ? RowBytes(uint64_t(width), 8) : RowBytes(uint64_t(width), 1);
    const uint64_t pixelBytes = pictureRow * uint64_t(rows);
    if (pixelBytes + 1078 > std::numeric_limits<uint32_t>::max()) return kBitmapNoMemory;

    const auto target = platform::ResolveDumpPath(path);
    if (!target) return kBitmapNoRoom;
    const auto free = platform::FreeBytes(platform::ParentFolder(*target).empty()
                                              ? std::string(".")
                                              : platform::ParentFolder(*target));
    if (!free || *free < kMinFreeBytes) return kBitmapNoRoom;

    std::vector<uint8_t> picture;
    const uint8_t* pixels = data;
    if (eightBit) {
        try {
            picture.assign(pixelBytes, 0);
        } catch (const std::bad_alloc&) {
            return kBitmapNoMemory;
        }
        if (!ConvertTwoBit(data, uint64_t(width), uint64_t(rows), packing, pictureRow,
                           picture.data()))
            return kBitmapFault;
        pixels = picture.data();
    } else {
        try {
            picture.resize(pixelBytes);
        } catch (const std::bad_alloc&) {
            return kBitmapNoMemory;
        }
        if (!platform::GuardedCopy(picture.data(), data, pixelBytes)) return kBitmapFault;
        pixels = picture.data();
    }

    std::FILE* file = std::fopen(target->c_str(), "wb");
    if (file == nullptr) return kBitmapNoRoom;
    const Headers h = MakeHeaders(uint32_t(width), uint32_t(rows), eightBit, uint32_t(pixelBytes));
    int result = kBitmapWritten;
    if (!WriteAll(file, h.file, sizeof h.file)) result = kBitmapFileHeaderShort;
    else if (!WriteAll(file, h.info, sizeof h.info)) result = kBitmapInfoHeaderShort;
    else if (!WriteAll(file, h.palette.data(), h.palette.size())) result = kBitmapPaletteShort;
    else if (!WriteAll(file, pixels, pixelBytes)) result = kBitmapPixelsShort;
    if (std::fclose(file) != 0 && result == kBitmapWritten) result = kBitmapPixelsShort;
    return result;
}

}  // namespace quorvel
