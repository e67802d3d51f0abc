/*
 * Holds the widget-free checks of the wave dialogs. CheckWave tests the name first and the node
 * count second, stopping at the first failure and returning its message with the field to focus.
 * RefuseNewWave says why the table has no room for another wave.
 */
#include "wavedit/ui/wave_checks.h"

#include <cstdio>

#include "common/c_number.h"
#include "common/fixed_text.h"

namespace fentaro {

namespace {

// Only the first uiWaveCount entries are compared, bounded by kMaxWaves. Skipping skipIndex lets
// an edited wave keep its own name.
bool NameInUse(const quorvel::CWaveTable& table, const std::string& name, int skipIndex) {
    for (int i = 0; i < table.uiWaveCount && i < quorvel::kMaxWaves; ++i)
        if (i != skipIndex && quorvel::FixedText(table.m_arrWave[i].szWaveName) == name) return true;
    return false;
}

WaveCheck Refused(std::string message, WaveField focus) {
    return {std::move(message), focus, 0};
}

}  // namespace

std::string Formatted(const char* pattern, int number) {
    char text[128];
    // snprintf cuts any longer result to 127 bytes plus the terminator.
    std::snprintf(text, sizeof text, pattern, number);
    return text;
}

WaveCheck CheckWave(const quorvel::CWaveTable& table, const std::optional<std::string>& name,
                    std::string_view countText, int skipIndex, int nodesFit) {
    if (name && name->empty()) return Refused("请输入波形的名字!", WaveField::Name);
    if (!name) return Refused("波形的名字中含有无法保存的字符!", WaveField::Name);
    // The name must leave one byte of the fixed field for the terminator, so the reported maximum
    // is the field size minus one.
    if (name->size() >= sizeof(quorvel::WAVE_RECORD::szWaveName))
        return Refused(Formatted("波形的名字太长,最多%d个字节!", static_cast<int>(sizeof(quorvel::WAVE_RECORD::szWaveName)) - 1),
                       WaveField::Name);
    if (NameInUse(table, *name, skipIndex)) return Refused("已存在相同的波形名字!", WaveField::Name);
    if (countText.empty()) return Refused("请输入波形的节点数!", WaveField::NodeCount);
    // The conversion saturates, so a huge typed number fails the kMaxNodes check instead of
    // wrapping into range.
    const int count = quorvel::AtoiSaturated(countText);
    if (count <= 0) return Refused("节点数必需大于0!", WaveField::NodeCount);
    if (count > quorvel::kMaxNodes) return Refused(Formatted("节点数必需小于%d!", quorvel::kMaxNodes), WaveField::NodeCount);
    // This test comes after the kMaxNodes test, so a count above both limits gets the kMaxNodes
    // message.
    if (count > nodesFit)
        return Refused(Formatted("波形文件空间不足,节点数最多为%d!", nodesFit), WaveField::NodeCount);
    return {std::string(), WaveField::None, count};
}

std::string RefuseNewWave(const quorvel::CWaveTable& table) {
    // A full vector is reported before lack of space in the image.
    if (table.FreeVectorEntries() == 0)
        return Formatted("已有%d个波形,无法再新建波形!", quorvel::kVectorEntries);
    if (table.NodesFitAppended() == 0) return "波形文件已满,无法再新建波形!";
    return {};
}

}  // namespace fentaro
