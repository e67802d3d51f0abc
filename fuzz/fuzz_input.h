// Reads fixed-size values off the front of a fuzz input; zeros once it runs
// out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <typename T>
    T Take() {
        T value{};
        const size_t n = m_size < sizeof value ? m_size : sizeof value;
        std::memcpy(&value, m_data, n);
        m_data += n;
        m_size -= n;
        return value;
    }
    // A value in lo..hi.
    int Range(int lo, int hi) {
        const uint32_t raw = Take<uint32_t>();
        return lo + int(raw % uint32_t(hi - lo + 1));
    }
    // A host field: mostly a value in lo..hi, and one time in four one of
    // the edges of its type (0, 1, the maximum, the maximum less one), where
    // the products of sizes leave their range.
    template <typename T>
    T Field(int lo, int hi) {
        const uint8_t pick = Take<uint8_t>();
        if (pick % 4 != 3) return T(Range(lo, hi));
        constexpr T kMax = std::numeric_limits<T>::max();
        const T edges[] = {T(0), T(1), kMax, T(kMax - 1)};
        return edges[(pick / 4) % 4];
    }
    const uint8_t* Rest() const { return m_data; }
    size_t RestSize() const { return m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
};
