// The changes the main dialog makes to the parameter set: adding, renaming
// and deleting head types and dot modes. No Qt here; names are bytes in the
// files' code page.
#pragma once

#include <cstdint>
#include <string_view>

#include "waveparam/model/print_wave_param.h"

namespace lumidor {

bool HasRoomForHeadType(const quorvel::CPrintWaveParamSet& set);
bool HasRoomForDotMode(const quorvel::PRINT_WAVE_PARAM& head);

// Appends a head type without dot modes, every slot of it cleared. Returns
// its index, or -1 when the set is full.
int AddHeadType(quorvel::CPrintWaveParamSet& set, int32_t id, std::string_view name);

void SetHeadType(quorvel::PRINT_WAVE_PARAM& head, int32_t id, std::string_view name);

// Removes head type `index`; the ones after it move up one place. False when
// there is no such head type.
bool DeleteHeadType(quorvel::CPrintWaveParamSet& set, int index);

// Appends a dot mode with the name and every parameter 0. Returns its index,
// or -1 when the head type is full.
int AddDotMode(quorvel::PRINT_WAVE_PARAM& head, std::string_view name);

// Removes dot mode `index`; the ones after it move up one place.
bool DeleteDotMode(quorvel::PRINT_WAVE_PARAM& head, int index);

}  // namespace lumidor
