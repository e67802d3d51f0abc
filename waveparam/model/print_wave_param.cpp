/*
 * Loads and saves a CPrintWaveParamSet as INI text. GENERAL_PARAMS holds the head-type count, and
 * one section per head type holds its ID, dot-mode count and name. One section per dot mode holds
 * every field of DotModeFields plus the mode's name. Saving reads the existing file first and sets
 * only its own keys on top of it, so the file's other lines and sections are written back.
 */
#include "waveparam/model/print_wave_param.h"

#include <algorithm>
#include <cstring>

#include "common/fixed_text.h"
#include "common/ini_file.h"
#include "waveparam/model/dot_mode_fields.h"

namespace quorvel {

namespace {

constexpr const char* kGeneralSection = "GENERAL_PARAMS";

// The parameter tool's files may begin with a byte-order mark.
CIniFile OpenParamFile(const std::string& path) {
    CIniFile ini(CIniFile::ByteOrderMark::kSkip);
    ini.SetFileName(path);
    ini.ReadIniFile();
    return ini;
}

void LoadDotMode(const CIniFile& ini, const std::string& section, DOT_MODE_PARAM& mode) {
    for (const DotModeField& field : DotModeFields())
        SetFieldValue(mode, field, static_cast<uint32_t>(ini.GetInt(section, field.key, 0)));
    CopyFixedText(mode.szWaveName, ini.GetString(section, "szWaveName", ""));
}

void SaveDotMode(CIniFile& ini, const std::string& section, const DOT_MODE_PARAM& mode) {
    // 32-bit fields go out as signed decimals, so all bits set is "-1".
    for (const DotModeField& field : DotModeFields())
        ini.SetInt(section, field.key, static_cast<int32_t>(GetFieldValue(mode, field)));
    ini.SetString(section, "szWaveName", FixedText(mode.szWaveName));
}

}  // namespace

std::string HeadTypeSection(int headType) { return "PRINT_WAVE_PARAM_" + std::to_string(headType); }

// Head type 2, dot mode 3 gives "PRINT_WAVE_PARAM_2_DOT_MODE_3".
std::string DotModeSection(int headType, int dotMode) {
    return HeadTypeSection(headType) + "_DOT_MODE_" + std::to_string(dotMode);
}

// Zeroes every head type, dot mode and name, so a set that has not been loaded reads as all zeros.
CPrintWaveParamSet::CPrintWaveParamSet() { std::memset(m_arrHeadType, 0, sizeof m_arrHeadType); }

void CPrintWaveParamSet::LoadParamFile(const std::string& path) {
    const CIniFile ini = OpenParamFile(path);
    // A count of 200 in the file becomes 128 and -5 becomes 0, so the loop stays within
    // m_arrHeadType.
    m_nHeadTypeNums = std::clamp(ini.GetInt(kGeneralSection, "nHeadTypeNums", 0), 0, kMaxHeadTypes);
    for (int i = 0; i < m_nHeadTypeNums; ++i) {
        PRINT_WAVE_PARAM& head = m_arrHeadType[i];
        const std::string section = HeadTypeSection(i);
        head.nHeadTypeID = ini.GetInt(section, "nHeadTypeID", 0);
        head.nPrintDotModeNum = std::clamp(ini.GetInt(section, "nPrintDotModeNum", 0), 0, kMaxDotModes);
        CopyFixedText(head.szHeadName, ini.GetString(section, "szHeadName", ""));
        for (int j = 0; j < head.nPrintDotModeNum; ++j) LoadDotMode(ini, DotModeSection(i, j), head.arrDotMode[j]);
    }
}

bool CPrintWaveParamSet::SaveParamFile(const std::string& path) const {
    CIniFile ini = OpenParamFile(path);
    ini.SetInt(kGeneralSection, "nHeadTypeNums", m_nHeadTypeNums);
    // The loops clamp the counts, so a value out of range never indexes beyond the arrays.
    const int heads = std::clamp(m_nHeadTypeNums, 0, kMaxHeadTypes);
    for (int i = 0; i < heads; ++i) {
        const PRINT_WAVE_PARAM& head = m_arrHeadType[i];
        const std::string section = HeadTypeSection(i);
        ini.SetInt(section, "nHeadTypeID", head.nHeadTypeID);
        ini.SetInt(section, "nPrintDotModeNum", head.nPrintDotModeNum);
        ini.SetString(section, "szHeadName", FixedText(head.szHeadName));
        const int modes = std::clamp(head.nPrintDotModeNum, 0, kMaxDotModes);
        for (int j = 0; j < modes; ++j) SaveDotMode(ini, DotModeSection(i, j), head.arrDotMode[j]);
    }
    return ini.WriteIniFile();
}

}  // namespace quorvel
