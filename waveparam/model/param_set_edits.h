// The changes the parameter tool's main dialog makes to the parameter set:
// adding, renaming and deleting head types and dot modes. Names are bytes in
// the files' code page.
#pragma once

#include <cstdint>
#include <string_view>

#include "waveparam/model/print_wave_param.h"

namespace quorvel {

bool HasRoomForHeadType(const CPrintWaveParamSet& set);
bool HasRoomForDotMode(const PRINT_WAVE_PARAM& head);

// Appends a head type without dot modes, every slot of it cleared. Returns
// its index, or -1 when the set is full.
int AddHeadType(CPrintWaveParamSet& set, int32_t id, std::string_view name);

void SetHeadType(PRINT_WAVE_PARAM& head, int32_t id, std::string_view name);

// Removes head type `index`; the ones after it move up one place. False when
// there is no such head type.
bool DeleteHeadType(CPrintWaveParamSet& set, int index);

// Appends a dot mode with the name and every parameter 0. Returns its index,
// or -1 when the head type is full.
int AddDotMode(PRINT_WAVE_PARAM& head, std::string_view name);

// Removes dot mode `index`; the ones after it move up one place.
bool DeleteDotMode(PRINT_WAVE_PARAM& head, int index);

}  // namespace quorvel
