// Pass masks: the 64-pixel tiles that split each image line's dots between
// the passes that cover it. The catalogue's ".tb" pairs serve head kind
// 0x1000, which loads them itself; for every other head kind the host makes
// masks of the same kind for the band and hands them to the library's mask
// operation. Either way the split is checked before the first pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct PassMasks {
    int width = 0;  // pixels of a mask line
    int lines = 0;  // the mask repeats down the band every `lines` lines
    int lineBytes = 0;
    int bits = 0;  // bits per pixel (the job's)
    std::vector<uint8_t> a, b;
    std::string source;      // where they came from, for messages
    bool catalogue = false;  // the ".tb" pair head kind 0x1000 has the library load
};

// A mask of `lines` lines of 64 pixels at 1 bit, in `group` parts of
// lines / group lines: for every r the lines r, r + lines / group, ...
// together pass every pixel exactly once, each a blue-noise share of about
// 1 / group of the dots.
std::vector<uint8_t> SplitMask(int group, int lines);

// The eight pixels of a 1-bit byte as 2-bit pixels at `level` (0 where the
// bit is clear), the first pixel in the top two bits.
uint16_t WidenByte(uint8_t b, uint8_t level);

// 1-bit rows as rows of `bits` bits per pixel that keep or clear whole pixels.
std::vector<uint8_t> AtBits(const std::vector<uint8_t>& oneBit, int bits);

// Every byte inverted.
std::vector<uint8_t> Inverse(std::vector<uint8_t> bytes);

// The host's masks for a band of `band` lines split into `passes` passes.
PassMasks MakeBandMasks(int passes, int band, int bits);

// Where mask A, applied to the whole band and repeated every `lines` lines,
// does not fire each pixel of a band row in exactly one of the `passes`
// passes that print it (band rows r, r + feed, ...): nullopt when it does.
std::optional<std::string> MaskSplitFault(const PassMasks& masks, int band, int passes);

}  // namespace host
