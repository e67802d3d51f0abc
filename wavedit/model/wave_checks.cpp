/*
 * Validates a wave dialog's name and node-count text against the wave table in a fixed order and
 * returns the first refusal, with its message and the field to focus, or else the accepted count.
 * Checks stop at the first failure, so name errors always come before node-count errors.
 */
#include "wavedit/model/wave_checks.h"

#include <cstdio>

#include "common/c_number.h"
#include "common/fixed_text.h"

namespace quorvel {

namespace {

using Field = WaveDialogField;

bool NameInUse(const CWaveTable& table, std::string_view name, int editIndex) {
    // Also bounded by kMaxWaves, so a count above the record array never reads past it.
    for (int i = 0; i < table.uiWaveCount && i < kMaxWaves; ++i) {
        if (i != editIndex && FixedText(table.m_arrWave[i].szWaveName) == name) return true;
    }
    return false;
}

int NodesFit(const CWaveTable& table, int editIndex) {
    return editIndex < 0 ? table.NodesFitAppended() : table.NodesFitEdited(editIndex);
}

// "节点数必需小于%d!" and the other messages that carry a number.
std::string Formatted(const char* pattern, int number) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, number);
    return text;
}

WaveCheck Refused(std::string message, Field focus) { return {std::move(message), focus, 0}; }

}  // namespace

WaveCheck CheckWaveNameAndCount(const CWaveTable& table, const std::optional<std::string>& name,
                                std::string_view nodeCountText, int editIndex) {
    if (name && name->empty()) return Refused("请输入波形的名字!", Field::kName);
    if (!name) return Refused("波形的名字中含有无法保存的字符!", Field::kName);
    // One byte of the field is left for the terminating zero.
    constexpr int kNameBytes = static_cast<int>(sizeof(WAVE_RECORD::szWaveName)) - 1;
    if (name->size() > size_t{kNameBytes})
        return Refused(Formatted("波形的名字太长,最多%d个字节!", kNameBytes), Field::kName);
    if (NameInUse(table, *name, editIndex)) return Refused("已存在相同的波形名字!", Field::kName);
    if (nodeCountText.empty()) return Refused("请输入波形的节点数!", Field::kNodeCount);
    const int count = AtoiSaturated(nodeCountText);
    // Text that reads as no number, such as "abc", gives 0 and is refused here.
    if (count <= 0) return Refused("节点数必需大于0!", Field::kNodeCount);
    if (count > kMaxNodes) return Refused(Formatted("节点数必需小于%d!", kMaxNodes), Field::kNodeCount);
    const int fit = NodesFit(table, editIndex);
    if (count > fit) return Refused(Formatted("波形文件空间不足,节点数最多为%d!", fit), Field::kNodeCount);
    return {std::string(), Field::kNone, count};
}

std::string RefuseNewWave(const CWaveTable& table) {
    // A full vector table is reported before a full node area.
    if (table.FreeVectorEntries() == 0) return Formatted("已有%d个波形,无法再新建波形!", kVectorEntries);
    if (table.NodesFitAppended() == 0) return "波形文件已满,无法再新建波形!";
    return {};
}

}  // namespace quorvel
