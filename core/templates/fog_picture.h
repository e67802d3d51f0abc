// The fog picture "fog.bmp": an 8-bit grey bitmap scaled to the size of a
// fog mask before the generator turns it into dots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // height rows of width bytes, in file order
};

// Reads the picture: a 14-byte file header, a 40-byte information header
// (width at its byte 4, height at 8, bits per pixel at 14), a 1024-byte
// palette that is skipped, then the rows. Only 8-bit pictures with a
// positive height and a positive width that is a multiple of 4 (so rows
// need no padding) and with all their rows present are accepted.
std::optional<GreyPicture> ReadGreyPicture(const std::string& path);

// Nearest neighbour with truncation: target (i, j) = picture
// (trunc(i x (sh - 1) / (th - 1)), trunc(j x (sw - 1) / (tw - 1))). A target
// of one row or column takes the picture's first one.
void ScalePicture(const GreyPicture& picture, uint8_t* target, int targetWidth, int targetLines);

// Reads "Template/IMG/fog.bmp" below the base folder and scales it into
// target; false when the picture is missing or not accepted.
bool LoadFogPicture(uint8_t* target, int targetWidth, int targetLines);

}  // namespace quorvel
