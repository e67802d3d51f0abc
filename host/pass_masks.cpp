/*
 * Makes the host's pass masks and checks them. A 1-bit mask is split into disjoint blue-noise
 * shares, one per pass, and widened to 2 bits where the job needs it. Mask B is always the inverse
 * of A. MaskSplitFault walks the rows each pass covers and reports the first pixel printed twice,
 * split or never printed.
 */
#include "host/pass_masks.h"

#include "host/dither.h"
#include "quorvel/head_geometry.h"

namespace host {
namespace {

// A 2-bit mask byte whose pixels are all kept or cleared whole.
bool WholePixels(uint8_t b) { return ((b >> 1 ^ b) & 0x55) == 0; }

}  // namespace

uint16_t WidenByte(uint8_t b, uint8_t level) {
    uint16_t out = 0;
    // Bit i from the top becomes pixel i in bits 15 - 2i and 14 - 2i, so 0x80 at level 3 gives
    // 0xC000.
    for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i)) out |= uint16_t(level << (14 - 2 * i));
    return out;
}

std::vector<uint8_t> AtBits(const std::vector<uint8_t>& oneBit, int bits) {
    if (bits == 1) return oneBit;
    // Each 1-bit byte becomes two bytes, high byte first. Level 3 sets both bits, so a set bit
    // keeps a whole 2-bit pixel.
    std::vector<uint8_t> out(oneBit.size() * 2);
    for (size_t i = 0; i < oneBit.size(); ++i) {
        const uint16_t w = WidenByte(oneBit[i], 3);
        out[2 * i] = uint8_t(w >> 8);
        out[2 * i + 1] = uint8_t(w);
    }
    return out;
}

std::vector<uint8_t> Inverse(std::vector<uint8_t> bytes) {
    for (uint8_t& b : bytes) b = uint8_t(~b);
    return bytes;
}

// The shares come from nested uniform levels of the generator; the part of
// level q is what level q + 1 adds to the union of the levels below, and the
// last part takes everything left, so the split is exact whatever the levels.
std::vector<uint8_t> SplitMask(int group, int lines) {
    const int part = lines / group;
    // Eight bytes per line: 64 pixels at 1 bit.
    const size_t partBytes = size_t(part) * 8;
    std::vector<uint8_t> mask(size_t(lines) * 8);
    std::vector<uint8_t> taken(partBytes, 0);
    for (int q = 0; q < group; ++q) {
        // The levels rise evenly to 255, rounded. With 4 passes they are 64, 128, 191 and 255.
        const uint8_t level = uint8_t((255 * (q + 1) + group / 2) / group);
        const std::vector<uint8_t> dots = UniformPattern(64, part, level);
        for (size_t i = 0; i < partBytes; ++i) {
            // Each share leaves out the bits earlier shares took, and the last takes every bit
            // still free. The shares are therefore disjoint and together set all bits.
            const uint8_t share = q == group - 1 ? uint8_t(~taken[i]) : uint8_t(dots[i] & ~taken[i]);
            mask[size_t(q) * partBytes + i] = share;
            taken[i] |= share;
        }
    }
    return mask;
}

PassMasks MakeBandMasks(int passes, int band, int bits) {
    PassMasks m;
    m.width = quorvel::kThreadMaskWidth;
    m.lines = band;
    m.lineBytes = quorvel::ThreadMaskLineBytes(bits);
    m.bits = bits;
    m.a = AtBits(SplitMask(passes, band), bits);
    m.b = Inverse(m.a);
    m.source = "the host's pass masks for " + std::to_string(passes) + " passes of " + std::to_string(band) + " lines";
    return m;
}

std::optional<std::string> MaskSplitFault(const PassMasks& m, int band, int passes) {
    // Band row r is printed again as row r + feed in the next pass. The index wraps at m.lines,
    // since the mask repeats down the band.
    const int feed = band / passes;
    for (int r = 0; r < feed; ++r)
        for (int j = 0; j < m.lineBytes; ++j) {
            uint8_t seen = 0;
            for (int k = 0; k < passes; ++k) {
                const uint8_t byte = m.a[size_t((r + k * feed) % m.lines) * size_t(m.lineBytes) + size_t(j)];
                // A bit already set by an earlier pass that covers this row means the pixel would
                // be printed twice.
                const uint8_t twice = seen & byte;
                if (twice != 0 || (m.bits == 2 && !WholePixels(byte))) {
                    // The byte shifted into the top 8 bits of a 32-bit word makes clz count from
                    // its first bit. For j = 2 and twice = 0x20, clz is 2, giving bit 18: pixel 18
                    // at 1 bit, or 9 at 2 bits.
                    const int pixel = (j * 8 + __builtin_clz(uint32_t(twice ? twice : byte) << 24)) / m.bits;
                    return "band row " + std::to_string(r + k * feed) + ", pixel " + std::to_string(pixel) +
                           " of the mask tile: " +
                           (twice
                                ? "printed in more than one of the " + std::to_string(passes) + " passes that cover it"
                                : "a pixel split between passes");
                }
                seen |= byte;
            }
            // A bit still clear after all passes is a pixel that no pass prints; it is reported
            // for the first of those rows.
            if (seen != 0xFF) {
                const int pixel = (j * 8 + __builtin_clz(uint32_t(uint8_t(~seen)) << 24)) / m.bits;
                return "band row " + std::to_string(r) + ", pixel " + std::to_string(pixel) +
                       " of the mask tile: printed in none of the " + std::to_string(passes) + " passes that cover it";
            }
        }
    return std::nullopt;
}

}  // namespace host
