#include "diag/debug_bitmap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/disk_space.h"
#include "platform/fault_guard.h"
#include "platform/paths.h"
#include "quorvel/head_geometry.h"

namespace quorvel {
namespace {

constexpr uint64_t kMinFreeBytes = 500ull << 20;

// Bytes of one 2-bit source row and of one 8-bit picture row: the width's
// bits rounded up to whole 32-bit words.
uint64_t RowBytes(uint64_t width, uint64_t bitsPerPixel) {
    return uint64_t(PackedLineBytes(int64_t(width), int64_t(bitsPerPixel)));
}

void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Pixel value (0..3) of 2-bit row `row` at pixel p, first pixel in the top bits.
inline unsigned Pixel2(const uint8_t* row, uint64_t p) { return (row[p >> 2] >> (6 - 2 * (p & 3))) & 3u; }

inline unsigned Bit(const uint8_t* row, uint64_t bit) { return (row[bit >> 3] >> (7 - (bit & 7))) & 1u; }

// 8-bit picture from 2-bit rows; false when the source cannot be read.
bool ConvertTwoBit(const uint8_t* data, uint64_t width, uint64_t rows, int packing, uint64_t pictureRow,
                   uint8_t* picture) {
    const uint64_t srcRow = RowBytes(width, 2);
    const uint64_t srcBytes = srcRow * rows;
    if (srcBytes == 0) return true;  // a picture of headers alone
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
            const unsigned value = packing == 1 ? (Bit(row, p) << 1) | Bit(row, width + p) : Pixel2(row, p);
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

// The picture is written into a new file beside the target and renamed over
// it once whole, so a reader never meets a half-written bitmap. The new file
// is removed unless the picture was committed.
class PictureFile {
public:
    explicit PictureFile(std::string target) : m_target(std::move(target)), m_temp(m_target + ".XXXXXX") {
        const int fd = mkstemp(m_temp.data());
        if (fd < 0) return;
        fchmod(fd, 0644);
        m_file = fdopen(fd, "wb");
        if (m_file == nullptr) close(fd);
    }
    ~PictureFile() {
        if (m_file != nullptr) std::fclose(m_file);
        if (!m_committed && m_file != nullptr) unlink(m_temp.c_str());
    }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    bool Created() const { return m_file != nullptr; }
    bool Write(const void* data, size_t bytes) { return bytes == 0 || std::fwrite(data, 1, bytes, m_file) == bytes; }
    // Closes the file and puts it in place; false when either fails.
    bool Commit() {
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!closed || std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            unlink(m_temp.c_str());
            return false;
        }
        m_committed = true;
        return true;
    }
    // Copies `bytes` host bytes into the file through a bounce buffer, so a
    // fault in the host's buffer fails the picture instead of the process.
    int WriteGuarded(const uint8_t* data, uint64_t bytes, std::vector<uint8_t>& bounce) {
        for (uint64_t at = 0; at < bytes; at += bounce.size()) {
            const size_t part = size_t(std::min<uint64_t>(bounce.size(), bytes - at));
            if (!platform::GuardedCopy(bounce.data(), data + at, part)) return kBitmapFault;
            if (!Write(bounce.data(), part)) return kBitmapPixelsShort;
        }
        return kBitmapWritten;
    }

private:
    std::string m_target;
    std::string m_temp;
    std::FILE* m_file = nullptr;
    bool m_committed = false;
};

constexpr size_t kBounceBytes = 64 << 10;

// Steps 2 to 4 of the writer once the free space has been found: create the
// file (1), make the 8-bit picture or the bounce buffer (2), convert, then
// headers, palette and pixels (3 to 6).
int WritePicture(const std::string& target, const uint8_t* data, uint32_t width, uint32_t rows, bool eightBit,
                 int packing, uint64_t pictureRow) {
    const uint64_t pixelBytes = pictureRow * rows;
    PictureFile file(target);
    if (!file.Created()) return kBitmapNoRoom;
    // The file header counts the file's size in 32 bits: a larger picture
    // cannot be made.
    if (pixelBytes + 1078 > std::numeric_limits<uint32_t>::max()) return kBitmapNoMemory;
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(eightBit ? pixelBytes : std::min<uint64_t>(pixelBytes, kBounceBytes), 0);
    } catch (const std::bad_alloc&) {
        return kBitmapNoMemory;
    }
    if (eightBit && !ConvertTwoBit(data, width, rows, packing, pictureRow, buffer.data())) return kBitmapFault;

    const Headers h = MakeHeaders(width, rows, eightBit, uint32_t(pixelBytes));
    if (!file.Write(h.file, sizeof h.file)) return kBitmapFileHeaderShort;
    if (!file.Write(h.info, sizeof h.info)) return kBitmapInfoHeaderShort;
    if (!file.Write(h.palette.data(), h.palette.size())) return kBitmapPaletteShort;
    if (eightBit) {
        if (!file.Write(buffer.data(), buffer.size())) return kBitmapPixelsShort;
    } else if (const int written = file.WriteGuarded(data, pixelBytes, buffer); written != kBitmapWritten) {
        return written;
    }
    return file.Commit() ? kBitmapWritten : kBitmapPixelsShort;
}

}  // namespace

int WriteDebugBitmap(const char* path, const uint8_t* data, int width, int rows, int bits, int packing) {
    // A width or row count of 0 makes a picture of headers alone; negative
    // sizes are refused.
    if (path == nullptr || width < 0 || rows < 0) return kBitmapFault;
    const bool eightBit = bits == 2;
    const uint64_t pictureRow = eightBit ? RowBytes(uint64_t(width), 8) : RowBytes(uint64_t(width), 1);
    const uint64_t pixelBytes = pictureRow * uint64_t(rows);
    if (data == nullptr && pixelBytes > 0) return kBitmapFault;

    const auto target = platform::ResolveDumpPath(path);
    if (!target) return kBitmapNoRoom;
    const auto free = platform::FreeBytes(platform::ParentFolder(*target).empty() ? std::string(".")
                                                                                  : platform::ParentFolder(*target));
    if (!free || *free < kMinFreeBytes) return kBitmapNoRoom;
    try {
        return WritePicture(*target, data, uint32_t(width), uint32_t(rows), eightBit, packing, pictureRow);
    } catch (...) {
        return kBitmapFault;
    }
}

}  // namespace quorvel
