// The print-wave parameter set: head types, each with its dot modes and every
// dot mode's drive parameters, as the parameter file holds them.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

constexpr int kMaxHeadTypes = 128;
constexpr int kMaxDotModes = 16;
constexpr int kPhaseCount = 6;

// One dot mode. The fields from g_level to drop_tick drive heads of the Spt
// family, those from byWaveNum to dwWaveConfBitsB heads of the Epson family;
// every dot mode carries both sets.
struct DOT_MODE_PARAM {
    uint8_t g_level;
    uint8_t pck_cfg_num;
    uint16_t cyc_mask;
    uint16_t wActOnStart[kPhaseCount];
    uint16_t wActOnEnd[kPhaseCount];
    uint16_t wActOffStart[kPhaseCount];
    uint16_t wActOffEnd[kPhaseCount];
    uint16_t wInactStart[kPhaseCount];
    uint16_t wInactEnd[kPhaseCount];
    uint8_t drop_0;
    uint8_t drop_1;
    uint8_t drop_2;
    uint8_t drop_3;
    uint8_t drop_tick;
    uint8_t byWaveNum;
    uint8_t byWaveChmask;
    uint16_t wWaveLevel;
    uint32_t dwWaveSel_0;
    uint32_t dwWaveSel_1;
    uint32_t dwWaveConfBits;
    uint8_t byWaveNumBA;
    uint8_t byWaveChmaskBA;
    uint16_t wWaveLevelA;
    uint16_t wWaveLevelB;
    uint32_t dwWaveSelBA;
    uint32_t dwWaveConfBitsBA;
    uint32_t dwWaveConfBitsA;
    uint32_t dwWaveConfBitsB;
    char szWaveName[260];
};

// One head type; dot modes from nPrintDotModeNum on are not in use.
struct PRINT_WAVE_PARAM {
    int32_t nHeadTypeID;
    int32_t nPrintDotModeNum;
    DOT_MODE_PARAM arrDotMode[kMaxDotModes];
    char szHeadName[260];
};

enum HeadFamily { HEAD_FAMILY_NONE, HEAD_FAMILY_SPT, HEAD_FAMILY_EPSON };

HeadFamily GetHeadFamily(int32_t headTypeId);

class CPrintWaveParamSet {
public:
    CPrintWaveParamSet();

    // Reads the counts and the entries the file gives; a file that cannot be
    // read gives a set without head types. Counts are held to 0..128 head
    // types and 0..16 dot modes, names to 259 bytes.
    void LoadParamFile(const std::string& path);

    // Updates the file in place, keeping every line it does not own. False
    // when the file could not be written; the old file is then left whole.
    bool SaveParamFile(const std::string& path) const;

    PRINT_WAVE_PARAM m_arrHeadType[kMaxHeadTypes];
    int32_t m_nHeadTypeNums = 0;
};

// Section names of the parameter file.
std::string HeadTypeSection(int headType);
std::string DotModeSection(int headType, int dotMode);

}  // namespace quorvel
