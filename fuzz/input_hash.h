// A hash of the whole input, for targets that run an expensive step for only
// some inputs: an input always makes the same choice, so a finding
// reproduces from its file alone.
#pragma once

#include <cstddef>
#include <cstdint>

// FNV-1a; kept out of the coverage instrumentation, which would otherwise
// cost a call a byte and count the hash's own loop as a feature.
__attribute__((no_sanitize("coverage"))) inline uint32_t InputHash(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// True for about one input in `share`.
inline bool OneIn(uint32_t share, const uint8_t* data, size_t size) { return InputHash(data, size) % share == 0; }
