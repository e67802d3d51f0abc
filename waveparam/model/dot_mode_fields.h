// The numeric fields of a dot mode described once: the parameter file's load
// and save and both parameter panels read this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "waveparam/model/print_wave_param.h"

namespace quorvel {

struct DotModeField {
    std::string key;    // INI key
    std::string label;  // text of the label beside its edit box
    int bits;           // 8, 16 or 32
    size_t offset;      // of the value in DOT_MODE_PARAM
    int controlId;      // its edit box in the panel of its family
    HeadFamily family;  // the panel that shows it
};

// The 58 numeric fields in the order the file's keys are written: the single
// fields from g_level to dwWaveConfBitsB, then phase by phase the six
// act-on/act-off/inact start and end values.
const std::vector<DotModeField>& DotModeFields();

// The six values each phase has, in the order the file's keys give them.
enum class PhaseValue { kActOnStart, kActOnEnd, kActOffStart, kActOffEnd, kInactStart, kInactEnd };

// The field of one phase's value ("wActOnStart_0" ...); phase 0 to 5.
const DotModeField& PhaseField(PhaseValue value, int phase);

// The field with this INI key, or null.
const DotModeField* FindDotModeField(const std::string& key);

uint32_t GetFieldValue(const DOT_MODE_PARAM& param, const DotModeField& field);

// Stores the low 8, 16 or 32 bits of `value`.
void SetFieldValue(DOT_MODE_PARAM& param, const DotModeField& field, uint32_t value);

// Whether the panel of the head type's family lets the user edit the field:
// every Spt field for an Spt head type, the head type's own set for an Epson
// one, nothing otherwise.
bool IsFieldEditable(int32_t headTypeId, const DotModeField& field);

}  // namespace quorvel
