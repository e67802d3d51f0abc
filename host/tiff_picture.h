// TIFF pictures read through libtiff as the ink planes of a job: grey and
// bilevel pages give one plane each, CMYK pages four (C, M, Y, K, from
// contiguous or separate planes); 16-bit samples are reduced to 8 bits. The
// planes are read a row (or a row of tiles) at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/picture.h"

namespace host {

struct TiffInks {
    // Ink amounts, 0 none to 255 full, page after page. A 1-bit page (bilevel
    // or CMYK) holds only 0 and 255, which the dither generator reproduces
    // dot for dot. Reading a row can fail with HostError(kExitInput).
    std::vector<std::shared_ptr<RowSource>> planes;
    // One line per page: size, kind, compression and resolution.
    std::vector<std::string> pages;
};

// True when the file starts like a TIFF or BigTIFF file.
bool LooksLikeTiff(const std::string& path);

// Opens every page; HostError(kExitInput) naming the file and what is wrong
// for anything else (other photometric interpretations, depths or extra
// samples, rows larger than memory allows, a page that cannot be read, more
// than 8 planes).
TiffInks OpenTiffInks(const std::string& path);

// What `info` shows of a page.
struct TiffPage {
    uint32_t width = 0, height = 0;
    std::string kind;  // "grey", "bilevel", "CMYK" or the interpretation mkjob refuses
    int bits = 0;      // per sample
    int samples = 0;
    bool separate = false;  // samples in separate planes
    bool tiled = false;
    uint32_t tileWidth = 0, tileLength = 0;  // 0 unless tiled
    std::string compression;
    bool hasResolution = false;
    double xres = 0, yres = 0;
    std::string unit;  // "inch", "cm" or "none"
    std::string text;  // all of it on one line
};

// Every page of the file. `refused` gets the reason mkjob would refuse the
// file, empty when it reads it. HostError(kExitInput) when it is no TIFF.
std::vector<TiffPage> DescribeTiff(const std::string& path, std::string& refused);

}  // namespace host
