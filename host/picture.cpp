#include "host/picture.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "host/cli.h"
#include "host/job_file.h"

namespace host {
namespace {

[[noreturn]] void Bad(const std::string& path, const std::string& why) {
    throw HostError(kExitInput, path + ": " + why);
}

// Skips white space and '#' comments of a PGM header, then reads a number.
int PgmNumber(const std::vector<uint8_t>& b, size_t& at, const std::string& path) {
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
    if (at == start) Bad(path, "not a binary PGM picture (bad header)");
    return int(v);
}

GreyPicture ReadPgm(const std::vector<uint8_t>& b, const std::string& path) {
    size_t at = 2;
    GreyPicture p;
    p.width = PgmNumber(b, at, path);
    p.height = PgmNumber(b, at, path);
    const int maxval = PgmNumber(b, at, path);
    if (maxval != 255) Bad(path, "PGM maxval " + std::to_string(maxval) + " (only 8-bit pictures, maxval 255)");
    if (p.width <= 0 || p.height <= 0) Bad(path, "PGM picture without pixels");
    ++at;  // the single white space after maxval
    const size_t need = size_t(p.width) * size_t(p.height);
    if (b.size() < at + need) Bad(path, "PGM pixel data shorter than " + std::to_string(need) + " bytes");
    p.pixels.assign(b.begin() + long(at), b.begin() + long(at + need));
    return p;
}

GreyPicture ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        Bad(path, std::string("not a readable PNG picture (") + image.message + ")");
    image.format = PNG_FORMAT_GRAY;
    GreyPicture p;
    p.width = int(image.width);
    p.height = int(image.height);
    if (uint64_t(image.width) * image.height > std::min(uint64_t{1} << 31, PictureMemoryLimit())) {
        png_image_free(&image);
        Bad(path, "picture too large");
    }
    try {
        p.pixels.resize(PNG_IMAGE_SIZE(image));
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        Bad(path, std::to_string(image.width) + " x " + std::to_string(image.height) +
                      " pixels, more than memory allows");
    }
    if (!png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr))
        Bad(path, std::string("PNG data cannot be read (") + image.message + ")");
    return p;
}

}  // namespace

uint64_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

uint64_t PictureMemoryLimit() {
    const uint64_t memory = PhysicalMemory();
    return memory > 0 ? memory / 2 : uint64_t{1} << 31;
}

GreyPicture ReadPicture(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '5') return ReadPgm(bytes, path);
    if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) return ReadPng(path);
    Bad(path, "neither an 8-bit PGM (P5) nor a PNG picture");
}

GreyPicture ScalePicture(const GreyPicture& src, int width, int height) {
    GreyPicture out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const int sy = int(int64_t(y) * src.height / height);
        const uint8_t* row = &src.pixels[size_t(sy) * size_t(src.width)];
        uint8_t* dst = &out.pixels[size_t(y) * size_t(width)];
        for (int x = 0; x < width; ++x) dst[x] = row[int64_t(x) * src.width / width];
    }
    return out;
}

void WritePng(const std::string& path, int width, int height, int channels,
              const std::vector<uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    // Pictures are previews: fast compression, encoded once into a buffer
    // as large as any encoding of them can be.
    image.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        throw HostError(kExitFailed, path + ": PNG encoding failed (" + image.message + ")");
    WriteFileOrThrow(path, out.data(), size);
}

std::vector<uint8_t> GreyBitmapBytes(const GreyPicture& p) {
    const uint32_t rowBytes = uint32_t(p.width);  // a multiple of 4 by contract
    const uint32_t image = rowBytes * uint32_t(p.height);
    std::vector<uint8_t> out(1078 + image, 0);
    auto put16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v); out[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 1078 + image);
    put32(10, 1078);
    put32(14, 40);
    put32(18, uint32_t(p.width));
    put32(22, uint32_t(p.height));
    put16(26, 1);
    put16(28, 8);
    put32(34, image);
    put32(38, 2834);
    put32(42, 2834);
    for (int i = 0; i < 256; ++i) out[54 + 4 * i] = out[55 + 4 * i] = out[56 + 4 * i] = uint8_t(i);
    std::memcpy(out.data() + 1078, p.pixels.data(), image);
    return out;
}

}  // namespace host
