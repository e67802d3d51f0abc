// The host's picture reader (8-bit PGM and PNG). A picture is either refused
// with a HostError carrying the input exit code and naming the file, or read
// whole: at least one pixel, exactly width x height of them; scaling it to a
// few sizes stays inside both pictures; a small one written as a PNG preview
// reads back pixel for pixel, and as the grey bitmap carries its pixels.
//
// The reader takes a PNG of up to 2^31 pixels by design and allocates the
// picture from the header before reading the pixel data; inputs whose PNG
// header claims more than 2^26 pixels are passed over, since allocating
// gigabytes per input would stall the run without reaching new code.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/cli.h"
#include "host/picture.h"
#include "scratch_dir.h"
#include "write_bytes.h"

namespace {

uint32_t BigEndian32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

bool ClaimsHugePng(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 24 || std::memcmp(data, kSignature, sizeof kSignature) != 0) return false;
    return uint64_t{BigEndian32(data + 16)} * BigEndian32(data + 20) > (uint64_t{1} << 26);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ClaimsHugePng(data, size)) return 0;
    const std::string path = ScratchDir() + "/picture";
    WriteBytes(path, data, size);
    host::GreyPicture picture;
    try {
        picture = host::ReadPicture(path);
    } catch (const host::HostError& e) {
        if (e.Code() != host::kExitInput || std::string(e.what()).rfind(path, 0) != 0) abort();
        return 0;
    }
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
        abort();
    for (const auto& [width, height] : {std::pair{1, 1}, {3, 7}, {64, 5}}) {
        const host::GreyPicture scaled = host::ScalePicture(picture, width, height);
        if (scaled.pixels.size() != size_t(width) * size_t(height)) abort();
    }
    if (picture.pixels.size() > 4096) return 0;
    const std::string png = ScratchDir() + "/written.png";
    host::WritePng(png, picture.width, picture.height, 1, picture.pixels);
    if (host::ReadPicture(png).pixels != picture.pixels) abort();
    if (picture.width % 4 == 0) {
        const std::vector<uint8_t> bitmap = host::GreyBitmapBytes(picture);
        if (bitmap.size() != 1078 + picture.pixels.size() ||
            !std::equal(picture.pixels.begin(), picture.pixels.end(), bitmap.begin() + 1078))
            abort();
    }
    return 0;
}
