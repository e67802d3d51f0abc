/*
 * Adds and removes head types and dot modes in place in the fixed arrays of a parameter set,
 * keeping each count equal to the number of leading entries in use. Each addition clears the new
 * slot before filling it. Each deletion closes the gap with RemoveAt and clears the freed slot.
 */
#include "waveparam/model/param_set_edits.h"

#include <algorithm>
#include <cstring>

#include "common/fixed_text.h"

namespace quorvel {

namespace {

// Moves the entries after `index` of the first `count` up one place and
// clears the freed last one, so no stale entry can reappear in a new one.
template <class T>
void RemoveAt(T* entries, int count, int index) {
    // With count 4 and index 1, entries 2 and 3 move to 1 and 2, and entry 3 is then zeroed.
    std::move(entries + index + 1, entries + count, entries + index);
    std::memset(static_cast<void*>(&entries[count - 1]), 0, sizeof(T));
}

}  // namespace

bool HasRoomForHeadType(const CPrintWaveParamSet& set) {
    // A negative count leaves no room, just as a full set does.
    return set.m_nHeadTypeNums >= 0 && set.m_nHeadTypeNums < kMaxHeadTypes;
}

bool HasRoomForDotMode(const PRINT_WAVE_PARAM& head) {
    return head.nPrintDotModeNum >= 0 && head.nPrintDotModeNum < kMaxDotModes;
}

int AddHeadType(CPrintWaveParamSet& set, int32_t id, std::string_view name) {
    if (!HasRoomForHeadType(set)) return -1;
    const int index = set.m_nHeadTypeNums;
    PRINT_WAVE_PARAM& head = set.m_arrHeadType[index];
    // Clearing zeroes the dot-mode count and any dot modes left over from a deleted head type.
    std::memset(static_cast<void*>(&head), 0, sizeof head);
    SetHeadType(head, id, name);
    ++set.m_nHeadTypeNums;
    return index;
}

void SetHeadType(PRINT_WAVE_PARAM& head, int32_t id, std::string_view name) {
    head.nHeadTypeID = id;
    CopyFixedText(head.szHeadName, name);
}

bool DeleteHeadType(CPrintWaveParamSet& set, int index) {
    // A count above kMaxHeadTypes is refused as well, so RemoveAt never reaches beyond the array.
    if (index < 0 || index >= set.m_nHeadTypeNums || set.m_nHeadTypeNums > kMaxHeadTypes) return false;
    RemoveAt(set.m_arrHeadType, set.m_nHeadTypeNums, index);
    --set.m_nHeadTypeNums;
    return true;
}

int AddDotMode(PRINT_WAVE_PARAM& head, std::string_view name) {
    if (!HasRoomForDotMode(head)) return -1;
    const int index = head.nPrintDotModeNum;
    DOT_MODE_PARAM& mode = head.arrDotMode[index];
    std::memset(static_cast<void*>(&mode), 0, sizeof mode);
    CopyFixedText(mode.szWaveName, name);
    ++head.nPrintDotModeNum;
    return index;
}

bool DeleteDotMode(PRINT_WAVE_PARAM& head, int index) {
    if (index < 0 || index >= head.nPrintDotModeNum || head.nPrintDotModeNum > kMaxDotModes) return false;
    RemoveAt(head.arrDotMode, head.nPrintDotModeNum, index);
    --head.nPrintDotModeNum;
    return true;
}

}  // namespace quorvel
