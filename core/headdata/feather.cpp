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

// The ordered list of a line's flags, kept as one "still in the list" bit
// per flag in 64-bit words plus a Fenwick tree over the words' counts: the
// idx-th remaining flag is found in O(log n) (binary lifting to its word,
// then a select within the word) instead of walking the list from its head.
constexpr int kFlagWords = (kFeatherPixels + 63) / 64;
constexpr int kWordTreeSize = 128;  // power of two above the word count: lifting needs no bound test
using FlagWords = std::array<uint64_t, kFlagWords>;
using WordTree = std::array<int16_t, kWordTreeSize + 1>;

constexpr int FlagsInWord(int w) { return std::clamp(kFeatherPixels - 64 * w, 0, 64); }

constexpr FlagWords FullFlagWords() {
    FlagWords words{};
    for (int w = 0; w < kFlagWords; ++w)
        words[w] = FlagsInWord(w) == 64 ? ~uint64_t{0} : (uint64_t{1} << FlagsInWord(w)) - 1;
    return words;
}

// Entry i counts the flags of words (i - lowbit(i), i], word numbers from 1.
constexpr WordTree FullWordTree() {
    WordTree tree{};
    for (int i = 1; i <= kWordTreeSize; ++i)
        for (int w = i - (i & -i); w < i; ++w) tree[i] = static_cast<int16_t>(tree[i] + FlagsInWord(w));
    return tree;
}

// Bit number of the r-th (0-based) set bit of each byte value.
constexpr std::array<std::array<uint8_t, 8>, 256> SelectInByte() {
    std::array<std::array<uint8_t, 8>, 256> table{};
    for (int v = 0; v < 256; ++v)
        for (int bit = 0, r = 0; bit < 8; ++bit)
            if (v & (1 << bit)) table[v][r++] = static_cast<uint8_t>(bit);
    return table;
}

constexpr FlagWords kFullFlagWords = FullFlagWords();
constexpr WordTree kFullWordTree = FullWordTree();
constexpr auto kSelectInByte = SelectInByte();

// Bit number of the r-th (0-based) set bit of x, counting from bit 0; x has
// more than r set bits. Byte counts are summed in parallel within the word.
int SelectBit(uint64_t x, int r) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    uint64_t counts = x - ((x >> 1) & 0x5555555555555555);
    counts = (counts & 0x3333333333333333) + ((counts >> 2) & 0x3333333333333333);
    counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0F;
    const uint64_t through = counts * kOnes;  // byte i: set bits in bytes 0..i
    const uint64_t atMost = ((static_cast<uint64_t>(r) * kOnes | kHighs) - through) & kHighs;
    const int byte = static_cast<int>(((atMost >> 7) * kOnes) >> 56);  // bytes with through <= r
    const int before = static_cast<int>(((through << 8) >> (8 * byte)) & 0xFF);
    return 8 * byte + kSelectInByte[(x >> (8 * byte)) & 0xFF][r - before];
}

class RemainingFlags {
public:
    RemainingFlags() : m_words(kFullFlagWords), m_tree(kFullWordTree) {}

    // Position of the idx-th (0-based) remaining flag; the flag leaves the list.
    int Take(int idx) {
        int word = 0;
        int rest = idx;
        for (int step = kWordTreeSize / 2; step > 0; step >>= 1) {
            const int count = m_tree[word + step];
            const bool skip = count <= rest;
            word += skip ? step : 0;
            rest -= skip ? count : 0;
        }
        const int bit = SelectBit(m_words[word], rest);
        m_words[word] &= ~(uint64_t{1} << bit);
        for (int i = word + 1; i <= kWordTreeSize; i += i & -i) --m_tree[i];
        return 64 * word + bit;
    }

private:
    FlagWords m_words;
    WordTree m_tree;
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
    if (mask == nullptr || inverse == nullptr || lines < 0 || lineBytes < kFeatherLineBytes) return 0;
    if (!(ratio >= 0.0 && ratio <= 1.0)) return 0;
    const int64_t bytes = CheckedProduct(lines, lineBytes);
    if (bytes < 0) return 0;

    for (int k = 0; k < lines; ++k) ClearLeadingPixels(mask + int64_t{k} * lineBytes, RampClearCount(k, lines, ratio));
    for (int k = 0; k < lines; ++k) ShuffleLine(mask + int64_t{k} * lineBytes, lineBytes);
    InvertBytes(mask, inverse, bytes);
    return 1;
}

}  // namespace quorvel
