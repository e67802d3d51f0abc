/*
 * Describes every numeric field of a dot mode once and reads and writes those fields in a
 * DOT_MODE_PARAM through their byte offsets. BuildFields makes one vector from the 22 single rows,
 * followed by the six phase rows repeated for each of the six phases. DotModeFields builds that
 * vector on first use and keeps it. PhaseField finds a field in it by arithmetic and
 * FindDotModeField by key. Head type IDs map to a family through two fixed lists, and the Epson
 * list also sets which fields each Epson head type may edit.
 */
#include "waveparam/model/dot_mode_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace quorvel {

namespace {

// One field that is not per-phase: its key and label, its width in bits, its byte offset into
// DOT_MODE_PARAM, the ID of its edit box and the family of the panel that shows it.
struct SingleRow {
    const char* key;
    const char* label;
    int bits;
    size_t offset;
    int controlId;
    HeadFamily family;
};

// #name makes the key the member's own spelling, so the key of byWaveNum is "byWaveNum" while its
// label reads "wave_num:"; kEpsonEditSets matches on these keys.
#define QV_FIELD(name, label, bits, control, family) \
    { #name, label, bits, offsetof(DOT_MODE_PARAM, name), control, family }

// The order here is the order in which the single keys are written: the eight Spt fields first,
// then the fourteen Epson ones. Each width must match its member's type, because GetFieldValue and
// SetFieldValue copy exactly that many bits at the offset.
constexpr SingleRow kSingleRows[] = {
    QV_FIELD(g_level, "g_level:", 8, 1062, HEAD_FAMILY_SPT),
    QV_FIELD(pck_cfg_num, "pck_cfg_num:", 8, 1063, HEAD_FAMILY_SPT),
    QV_FIELD(cyc_mask, "cyc_mask:", 16, 1064, HEAD_FAMILY_SPT),
    QV_FIELD(drop_0, "drop_0:", 8, 1033, HEAD_FAMILY_SPT),
    QV_FIELD(drop_1, "drop_1:", 8, 1047, HEAD_FAMILY_SPT),
    QV_FIELD(drop_2, "drop_2:", 8, 1061, HEAD_FAMILY_SPT),
    QV_FIELD(drop_3, "drop_3:", 8, 1034, HEAD_FAMILY_SPT),
    QV_FIELD(drop_tick, "drop_tick:", 8, 1048, HEAD_FAMILY_SPT),
    QV_FIELD(byWaveNum, "wave_num:", 8, 1001, HEAD_FAMILY_EPSON),
    QV_FIELD(byWaveChmask, "wave_chmask:", 8, 1005, HEAD_FAMILY_EPSON),
    QV_FIELD(wWaveLevel, "wave_level:", 16, 1006, HEAD_FAMILY_EPSON),
    QV_FIELD(dwWaveSel_0, "wave_sel_0:", 32, 1002, HEAD_FAMILY_EPSON),
    QV_FIELD(dwWaveSel_1, "wave_sel_1:", 32, 1003, HEAD_FAMILY_EPSON),
    QV_FIELD(dwWaveConfBits, "wave_conf_bits:", 32, 1004, HEAD_FAMILY_EPSON),
    QV_FIELD(byWaveNumBA, "wave_num_BA:", 8, 1007, HEAD_FAMILY_EPSON),
    QV_FIELD(byWaveChmaskBA, "wave_chmask_BA:", 8, 1008, HEAD_FAMILY_EPSON),
    QV_FIELD(wWaveLevelA, "wave_level_A:", 16, 1009, HEAD_FAMILY_EPSON),
    QV_FIELD(wWaveLevelB, "wave_level_B:", 16, 1010, HEAD_FAMILY_EPSON),
    QV_FIELD(dwWaveSelBA, "wave_sel_BA:", 32, 1011, HEAD_FAMILY_EPSON),
    QV_FIELD(dwWaveConfBitsBA, "wave_conf_bits_BA:", 32, 1012, HEAD_FAMILY_EPSON),
    QV_FIELD(dwWaveConfBitsA, "wave_conf_bits_A:", 32, 1013, HEAD_FAMILY_EPSON),
    QV_FIELD(dwWaveConfBitsB, "wave_conf_bits_B:", 32, 1014, HEAD_FAMILY_EPSON),
};

#undef QV_FIELD

// The six per-phase arrays, all 16-bit and in the Spt panel, in the order of
// PhaseValue. Keys count the phases from 0, labels from 1.
struct PhaseRow {
    const char* keyFormat;
    const char* labelFormat;
    // Offset of the array's element 0; the value for phase p lies 2·p bytes further on.
    size_t offset;
    int controlIds[kPhaseCount];
};

constexpr PhaseRow kPhaseRows[] = {
    {"wActOnStart_%d", "act_on_start_%d:", offsetof(DOT_MODE_PARAM, wActOnStart), {1017, 1023, 1025, 1027, 1029, 1031}},
    {"wActOnEnd_%d", "act_on_end_%d:", offsetof(DOT_MODE_PARAM, wActOnEnd), {1022, 1024, 1026, 1028, 1030, 1032}},
    {"wActOffStart_%d",
     "act_off_start_%d:",
     offsetof(DOT_MODE_PARAM, wActOffStart),
     {1035, 1037, 1039, 1041, 1043, 1045}},
    {"wActOffEnd_%d", "act_off_end_%d:", offsetof(DOT_MODE_PARAM, wActOffEnd), {1036, 1038, 1040, 1042, 1044, 1046}},
    {"wInactStart_%d", "inact_start_%d:", offsetof(DOT_MODE_PARAM, wInactStart), {1049, 1051, 1053, 1055, 1057, 1059}},
    {"wInactEnd_%d", "inact_end_%d:", offsetof(DOT_MODE_PARAM, wInactEnd), {1050, 1052, 1054, 1056, 1058, 1060}},
};

// Ties the row count to PhaseValue, so a PhaseValue cast to size_t is its row index in PhaseField.
static_assert(std::size(kPhaseRows) == static_cast<size_t>(PhaseValue::kInactEnd) + 1);

// Fills one number into a printf format; any text past 63 bytes would be cut off.
std::string Format(const char* format, int number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

std::vector<DotModeField> BuildFields() {
    std::vector<DotModeField> fields;
    for (const SingleRow& row : kSingleRows)
        fields.push_back({row.key, row.label, row.bits, row.offset, row.controlId, row.family});
    // Phase is the outer loop, so each phase's six fields sit next to each other; PhaseField
    // depends on this order.
    for (int phase = 0; phase < kPhaseCount; ++phase) {
        for (const PhaseRow& row : kPhaseRows) {
            // For the wActOffStart row and phase 3, this gives key "wActOffStart_3", label
            // "act_off_start_4:", the offset of wActOffStart plus 6, and control 1041.
            fields.push_back({Format(row.keyFormat, phase), Format(row.labelFormat, phase + 1), 16,
                              row.offset + sizeof(uint16_t) * static_cast<size_t>(phase), row.controlIds[phase],
                              HEAD_FAMILY_SPT});
        }
    }
    return fields;
}

// The Epson head types and the fields each one edits (unused slots null).
struct EpsonEditSet {
    int32_t headTypeId;
    // Holds up to eight keys; any slot the initializer leaves out is null.
    const char* keys[8];
};

const EpsonEditSet kEpsonEditSets[] = {
    {0x30, {"byWaveNum", "dwWaveSel_0", "dwWaveSel_1"}},
    {0x1000, {"byWaveNum", "dwWaveConfBits", "dwWaveSel_0", "dwWaveSel_1"}},
    {0x2000, {"byWaveNum", "dwWaveConfBits", "dwWaveSel_0", "dwWaveSel_1", "byWaveChmask", "wWaveLevel"}},
    {0x8000, {"byWaveNum", "dwWaveConfBits", "dwWaveSel_0", "dwWaveSel_1", "byWaveChmask", "wWaveLevel"}},
    {0x3000,
     {"byWaveNumBA", "byWaveChmaskBA", "wWaveLevelA", "wWaveLevelB", "dwWaveSelBA", "dwWaveConfBitsA",
      "dwWaveConfBitsB"}},
    {0x4000,
     {"byWaveNumBA", "byWaveChmaskBA", "wWaveLevelA", "wWaveLevelB", "dwWaveSelBA", "dwWaveConfBitsBA",
      "dwWaveConfBitsA", "dwWaveConfBitsB"}},
};

// Head type IDs of the Spt family; GetHeadFamily checks this list before the Epson one.
constexpr int32_t kSptHeadTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 0x100, 0x101, 0x200, 0x300};

// Linear search by exact ID; returns null for an ID that no Epson set lists.
const EpsonEditSet* FindEpsonEditSet(int32_t headTypeId) {
    for (const EpsonEditSet& set : kEpsonEditSets) {
        if (set.headTypeId == headTypeId) return &set;
    }
    return nullptr;
}

}  // namespace

// An ID on neither list, such as 0x10, gets HEAD_FAMILY_NONE.
HeadFamily GetHeadFamily(int32_t headTypeId) {
    if (std::find(std::begin(kSptHeadTypes), std::end(kSptHeadTypes), headTypeId) != std::end(kSptHeadTypes))
        return HEAD_FAMILY_SPT;
    return FindEpsonEditSet(headTypeId) ? HEAD_FAMILY_EPSON : HEAD_FAMILY_NONE;
}

const std::vector<DotModeField>& DotModeFields() {
    // Built once, on the first call, and kept for the life of the program, so the references and
    // pointers handed out by PhaseField and FindDotModeField stay valid.
    static const std::vector<DotModeField> fields = BuildFields();
    return fields;
}

const DotModeField& PhaseField(PhaseValue value, int phase) {
    const size_t row = static_cast<size_t>(value);
    // The phase fields start after the 22 single ones, six per phase: kActOffStart (2) of phase 3
    // is field 22 + 18 + 2 = 42. A phase of 6 or more gives an index of 58 or beyond, and at
    // throws std::out_of_range.
    return DotModeFields().at(std::size(kSingleRows) + std::size(kPhaseRows) * static_cast<size_t>(phase) + row);
}

// Linear search over the 58 fields, comparing keys exactly and with case; no two keys are equal,
// so the first match is the only one.
const DotModeField* FindDotModeField(const std::string& key) {
    for (const DotModeField& field : DotModeFields()) {
        if (field.key == key) return &field;
    }
    return nullptr;
}

uint32_t GetFieldValue(const DOT_MODE_PARAM& param, const DotModeField& field) {
    // Reads through the byte offset; memcpy copies the bytes without a typed load through a
    // possibly misaligned pointer.
    const auto* at = reinterpret_cast<const unsigned char*>(&param) + field.offset;
    switch (field.bits) {
    case 8: return *at;
    case 16: {
        uint16_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    // Any width other than 8 or 16 reads four bytes.
    default: {
        uint32_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    }
}

void SetFieldValue(DOT_MODE_PARAM& param, const DotModeField& field, uint32_t value) {
    auto* at = reinterpret_cast<unsigned char*>(&param) + field.offset;
    switch (field.bits) {
    // A narrower field keeps only the low bits: 0x12345 stores 0x45 in an 8-bit field and 0x2345
    // in a 16-bit one.
    case 8: *at = static_cast<uint8_t>(value); break;
    case 16: {
        const auto low = static_cast<uint16_t>(value);
        std::memcpy(at, &low, sizeof low);
        break;
    }
    default: std::memcpy(at, &value, sizeof value); break;
    }
}

// A field of the other family is never editable: an Spt head accepts only Spt fields, and each
// Epson key set names only Epson fields.
bool IsFieldEditable(int32_t headTypeId, const DotModeField& field) {
    switch (GetHeadFamily(headTypeId)) {
    case HEAD_FAMILY_SPT: return field.family == HEAD_FAMILY_SPT;
    case HEAD_FAMILY_EPSON: {
        // Not null here, because GetHeadFamily returns HEAD_FAMILY_EPSON only when
        // FindEpsonEditSet has found the ID.
        const EpsonEditSet* set = FindEpsonEditSet(headTypeId);
        // Null slots are skipped before the comparison, which compares the key text rather than
        // pointers.
        return std::any_of(std::begin(set->keys), std::end(set->keys),
                           [&](const char* key) { return key && field.key == key; });
    }
    default: return false;
    }
}

}  // namespace quorvel
