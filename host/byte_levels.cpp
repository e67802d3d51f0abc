/*
 * Adds weighted levels per byte into two totals: all[i] over the whole byte, and head[i] over only
 * the bits that heads[i] keeps. LevelsOfNibbles builds the 16-entry table for 1- or 2-bit pixels,
 * and each byte's level is the sum of its two nibbles' entries.
 */
#include "host/byte_levels.h"

namespace host {

#if defined(__x86_64__)
void AddByteLevelsAvx512(const uint8_t* bytes, const uint8_t* heads, size_t count, uint8_t keep,
                         const NibbleLevels& levels, uint32_t weight, uint32_t* all, uint32_t* head);
#endif

namespace {

uint32_t LevelOf(uint8_t b, const NibbleLevels& levels) { return uint32_t(levels[b >> 4]) + levels[b & 15]; }

}  // namespace

void AddByteLevelsPlain(const uint8_t* bytes, const uint8_t* heads, size_t count, uint8_t keep,
                        const NibbleLevels& levels, uint32_t weight, uint32_t* all, uint32_t* head) {
    for (size_t i = 0; i < count; ++i) {
        // The last byte is masked with keep, so its bits past the end of the line add nothing.
        const uint8_t b = i + 1 == count ? bytes[i] & keep : bytes[i];
        all[i] += weight * LevelOf(b, levels);
        head[i] += weight * LevelOf(b & heads[i], levels);
    }
}

namespace {

constexpr platform::LevelKernel<AddByteLevelsFn> kKernels[] = {
    {platform::SimdLevel::Plain, AddByteLevelsPlain},
#if defined(__x86_64__)
    {platform::SimdLevel::Avx512Gfni, AddByteLevelsAvx512},
#endif
};

}  // namespace

NibbleLevels LevelsOfNibbles(uint32_t bits) {
    NibbleLevels levels{};
    // 1-bit pixels count 3 per set bit, so nibble 0b1011 gives 9; 2-bit pixels add their values,
    // so 0b1110 gives 3 + 2 = 5.
    for (unsigned n = 0; n < 16; ++n)
        levels[n] = bits == 1 ? uint8_t(3 * (n >> 3) + 3 * (n >> 2 & 1) + 3 * (n >> 1 & 1) + 3 * (n & 1))
                              : uint8_t((n >> 2) + (n & 3));
    return levels;
}

AddByteLevelsFn AddByteLevelsAt(platform::SimdLevel level) { return platform::PickKernel(kKernels, level); }

}  // namespace host
