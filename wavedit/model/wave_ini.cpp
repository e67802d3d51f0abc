#include <algorithm>
#include <bitset>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/c_number.h"
#include "common/fixed_text.h"
#include "common/ini_file.h"
#include "wavedit/model/wave_table.h"

namespace quorvel {

namespace {

constexpr const char* kMainSection = "PARAMS_MAIN";

std::string WaveSection(int number) { return "PARAMS_WAVE" + std::to_string(number); }

// The numeric keys of a wave section in the order they are written: the
// six vector keys, then value, sampling and value offset of node 1, of node
// 2 and so on. Built once; a load and a save use it for every record.
constexpr int kVectorKeys = 6;
constexpr int kNumericKeys = kVectorKeys + 3 * kMaxNodes;

const std::vector<std::string>& NumericKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> names = {"uiDataActualAddress", "uiVectorActualAddress",
                                          "byStartAddress",      "byNodeCount",
                                          "byReserve1",          "byReserve2"};
        for (int j = 1; j <= kMaxNodes; ++j) {
            for (const char* node : {"wValue", "wSampling", "nValueOffset"}) names.push_back(node + std::to_string(j));
        }
        return names;
    }();
    return keys;
}

// Key name -> its position in NumericKeys().
int NumericKeyIndex(std::string_view name) {
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> map;
        for (size_t i = 0; i < NumericKeys().size(); ++i) map.emplace(NumericKeys()[i], static_cast<int>(i));
        return map;
    }();
    const auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
}

void SetNumericField(WAVE_RECORD& record, int key, int value) {
    switch (key) {
    case 0: record.uiDataActualAddress = static_cast<uint32_t>(value); return;
    case 1: record.uiVectorActualAddress = static_cast<uint32_t>(value); return;
    case 2: record.byStartAddress = static_cast<uint8_t>(value); return;
    // A wave has room for 32 nodes; a larger count is held to that.
    case 3: record.byNodeCount = std::min<uint8_t>(static_cast<uint8_t>(value), kMaxNodes); return;
    case 4: record.byReserve1 = static_cast<uint8_t>(value); return;
    case 5: record.byReserve2 = static_cast<uint8_t>(value); return;
    }
    const int node = (key - kVectorKeys) / 3;
    switch ((key - kVectorKeys) % 3) {
    case 0: record.wValue[node] = static_cast<uint16_t>(value); return;
    case 1: record.wSampling[node] = static_cast<uint16_t>(value); return;
    default: record.nValueOffset[node] = static_cast<int16_t>(value); return;
    }
}

int NumericField(const WAVE_RECORD& record, int key) {
    switch (key) {
    case 0: return static_cast<int32_t>(record.uiDataActualAddress);
    case 1: return static_cast<int32_t>(record.uiVectorActualAddress);
    case 2: return record.byStartAddress;
    case 3: return record.byNodeCount;
    case 4: return record.byReserve1;
    case 5: return record.byReserve2;
    }
    const int node = (key - kVectorKeys) / 3;
    switch ((key - kVectorKeys) % 3) {
    case 0: return record.wValue[node];
    case 1: return record.wSampling[node];
    default: return record.nValueOffset[node];
    }
}

// The waveform editor reads its INI from the first byte, mark or not.
CIniFile OpenWaveIni(const std::string& path) {
    CIniFile ini(CIniFile::ByteOrderMark::kRead);
    ini.SetFileName(path);
    ini.ReadIniFile();
    return ini;
}

// Every field missing from the section reads as 0 (the name as empty); of
// a key given twice the first line counts, as a lookup would find it.
void LoadRecord(const CIniFile& ini, const std::string& section, WAVE_RECORD& record) {
    std::memset(&record, 0, sizeof record);
    std::bitset<kNumericKeys> seen;
    bool named = false;
    ini.ForEachKey(section, [&](std::string_view name, std::string_view value) {
        if (name == "szWaveName") {
            if (!named) CopyFixedText(record.szWaveName, value);
            named = true;
            return;
        }
        const int key = NumericKeyIndex(name);
        if (key < 0 || seen[static_cast<size_t>(key)]) return;
        seen[static_cast<size_t>(key)] = true;
        SetNumericField(record, key, AtoiSaturated(value));
    });
}

void SaveRecord(CIniFile& ini, const std::string& section, const WAVE_RECORD& record) {
    ini.SetString(section, "szWaveName", FixedText(record.szWaveName));
    for (int key = 0; key < kNumericKeys; ++key)
        ini.SetInt(section, NumericKeys()[static_cast<size_t>(key)], NumericField(record, key));
}

}  // namespace

// Every record is overwritten, used or not, and addresses are taken as the
// INI gives them (the image builder leaves out what would fall outside the
// image). The wave count is held to 0..64.
void CWaveTable::LoadWaveIni(const std::string& path) {
    const CIniFile ini = OpenWaveIni(path);
    uiWaveCount = std::clamp(ini.GetInt(kMainSection, "uiWaveCount", 0), 0, kMaxWaves);
    CopyFixedText(szSavePath, ini.GetString(kMainSection, "szSavePath", ""));
    for (int k = 1; k <= kMaxWaves; ++k) LoadRecord(ini, WaveSection(k), m_arrWave[k - 1]);
}

bool CWaveTable::SaveWaveIni(const std::string& path) const {
    CIniFile ini = OpenWaveIni(path);
    ini.SetInt(kMainSection, "uiWaveCount", uiWaveCount);
    ini.SetString(kMainSection, "szSavePath", FixedText(szSavePath));
    for (int k = 1; k <= kMaxWaves; ++k) SaveRecord(ini, WaveSection(k), m_arrWave[k - 1]);
    return ini.WriteIniFile();
}

}  // namespace quorvel
