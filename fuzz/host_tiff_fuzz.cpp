// The host's TIFF reader: `info`'s description of the pages and mkjob's
// reading of their inks. Each either refuses with a HostError carrying the
// input exit code and naming the file, or succeeds; and they agree: a file
// whose description names a reason to refuse is refused by the reading, and
// a file opened has as many pages as its description, at most 8 planes,
// and each plane's rows read top to bottom or refuse the same way. (A file of reduced-resolution
// copies only has no pages; mkjob refuses it when it looks for a plane.)
//
// Inputs whose first directory gives any tag more than 4096 values, or
// whose pages or tiles claim more than 1 MiB of samples, are passed over or
// not read further: the library allocates what the directory claims, and
// megabytes per input would stall the run without reaching new code.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/tiff_picture.h"
#include "scratch_dir.h"
#include "write_bytes.h"

namespace {

void CheckRefusal(const host::HostError& e, const std::string& path) {
    if (e.Code() != host::kExitInput || std::string(e.what()).rfind(path, 0) != 0) abort();
}

uint32_t Read(const uint8_t* at, size_t bytes, bool big) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint32_t(at[big ? bytes - 1 - i : i]) << (8 * i);
    return value;
}

// True when the first directory of a classic TIFF lists a tag with more
// than 4096 values.
bool ClaimsLongArrays(const uint8_t* data, size_t size) {
    if (size < 8) return false;
    const bool big = data[0] == 'M';
    const uint32_t ifd = Read(data + 4, 4, big);
    if (ifd > size - 2) return false;
    const uint32_t entries = Read(data + ifd, 2, big);
    for (uint32_t i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= size; ++i)
        if (Read(data + ifd + 2 + 12 * i + 4, 4, big) > 4096) return true;
    return false;
}

// Pictures and tiles as the description gives them, summed over the pages
// in 128 bits (a tile's sides are any 32-bit numbers).
bool ClaimsHugePages(const std::vector<host::TiffPage>& pages) {
    using Wide = unsigned __int128;
    Wide bits = 0;
    for (const host::TiffPage& page : pages) {
        const Wide sample = uint64_t(page.samples) * uint64_t(page.bits);
        bits += sample * page.width * page.height + sample * page.tileWidth * page.tileLength;
    }
    return bits > Wide{1} << 23;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchDir() + "/picture.tif";
    WriteBytes(path, data, size);
    if (!host::LooksLikeTiff(path) || ClaimsLongArrays(data, size)) return 0;
    std::vector<host::TiffPage> pages;
    std::string refused;
    try {
        pages = host::DescribeTiff(path, refused);
    } catch (const host::HostError& e) {
        CheckRefusal(e, path);
        return 0;
    }
    if (!refused.empty() && refused.rfind(path, 0) != 0) abort();
    if (ClaimsHugePages(pages)) return 0;
    host::TiffInks inks;
    try {
        inks = host::OpenTiffInks(path);
        if (!refused.empty() || inks.pages.size() != pages.size() || inks.planes.size() > 8) abort();
        uint32_t height = 0;
        for (const auto& plane : inks.planes) {
            if (plane->Width() == 0 || plane->Height() == 0) abort();
            height = std::max(height, plane->Height());
        }
        for (uint32_t y = 0; y < height; ++y)  // the planes in step, as mkjob reads them
            for (const auto& plane : inks.planes)
                if (y < plane->Height()) plane->Row(y);
    } catch (const host::HostError& e) {
        CheckRefusal(e, path);
        return 0;
    }
    return 0;
}
