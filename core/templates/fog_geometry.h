// The numbers behind a fog mask: the head height in lines, the strength in
// percent and the mask's line count, all read from the parameter record.
#pragma once

#include <cstdint>
#include <optional>

#include "quorvel/core_data_param.h"

namespace quorvel {

// Head height for the fog built by head kind.
int64_t HeadLinesByKind(const CoreDataParam& param);
// Head height for the cache modes of the fog build, divided by `divisor`;
// nothing when the divisor is 0.
std::optional<int64_t> HeadLinesForCache(const CoreDataParam& param, int divisor);
// Head height for the fog built by print width; the divisor counts only for
// head kind 0x4000 (nothing when it is 0 there).
std::optional<int64_t> HeadLinesByWidth(const CoreDataParam& param, int divisor);

// Strength of the fog built by head kind: 4, 8 or 12 percent by variant.
int FogStrengthByKind(const CoreDataParam& param);
// Strength of the fog build in `mode` (the record's variant as it stands).
int FogStrengthForMode(const CoreDataParam& param, uint8_t mode);

// Lines of a fog mask: the strength (capped at 100) share of the head
// height, cut down to a multiple of m = passmultiple x passcount. Strength 0
// gives `zeroStrengthLines`. Nothing when m is not positive.
std::optional<int64_t> FogLineCount(const CoreDataParam& param, int strength, int64_t headLines,
                                    int64_t zeroStrengthLines);
// The multiple m above.
int64_t FogLineMultiple(const CoreDataParam& param);
// The fog built by print width rounds its count up to 2, 3 or 4 m for 16,
// 24 or 32 colour rows when line rounding is on, and doubles it for head
// kind 0x3000 with height doubling.
int64_t RoundFogLinesByWidth(const CoreDataParam& param, int64_t lines);

}  // namespace quorvel
