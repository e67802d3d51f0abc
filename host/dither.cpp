/*
 * Turns grey ink pictures into packed dot rows through the VARMEK template generator. DitherRows
 * brackets each single generation with VARMEK_Init and VARMEK_UnInit. DitherPicture widens the
 * picture's rows to a multiple of 32 bytes for it, then trims or pads each generated row to the
 * caller's line length. UniformPattern dithers a flat level into 1-bit rows.
 */
#include "host/dither.h"

#include <algorithm>
#include <cstring>

#include "host/cli.h"
#include "varmek/varmek.h"

namespace host {

// One generation bracketed by Init and UnInit, as the library's callers do.
void DitherRows(const uint8_t* ink, int width, int lines, uint32_t bits, uint8_t* dots) {
    if (!VARMEK_Init()) throw HostError(kExitFailed, "the template generator is unavailable");
    // Any bits value other than 1 takes the 2-bit generator.
    const int ok = bits == 1 ? VARMEK_GetImageTempateData_1Bit(ink, dots, width, lines)
                             : VARMEK_GetImageTempateData_2Bit(ink, dots, width, lines);
    // UnInit runs even after a failed generation, and both results are checked only afterwards.
    const int closed = VARMEK_UnInit();
    if (!ok || !closed) throw HostError(kExitFailed, "the template generator failed");
}

std::vector<uint8_t> DitherPicture(const GreyPicture& ink, uint32_t bits, uint32_t lineBytes) {
    // Example: width 100 pads to 128 zero-ink columns; at 2 bits a generated row is 128 * 2 / 8 =
    // 32 bytes, of which min(32, lineBytes) are copied into each output row.
    const int padded = (ink.width + 31) / 32 * 32;
    std::vector<uint8_t> picture(size_t(padded) * size_t(ink.height), 0);
    for (int y = 0; y < ink.height; ++y)
        std::memcpy(&picture[size_t(y) * size_t(padded)], &ink.pixels[size_t(y) * size_t(ink.width)],
                    size_t(ink.width));
    const size_t genRow = size_t(padded) * bits / 8;
    std::vector<uint8_t> generated(genRow * size_t(ink.height));
    DitherRows(picture.data(), padded, ink.height, bits, generated.data());
    std::vector<uint8_t> rows(size_t(lineBytes) * size_t(ink.height), 0);
    const size_t copy = std::min<size_t>(genRow, lineBytes);
    for (int y = 0; y < ink.height; ++y)
        std::memcpy(&rows[size_t(y) * lineBytes], &generated[size_t(y) * genRow], copy);
    return rows;
}

std::vector<uint8_t> UniformPattern(int width, int lines, uint8_t level) {
    std::vector<uint8_t> picture(size_t(width) * size_t(lines), level);
    std::vector<uint8_t> mask(size_t(width) / 8 * size_t(lines));
    DitherRows(picture.data(), width, lines, 1, mask.data());
    return mask;
}

}  // namespace host
