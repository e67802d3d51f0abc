// Small helpers that build waves and read files for the waveform model tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "wavedit/model/wave_table.h"

namespace wavetest {

struct Node {
    uint16_t value;
    uint16_t sampling;
    int16_t offset;
};

inline quorvel::WAVE_RECORD MakeWave(const char* name, const std::vector<Node>& nodes) {
    quorvel::WAVE_RECORD wave{};
    std::snprintf(wave.szWaveName, sizeof wave.szWaveName, "%s", name);
    wave.byNodeCount = static_cast<uint8_t>(nodes.size());
    for (size_t k = 0; k < nodes.size() && k < 32; ++k) {
        wave.wValue[k] = nodes[k].value;
        wave.wSampling[k] = nodes[k].sampling;
        wave.nValueOffset[k] = nodes[k].offset;
    }
    return wave;
}

// A wave of `count` nodes whose numbers tell the wave and node apart.
inline quorvel::WAVE_RECORD CountedWave(const char* name, int count) {
    std::vector<Node> nodes;
    for (int k = 0; k < count; ++k)
        nodes.push_back({static_cast<uint16_t>(1000 + k), static_cast<uint16_t>(k), static_cast<int16_t>(-k)});
    return MakeWave(name, nodes);
}

// Waves "w0", "w1", ... with the given node counts.
inline std::vector<quorvel::WAVE_RECORD> NumberedWaves(const std::vector<int>& counts) {
    std::vector<quorvel::WAVE_RECORD> waves;
    for (size_t i = 0; i < counts.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "w%zu", i);
        waves.push_back(CountedWave(name, counts[i]));
    }
    return waves;
}

inline std::unique_ptr<quorvel::CWaveTable> TableOf(const std::vector<quorvel::WAVE_RECORD>& waves) {
    auto table = std::make_unique<quorvel::CWaveTable>();
    for (const quorvel::WAVE_RECORD& wave : waves) {
        table->m_waveNew = wave;
        table->AppendWave();
    }
    return table;
}

}  // namespace wavetest
