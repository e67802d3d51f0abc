// The random feathering mask pair: a 2-bit mask whose dot density runs
// linearly from the first line to the last, and its bitwise inverse.
#pragma once

#include <cstdint>

namespace quorvel {

// A feathering mask line is 7200 pixels whatever the line stride. Pixel p
// sits in bits 2 (p mod 4) and 2 (p mod 4) + 1 of byte p / 4: the first
// pixel in the lowest bits, unlike pass data.
constexpr int kFeatherPixels = 7200;
constexpr int kFeatherLineBytes = kFeatherPixels / 4;

// Clears a ratio-dependent run at the start of every line of `mask`, spreads
// each line's remaining printing pixels at random (drawn from rand(), whose
// sequence the host seeds) at level 3, and writes NOT mask into `inverse`.
//
// `lineBytes` must be at least 1800 and `ratio` within 0..1, else the
// request is refused with 0, as are null buffers and a negative line count.
// Trusted (the host passes no sizes): both buffers hold lines x lineBytes
// bytes. Returns 1.
int BuildFeatherMaskPair(uint8_t* mask, uint8_t* inverse, int lines, int lineBytes, double ratio);

}  // namespace quorvel
