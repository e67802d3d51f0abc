// The checks of the new-wave and edit-wave dialogs, kept out of the windows:
// each failure names its message and the edit box that gets the focus.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wavedit/model/wave_table.h"

namespace quorvel {

enum class WaveDialogField { kName, kNodeCount };

struct WaveCheckFailure {
    std::string message;  // UTF-8
    WaveDialogField focus;
};

// The name must be given, fit the 259-byte field and differ from every other
// wave's name (the wave at `editIndex` is skipped; -1 for a new wave). The
// node count text, read as atoi reads it, must give 1 to the largest count
// that fits: 32, or less when the image has no more room (for a new wave
// after the last one, for an edited wave once the table is laid out again).
// A new wave for which FreeVectorEntries() or NodesFitAppended() is 0 has no
// place at all and is best refused before the dialog opens.
std::optional<WaveCheckFailure> CheckWaveNameAndCount(const CWaveTable& table, std::string_view name,
                                                      std::string_view nodeCountText, int editIndex);

}  // namespace quorvel
