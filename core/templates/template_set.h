// The template set: the current mask pair and its geometry, the fog-T pair,
// the system-data buffers and the template flags.
#pragma once

#include <cstdint>

#include "quorvel/core_data_param.h"

namespace quorvel {

class TemplateSet {
public:
    TemplateSet() = default;
    ~TemplateSet();
    TemplateSet(const TemplateSet&) = delete;
    TemplateSet& operator=(const TemplateSet&) = delete;

    void SetCoreDataParam(CoreDataParam* param) { m_pCoreDataParam = param; }
    const CoreDataParam* Param() const { return m_pCoreDataParam; }

    int GetTemplateDataByMode(uint8_t* dstA, uint8_t* dstB, uint8_t mode, int dstLines);
    uint8_t* GetTemplateData(uint8_t* dstA, uint8_t* dstB, int width, int expanded);
    int FreeTemplateData();
    int FreeFogTData();
    int FreeSysDataBuffers();
    uint8_t* GetFogTDataA() const { return m_pFogTA; }
    uint8_t* GetFogTDataB() const { return m_pFogTB; }
    uint8_t* GetSysDataBuffer(int index) const;
    int LoadBandData(uint8_t* dst, int lines);
    int LoadMidData(uint8_t* dst, int wanted, int total, uint8_t index, uint16_t mode);
    int LoadWaveTemplate();
    int BuildFogTemplateByKind();
    int BuildFogTemplate(uint16_t divisor, uint8_t mode);
    int LoadThreadTemplate(int set);
    int BuildFogTemplateByWidth(uint16_t divisor);
    int BuildFogTTemplate(uint8_t mode);
    int BuildFogLineTemplate(uint16_t lines, int expanded);
    void SetThreadMaskEnable(uint8_t enable) { m_bMaskEnable = enable; }
    void SetTemplateFlagA(uint8_t flag) { m_byFlagA = flag; }
    void SetWaveTemplateClass(int waveClass) { m_nWaveClass = waveClass; }
    void SetTemplateFlagB(uint8_t flag) { m_byFlagB = flag; }
    int GetTemplateLineBytes() const { return m_nLineBytes; }
    uint16_t GetTemplateHeight() const { return m_wLines; }
    int GetTemplateLines() const { return m_nLines; }
    int GetTemplateWidth() const { return m_nWidth; }

private:
    CoreDataParam* m_pCoreDataParam = nullptr;
    int m_nWidth = 0;
    int m_nLines = 0;
    int m_nLineBytes = 0;
    uint16_t m_wLines = 0;
    uint8_t* m_pMaskA = nullptr;
    uint8_t* m_pMaskB = nullptr;
    uint8_t* m_pFogTA = nullptr;
    uint8_t* m_pFogTB = nullptr;
    uint8_t* m_pSysBuf[3] = {nullptr, nullptr, nullptr};
    uint8_t m_bMaskEnable = 0;
    uint8_t m_byFlagA = 0;
    uint8_t m_byFlagB = 0;
    int m_nWaveClass = 0;
};

}  // namespace quorvel
