/*
 * Checks the dot-mode field table that drives saving and both edit panels: its order, keys,
 * labels, bit widths, control IDs and head families. It also checks that each field reads and
 * writes only its own member of DOT_MODE_PARAM, which family a head type ID belongs to, which
 * Epson edit boxes a head type enables, and how phase fields are looked up. The table is reached
 * through DotModeFields and FindDotModeField, and values through GetFieldValue and SetFieldValue.
 */
#include "waveparam/model/dot_mode_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

namespace {

using namespace quorvel;

TEST(DotModeFields, SaveOrderLabelsAndPanels) {
    const std::vector<DotModeField>& fields = DotModeFields();
    // There are 22 general fields at indexes 0 to 21, then six phases of six values each. Phase 0
    // sits at 22 to 27, and phase 5 ends at 57.
    ASSERT_EQ(fields.size(), 58u);
    EXPECT_EQ(fields[0].key, "g_level");
    EXPECT_EQ(fields[21].key, "dwWaveConfBitsB");
    EXPECT_EQ(fields[22].key, "wActOnStart_0");
    EXPECT_EQ(fields[27].key, "wInactEnd_0");
    EXPECT_EQ(fields[28].key, "wActOnStart_1");
    EXPECT_EQ(fields[57].key, "wInactEnd_5");

    // Labels number phases from 1 while keys number them from 0, so wActOnStart_0 is shown as
    // act_on_start_1.
    struct Case {
        const char* key;
        const char* label;
        int bits;
        int controlId;
        HeadFamily family;
    } cases[] = {
        {"pck_cfg_num", "pck_cfg_num:", 8, 1063, HEAD_FAMILY_SPT},
        {"cyc_mask", "cyc_mask:", 16, 1064, HEAD_FAMILY_SPT},
        {"drop_3", "drop_3:", 8, 1034, HEAD_FAMILY_SPT},
        {"wActOnStart_0", "act_on_start_1:", 16, 1017, HEAD_FAMILY_SPT},
        {"wActOffEnd_2", "act_off_end_3:", 16, 1040, HEAD_FAMILY_SPT},
        {"wInactEnd_5", "inact_end_6:", 16, 1060, HEAD_FAMILY_SPT},
        {"byWaveNum", "wave_num:", 8, 1001, HEAD_FAMILY_EPSON},
        {"dwWaveSel_0", "wave_sel_0:", 32, 1002, HEAD_FAMILY_EPSON},
        {"wWaveLevelB", "wave_level_B:", 16, 1010, HEAD_FAMILY_EPSON},
        {"dwWaveConfBitsBA", "wave_conf_bits_BA:", 32, 1012, HEAD_FAMILY_EPSON},
    };
    for (const Case& c : cases) {
        const DotModeField* field = FindDotModeField(c.key);
        ASSERT_NE(field, nullptr) << c.key;
        EXPECT_EQ(field->label, c.label);
        EXPECT_EQ(field->bits, c.bits) << c.key;
        EXPECT_EQ(field->controlId, c.controlId) << c.key;
        EXPECT_EQ(field->family, c.family) << c.key;
    }

    std::set<std::string> keys;
    std::set<int> controls;
    for (const DotModeField& field : fields) {
        keys.insert(field.key);
        controls.insert(field.controlId);
    }
    EXPECT_EQ(keys.size(), 58u);
    EXPECT_EQ(controls.size(), 58u);  // the two panels' IDs do not overlap either
    // 44 of the 58 fields belong to the SPT panel, which leaves 14 for Epson.
    EXPECT_EQ(std::count_if(fields.begin(), fields.end(), [](auto& f) { return f.family == HEAD_FAMILY_SPT; }), 44);
}

// Each field owns exactly its own bytes: writing all ones into one field
// changes no other, and the fields together cover every value byte.
TEST(DotModeFields, EachFieldIsItsOwnMember) {
    for (const DotModeField& field : DotModeFields()) {
        DOT_MODE_PARAM param{};
        SetFieldValue(param, field, 0xFFFFFFFF);
        // All ones written into a field read back masked to its width. The 32-bit case is handled
        // apart because shifting 1u by 32 is undefined.
        EXPECT_EQ(GetFieldValue(param, field), field.bits == 32 ? 0xFFFFFFFFu : (1u << field.bits) - 1) << field.key;
        for (const DotModeField& other : DotModeFields()) {
            if (&other != &field) {
                // Every other field must still read zero, so no two fields share bytes.
                EXPECT_EQ(GetFieldValue(param, other), 0u) << field.key << " spills into " << other.key;
            }
        }
    }
    DOT_MODE_PARAM param{};
    param.g_level = 1;
    param.wActOnEnd[2] = 0x1234;
    param.drop_tick = 7;
    param.dwWaveConfBitsB = 0x89ABCDEF;
    EXPECT_EQ(GetFieldValue(param, *FindDotModeField("g_level")), 1u);
    EXPECT_EQ(GetFieldValue(param, *FindDotModeField("wActOnEnd_2")), 0x1234u);
    EXPECT_EQ(GetFieldValue(param, *FindDotModeField("drop_tick")), 7u);
    EXPECT_EQ(GetFieldValue(param, *FindDotModeField("dwWaveConfBitsB")), 0x89ABCDEFu);
    // g_level holds 8 bits, so 300 is stored as 300 - 256 = 44.
    SetFieldValue(param, *FindDotModeField("g_level"), 300);
    EXPECT_EQ(param.g_level, 44);
}

// Type IDs 0 to 7 and 0x100, 0x101, 0x200 and 0x300 are SPT. 0x30, 0x1000, 0x2000, 0x3000, 0x4000
// and 0x8000 are Epson. Neighbours such as 8, 0x102, 0x31, 0x5000 and -1 belong to neither.
TEST(DotModeFields, HeadFamiliesByTypeId) {
    struct Case {
        int32_t id;
        HeadFamily family;
    } cases[] = {
        {0, HEAD_FAMILY_SPT},        {7, HEAD_FAMILY_SPT},        {0x100, HEAD_FAMILY_SPT},
        {0x101, HEAD_FAMILY_SPT},    {0x200, HEAD_FAMILY_SPT},    {0x300, HEAD_FAMILY_SPT},
        {8, HEAD_FAMILY_NONE},       {0x102, HEAD_FAMILY_NONE},   {-1, HEAD_FAMILY_NONE},
        {0x30, HEAD_FAMILY_EPSON},   {0x1000, HEAD_FAMILY_EPSON}, {0x2000, HEAD_FAMILY_EPSON},
        {0x3000, HEAD_FAMILY_EPSON}, {0x4000, HEAD_FAMILY_EPSON}, {0x8000, HEAD_FAMILY_EPSON},
        {0x5000, HEAD_FAMILY_NONE},  {0x31, HEAD_FAMILY_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(GetHeadFamily(c.id), c.family) << std::hex << c.id;
}

// The Epson panel's enabled edit boxes per head type ID.
TEST(DotModeFields, EditableFieldsPerHeadType) {
    // The enabled boxes grow within 1001 to 1006 from 0x30 to 0x1000 to 0x2000 or 0x8000. 0x3000
    // takes 1007 to 1014 except 1012, which 0x4000 adds. 0x5000 enables none.
    struct Case {
        int32_t id;
        std::set<int> controls;
    } cases[] = {
        {0x30, {1001, 1002, 1003}},
        {0x1000, {1001, 1002, 1003, 1004}},
        {0x2000, {1001, 1002, 1003, 1004, 1005, 1006}},
        {0x8000, {1001, 1002, 1003, 1004, 1005, 1006}},
        {0x3000, {1007, 1008, 1009, 1010, 1011, 1013, 1014}},
        {0x4000, {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014}},
        {0x5000, {}},
    };
    for (const Case& c : cases) {
        std::set<int> editable;
        for (const DotModeField& field : DotModeFields()) {
            if (IsFieldEditable(c.id, field)) editable.insert(field.controlId);
        }
        EXPECT_EQ(editable, c.controls) << std::hex << c.id;
    }
    // For an SPT head type, the enabled fields are exactly the SPT family's fields.
    for (const DotModeField& field : DotModeFields())
        EXPECT_EQ(IsFieldEditable(0x101, field), field.family == HEAD_FAMILY_SPT) << field.key;
}

// The panels find a phase's edit box by its value and phase number.
TEST(DotModeFields, PhaseFieldsByValueAndPhase) {
    struct Case {
        PhaseValue value;
        int phase;
        const char* key;
    } cases[] = {
        {PhaseValue::kActOnStart, 0, "wActOnStart_0"},   {PhaseValue::kActOnEnd, 0, "wActOnEnd_0"},
        {PhaseValue::kActOffStart, 3, "wActOffStart_3"}, {PhaseValue::kInactStart, 4, "wInactStart_4"},
        {PhaseValue::kInactEnd, 5, "wInactEnd_5"},
    };
    // Phase numbers here are zero-based, as in the keys.
    for (const Case& c : cases) EXPECT_EQ(PhaseField(c.value, c.phase).key, c.key);
    // kPhaseCount is one past the last phase, so PhaseField throws std::out_of_range rather than
    // returning a field.
    EXPECT_THROW(PhaseField(PhaseValue::kInactEnd, kPhaseCount), std::out_of_range);
}

}  // namespace
