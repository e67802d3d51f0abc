#include "dither.h"

#include <cstring>
#include <vector>

#include "blue_noise.h"

namespace varmek {
namespace {

constexpr double kBlueNoiseSigma = 1.5;
constexpr uint32_t kBlueNoiseSeed = 0x9E3779B9u;
constexpr int kTileArea = kTileSize * kTileSize;

typedef uint8_t Bytes8 __attribute__((vector_size(8)));

ThresholdTiles MakeTiles() {
    const std::vector<uint16_t> ranks = MakeBlueNoiseRanks(kTileSize, kBlueNoiseSigma, kBlueNoiseSeed);
    ThresholdTiles tiles{};
    // Rank r sits at r / area of the grey range; a grey g covers exactly the
    // ranks below g x area / 255, so a uniform grey hits its density to
    // within one pixel per tile.
    for (int i = 0; i < kTileArea; ++i) {
        tiles.oneBit[i] = static_cast<uint8_t>(ranks[i] * 255 / kTileArea);
        tiles.twoBit[i] = static_cast<uint8_t>(ranks[i] * 85 / kTileArea);
    }
    return tiles;
}

inline Bytes8 Load8(const uint8_t* p) {
    Bytes8 v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t AsWord(Bytes8 v) {
    uint64_t w;
    std::memcpy(&w, &v, 8);
    return w;
}

// Byte i of `flags` (0 or 1, little-endian order) becomes bit 7 - i: the
// multiplier moves each flag to its own bit of the top byte without carries.
inline uint8_t PackFlags(uint64_t flags) { return static_cast<uint8_t>((flags * 0x8040201008040201ull) >> 56); }

// Bytes 0..3 of `levels` (0..3 each) become one byte, byte 0 in the top two bits.
inline uint8_t PackLevels(uint32_t levels) { return static_cast<uint8_t>((levels * 0x40100401u) >> 24); }

// Levels 0..3 of eight pixels, one per byte.
inline uint64_t Levels8(const uint8_t* grey, const uint8_t* thresholds) {
    const Bytes8 g = Load8(grey);
    const Bytes8 t = Load8(thresholds);
    const Bytes8 reached = (Bytes8)(g > t) + (Bytes8)(g > t + 85) + (Bytes8)(g > t + 170);
    return AsWord(-reached);
}

}  // namespace

const ThresholdTiles& Tiles() {
    static const ThresholdTiles tiles = MakeTiles();
    return tiles;
}

void DitherRow1Bit(const uint8_t* grey, const uint8_t* tileRow, uint8_t* out, int width) {
    for (int x = 0; x < width; x += 8) {
        const Bytes8 dots = (Bytes8)(Load8(grey + x) > Load8(tileRow + (x % kTileSize)));
        out[x / 8] = PackFlags(AsWord(dots) & 0x0101010101010101ull);
    }
}

void DitherRow2Bit(const uint8_t* grey, const uint8_t* tileRow, uint8_t* out, int width) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const uint64_t levels = Levels8(grey + x, tileRow + (x % kTileSize));
        out[x / 4] = PackLevels(static_cast<uint32_t>(levels));
        out[x / 4 + 1] = PackLevels(static_cast<uint32_t>(levels >> 32));
    }
    if (x < width) {  // four pixels left: read them into a zeroed group of eight
        uint8_t last[8] = {};
        std::memcpy(last, grey + x, 4);
        out[x / 4] = PackLevels(static_cast<uint32_t>(Levels8(last, tileRow + (x % kTileSize))));
    }
}

}  // namespace varmek
