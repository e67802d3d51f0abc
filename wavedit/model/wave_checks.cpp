#include "wavedit/model/wave_checks.h"

#include <cstdio>

#include "common/c_number.h"
#include "common/fixed_text.h"

namespace quorvel {

namespace {

bool NameInUse(const CWaveTable& table, std::string_view name, int editIndex)
{
    for (int i = 0; i < table.uiWaveCount; ++i) {
        if (i != editIndex && FixedText(table.m_arrWave[i].szWaveName) == name)
            return true;
    }
    return false;
}

int NodeLimit(const CWaveTable& table, int editIndex)
{
    return editIndex < 0 ? table.NodesFitAppended() : table.NodesFitEdited(editIndex);
}

}  // namespace

std::optional<WaveCheckFailure> CheckWaveNameAndCount(const CWaveTable& table, std::string_view name,
                                                      std::string_view nodeCountText, int editIndex)
{
    using Field = WaveDialogField;
    if (name.empty())
        return WaveCheckFailure{"请输入波形的名字!", Field::kName};
    if (name.size() >= sizeof(WAVE_RECORD::szWaveName))
        return WaveCheckFailure{"波形名字不能超过259个字节!", Field::kName};
    if (NameInUse(table, name, editIndex))
        return WaveCheckFailure{"已存在相同的波形名字!", Field::kName};
    if (nodeCountText.empty())
        return WaveCheckFailure{"请输入波形的节点数!", Field::kNodeCount};
    const int count = AtoiSaturated(nodeCountText);
    if (count <= 0)
        return WaveCheckFailure{"节点数必需大于0!", Field::kNodeCount};
    // The message names the largest count accepted, as it does for 32.
    const int limit = NodeLimit(table, editIndex);
    if (count > limit) {
        char message[64];
        std::snprintf(message, sizeof message, "节点数必需小于%d!", limit);
        return WaveCheckFailure{message, Field::kNodeCount};
    }
    return std::nullopt;
}

}  // namespace quorvel
