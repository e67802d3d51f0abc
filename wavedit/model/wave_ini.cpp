#include <algorithm>

#include "common/fixed_text.h"
#include "common/ini_file.h"
#include "wavedit/model/wave_table.h"

namespace quorvel {

namespace {

constexpr const char* kMainSection = "PARAMS_MAIN";

std::string WaveSection(int number)
{
    return "PARAMS_WAVE" + std::to_string(number);
}

std::string NodeKey(const char* name, int node)
{
    return name + std::to_string(node);
}

// The waveform editor reads its INI from the first byte, mark or not.
CIniFile OpenWaveIni(const std::string& path)
{
    CIniFile ini(CIniFile::ByteOrderMark::kRead);
    ini.SetFileName(path);
    ini.ReadIniFile();
    return ini;
}

void LoadRecord(const CIniFile& ini, const std::string& section, WAVE_RECORD& record)
{
    auto get = [&](const std::string& key) { return ini.GetInt(section, key, 0); };
    CopyFixedText(record.szWaveName, ini.GetString(section, "szWaveName", ""));
    record.uiDataActualAddress = static_cast<uint32_t>(get("uiDataActualAddress"));
    record.uiVectorActualAddress = static_cast<uint32_t>(get("uiVectorActualAddress"));
    record.byStartAddress = static_cast<uint8_t>(get("byStartAddress"));
    // A wave has room for 32 nodes; a larger count is held to that.
    record.byNodeCount = std::min<uint8_t>(static_cast<uint8_t>(get("byNodeCount")), kMaxNodes);
    record.byReserve1 = static_cast<uint8_t>(get("byReserve1"));
    record.byReserve2 = static_cast<uint8_t>(get("byReserve2"));
    for (int j = 1; j <= kMaxNodes; ++j) {
        record.wValue[j - 1] = static_cast<uint16_t>(get(NodeKey("wValue", j)));
        record.wSampling[j - 1] = static_cast<uint16_t>(get(NodeKey("wSampling", j)));
        record.nValueOffset[j - 1] = static_cast<int16_t>(get(NodeKey("nValueOffset", j)));
    }
}

void SaveRecord(CIniFile& ini, const std::string& section, const WAVE_RECORD& record)
{
    auto set = [&](const std::string& key, int value) { ini.SetInt(section, key, value); };
    ini.SetString(section, "szWaveName", FixedText(record.szWaveName));
    set("uiDataActualAddress", static_cast<int32_t>(record.uiDataActualAddress));
    set("uiVectorActualAddress", static_cast<int32_t>(record.uiVectorActualAddress));
    set("byStartAddress", record.byStartAddress);
    set("byNodeCount", record.byNodeCount);
    set("byReserve1", record.byReserve1);
    set("byReserve2", record.byReserve2);
    for (int j = 1; j <= kMaxNodes; ++j) {
        set(NodeKey("wValue", j), record.wValue[j - 1]);
        set(NodeKey("wSampling", j), record.wSampling[j - 1]);
        set(NodeKey("nValueOffset", j), record.nValueOffset[j - 1]);
    }
}

}  // namespace

// Every record is overwritten, used or not, and addresses are taken as the
// INI gives them (the image builder leaves out what would fall outside the
// image). The wave count is held to 0..64.
void CWaveTable::LoadWaveIni(const std::string& path)
{
    const CIniFile ini = OpenWaveIni(path);
    uiWaveCount = std::clamp(ini.GetInt(kMainSection, "uiWaveCount", 0), 0, kMaxWaves);
    CopyFixedText(szSavePath, ini.GetString(kMainSection, "szSavePath", ""));
    for (int k = 1; k <= kMaxWaves; ++k)
        LoadRecord(ini, WaveSection(k), m_arrWave[k - 1]);
}

bool CWaveTable::SaveWaveIni(const std::string& path) const
{
    CIniFile ini = OpenWaveIni(path);
    ini.SetInt(kMainSection, "uiWaveCount", uiWaveCount);
    ini.SetString(kMainSection, "szSavePath", FixedText(szSavePath));
    for (int k = 1; k <= kMaxWaves; ++k)
        SaveRecord(ini, WaveSection(k), m_arrWave[k - 1]);
    return ini.WriteIniFile();
}

}  // namespace quorvel
