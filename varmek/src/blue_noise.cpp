#include "blue_noise.h"

#include <algorithm>
#include <cmath>

namespace varmek {
namespace {

// The pattern being built and the energy of every pixel: the sum of a
// Gaussian of the toroidal distance to every dot of the pattern.
class EnergyField {
public:
    EnergyField(int size, double sigma) : m_size(size), m_kernel(Area()), m_energy(Area(), 0.0f), m_dots(Area(), 0) {
        for (int dy = 0; dy < size; ++dy)
            for (int dx = 0; dx < size; ++dx) {
                const double wy = std::min(dy, size - dy), wx = std::min(dx, size - dx);
                m_kernel[dy * size + dx] = static_cast<float>(std::exp(-(wx * wx + wy * wy) / (2.0 * sigma * sigma)));
            }
    }

    size_t Area() const { return size_t(m_size) * size_t(m_size); }
    bool Dot(size_t at) const { return m_dots[at] != 0; }

    void Set(size_t at, bool dot) {
        m_dots[at] = dot ? 1 : 0;
        const float sign = dot ? 1.0f : -1.0f;
        const int px = int(at % size_t(m_size)), py = int(at / size_t(m_size));
        for (int y = 0; y < m_size; ++y) {
            const float* kernelRow = &m_kernel[size_t((y - py + m_size) % m_size) * size_t(m_size)];
            float* energyRow = &m_energy[size_t(y) * size_t(m_size)];
            // Two runs instead of a wrap per pixel: left of the dot, then from it.
            for (int x = 0; x < px; ++x) energyRow[x] += sign * kernelRow[x - px + m_size];
            for (int x = px; x < m_size; ++x) energyRow[x] += sign * kernelRow[x - px];
        }
    }

    // The dot with the highest energy: the centre of the tightest cluster.
    size_t TightestCluster() const { return Extreme(true); }
    // The empty pixel with the lowest energy: the centre of the largest void.
    size_t LargestVoid() const { return Extreme(false); }

private:
    // Ties go to the first pixel in row order, which keeps the result fixed.
    size_t Extreme(bool amongDots) const {
        size_t best = Area();
        for (size_t i = 0; i < Area(); ++i) {
            if (Dot(i) != amongDots) continue;
            if (best == Area() || (amongDots ? m_energy[i] > m_energy[best] : m_energy[i] < m_energy[best])) best = i;
        }
        return best;
    }

    int m_size;
    std::vector<float> m_kernel;
    std::vector<float> m_energy;
    std::vector<uint8_t> m_dots;
};

// A fixed pseudo-random sequence, so that every build makes the same tile.
uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Scatters a tenth of the pixels at random, then moves dots from the
// tightest cluster into the largest void until that no longer changes
// anything: the initial pattern of the method.
void MakeInitialPattern(EnergyField& field, uint32_t seed) {
    const size_t area = field.Area();
    uint32_t state = seed != 0 ? seed : 1;
    for (size_t placed = 0; placed < area / 10;) {
        const size_t at = NextRandom(state) % area;
        if (field.Dot(at)) continue;
        field.Set(at, true);
        ++placed;
    }
    for (size_t moves = 0; moves < 10 * area; ++moves) {
        const size_t cluster = field.TightestCluster();
        field.Set(cluster, false);
        const size_t gap = field.LargestVoid();
        field.Set(gap, true);
        if (gap == cluster) break;
    }
}

}  // namespace

std::vector<uint16_t> MakeBlueNoiseRanks(int size, double sigma, uint32_t seed) {
    EnergyField initial(size, sigma);
    MakeInitialPattern(initial, seed);
    const size_t area = initial.Area();
    size_t initialDots = 0;
    for (size_t i = 0; i < area; ++i) initialDots += initial.Dot(i) ? 1 : 0;

    std::vector<uint16_t> ranks(area, 0);
    // Lower ranks: take the initial dots away, tightest cluster first.
    EnergyField removing = initial;
    for (size_t rank = initialDots; rank-- > 0;) {
        const size_t at = removing.TightestCluster();
        removing.Set(at, false);
        ranks[at] = static_cast<uint16_t>(rank);
    }
    // Higher ranks: fill the largest void until the tile is full. Past half
    // full this is the same as taking the tightest cluster of empty pixels.
    EnergyField filling = initial;
    for (size_t rank = initialDots; rank < area; ++rank) {
        const size_t at = filling.LargestVoid();
        filling.Set(at, true);
        ranks[at] = static_cast<uint16_t>(rank);
    }
    return ranks;
}

}  // namespace varmek
