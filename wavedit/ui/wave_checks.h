// The checks of the new-wave and edit-wave dialogs, without widgets: each
// gives the message to show and the field to put the keyboard focus on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wavedit/model/wave_table.h"

namespace fentaro {

enum class WaveField { None, Name, NodeCount };

struct WaveCheck {
    std::string message;  // empty when the input is accepted
    WaveField focus = WaveField::None;
    int nodeCount = 0;    // the accepted node count
};

// `name` is the typed name in the files' code page (nullopt when the code
// page cannot hold it); `countText` the typed node count, read as atoi reads
// it. `skipIndex` is the wave being edited (its own name is no duplicate), or
// -1; `nodesFit` the node count the image still has room for.
WaveCheck CheckWave(const quorvel::CWaveTable& table, const std::optional<std::string>& name,
                    std::string_view countText, int skipIndex, int nodesFit);

// Why no new wave can be added (empty when one can).
std::string RefuseNewWave(const quorvel::CWaveTable& table);

// "节点数必需小于%d!" and the other counted messages.
std::string Formatted(const char* pattern, int number);

}  // namespace fentaro
