// The checks of the new-wave and edit-wave dialogs, kept out of the windows:
// each refusal gives the message the program shows (UTF-8) and the edit box
// that gets the keyboard focus.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wavedit/model/wave_table.h"

namespace quorvel {

enum class WaveDialogField { kNone, kName, kNodeCount };

struct WaveCheck {
    std::string message;  // empty when the input is accepted
    WaveDialogField focus = WaveDialogField::kNone;
    int nodeCount = 0;  // the accepted node count
};

// `name` is the typed name in the files' code page, or none when the code
// page cannot hold it; it must be given, fit the 259-byte field and differ
// from every other wave's name (the wave at `editIndex` is skipped; -1 for a
// new wave). `nodeCountText`, read as atoi reads it, must give 1 to 32 and
// no more nodes than the image has room for: after the last wave for a new
// wave, or once the table is laid out again for an edited one.
WaveCheck CheckWaveNameAndCount(const CWaveTable& table, const std::optional<std::string>& name,
                                std::string_view nodeCountText, int editIndex);

// Why no new wave can be added at all (empty when one can): the vector table
// or the node area is full.
std::string RefuseNewWave(const CWaveTable& table);

}  // namespace quorvel
