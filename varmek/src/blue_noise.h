// A tileable blue-noise rank array made by the void-and-cluster method.
#pragma once

#include <cstdint>
#include <vector>

namespace varmek {

// Ranks 0..size*size-1, one per pixel of a size x size tile (row after row),
// each used once. Thresholding the tile at any rank gives a pattern whose dots
// are as evenly spread as the method can make them, also across tile edges.
// The result depends only on the arguments.
std::vector<uint16_t> MakeBlueNoiseRanks(int size, double sigma, uint32_t seed);

}  // namespace varmek
