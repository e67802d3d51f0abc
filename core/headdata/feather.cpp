#include "headdata/feather.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "headdata/line_geometry.h"

namespace quorvel {
namespace {

inline bool PixelSet(const uint8_t* line, int p) { return (line[p >> 2] >> (2 * (p & 3))) & 3; }

// Clears feathering pixels 0 .. count - 1 of a line.
void ClearLeadingPixels(uint8_t* line, int count) {
    std::memset(line, 0, static_cast<size_t>(count / 4));
    if (count % 4) line[count / 4] &= static_cast<uint8_t>(~((1u << (2 * (count % 4))) - 1));
}

// Pixels line k loses to the ramp, evaluated in double precision in the
// order the printer's masks have always been computed, so that each line
// keeps exactly the same count.
int RampClearCount(int k, int lines, double ratio) {
    const int n = lines - k;
    const int count = static_cast<int>(((1 - ratio) + n * (2 * ratio - 1) / lines) * kFeatherPixels);
    return std::clamp(count, 0, kFeatherPixels);  // rounding must not leave the line
}

// The ordered list of a line's flags as a Fenwick tree over "still in the
// list" marks: the idx-th remaining flag is found by binary lifting in
// O(log n) instead of walking the list from its head.
class RemainingFlags {
public:
    RemainingFlags() {
        for (int i = 1; i <= kFeatherPixels; ++i) m_tree[i] = static_cast<int16_t>(i & -i);
    }

    // Position of the idx-th (0-based) remaining flag; the flag leaves the list.
    int Take(int idx) {
        int pos = 0;
        int rest = idx + 1;
        for (int step = kTopStep; step > 0; step >>= 1) {
            const int next = pos + step;
            if (next <= kFeatherPixels && m_tree[next] < rest) {
                pos = next;
                rest -= m_tree[next];
            }
        }
        for (int i = pos + 1; i <= kFeatherPixels; i += i & -i) --m_tree[i];
        return pos;
    }

private:
    static constexpr int kTopStep = 4096;  // highest power of two not above 7200
    std::array<int16_t, kFeatherPixels + 1> m_tree{};
};

// Draws the line's output flags with the fixed selection rule and rewrites
// the line: output flag i is the idx-th flag still in the list, idx scaled
// from rand() to the number of flags remaining. Every draw removes one flag,
// so idx is always inside the list.
void ShuffleLine(uint8_t* line, int lineBytes) {
    std::array<bool, kFeatherPixels> flags;
    for (int p = 0; p < kFeatherPixels; ++p) flags[p] = PixelSet(line, p);
    std::memset(line, 0, static_cast<size_t>(lineBytes));

    RemainingFlags remaining;
    for (int i = 0; i < kFeatherPixels; ++i) {
        const int left = kFeatherPixels - i;
        const int idx = static_cast<int>((std::abs(std::rand()) % 32766) / 32766.0 * left);
        if (flags[remaining.Take(idx)]) line[i >> 2] |= static_cast<uint8_t>(3u << (2 * (i & 3)));
    }
}

void InvertBytes(const uint8_t* src, uint8_t* dst, int64_t bytes) {
    int64_t b = 0;
    for (; b + 8 <= bytes; b += 8) {
        uint64_t w;
        std::memcpy(&w, src + b, 8);
        w = ~w;
        std::memcpy(dst + b, &w, 8);
    }
    for (; b < bytes; ++b) dst[b] = static_cast<uint8_t>(~src[b]);
}

}  // namespace

int BuildFeatherMaskPair(uint8_t* mask, uint8_t* inverse, int lines, int lineBytes, double ratio) {
    if (mask == nullptr || inverse == nullptr || lines < 0 || lineBytes < kFeatherLineBytes)
        return 0;
    if (!(ratio >= 0.0 && ratio <= 1.0)) return 0;
    const int64_t bytes = CheckedProduct(lines, lineBytes);
    if (bytes < 0) return 0;

    for (int k = 0; k < lines; ++k)
        ClearLeadingPixels(mask + int64_t{k} * lineBytes, RampClearCount(k, lines, ratio));
    for (int k = 0; k < lines; ++k) ShuffleLine(mask + int64_t{k} * lineBytes, lineBytes);
    InvertBytes(mask, inverse, bytes);
    return 1;
}

}  // namespace quorvel
