// The template set: the current mask pair (A and B) and its geometry, the
// fog-T pair, the system-data buffers and the template flags. Loaders and
// builders replace the current pair; the getters and copy operations report
// whichever ran last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "quorvel/core_data_param.h"

namespace quorvel {

// An owned byte array that knows its size, so that no copy reads past it.
class MaskBuffer {
public:
    // Replaces the contents with `bytes` bytes of `fill`; false when memory
    // runs out (the buffer is then empty).
    bool Allocate(size_t bytes, uint8_t fill = 0);
    void Release();
    uint8_t* Data() const { return m_data.get(); }
    size_t Size() const { return m_size; }
    bool Empty() const { return m_data == nullptr; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
};

class TemplateSet {
public:
    TemplateSet() = default;
    TemplateSet(const TemplateSet&) = delete;
    TemplateSet& operator=(const TemplateSet&) = delete;

    void SetCoreDataParam(CoreDataParam* param) { m_pCoreDataParam = param; }
    const CoreDataParam* Param() const { return m_pCoreDataParam; }

    int GetTemplateDataByMode(uint8_t* dstA, uint8_t* dstB, uint8_t mode, int dstLines);
    uint8_t* GetTemplateData(uint8_t* dstA, uint8_t* dstB, int width, int expanded);
    int FreeTemplateData();
    int FreeFogTData();
    int FreeSysDataBuffers();
    uint8_t* GetFogTDataA() const { return m_pFogTA.Data(); }
    uint8_t* GetFogTDataB() const { return m_pFogTB.Data(); }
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
    // Lines of each mask copy GetTemplateDataByMode hands out for the current
    // pair, which the strip masks may read: 16 more than the template's for
    // padded WAVE masks when the record asks for them, twice the template's
    // for double-height fog masks, else the template's own.
    int GetMaskCopyLines() const;

    // Read back by tests and by the host's own checks.
    uint8_t GetThreadMaskEnable() const { return m_bMaskEnable; }
    uint16_t GetFogPercent() const { return m_wFogPercent; }
    uint16_t GetFogLines() const { return m_wFogLines; }
    uint16_t GetHeadLines() const { return m_wHeadLines; }

private:
    // Steps shared by the loaders and builders.
    void SetGeometry(int width, int lines);
    bool AllocatePair(size_t bytes, bool doubleHeight = false);
    int ReadPairFiles(const char* folder, const std::string& nameA, const std::string& nameB, size_t bytes);
    bool StoreFogLines(int64_t headLines, int64_t lines);
    int GenerateFogPair(int lines);
    bool ReadFogCache(int64_t headLines, uint8_t mode);
    int GenerateDoubleHeight();

    CoreDataParam* m_pCoreDataParam = nullptr;
    int m_nWidth = 0;
    int m_nLines = 0;
    int m_nLineBytes = 0;
    uint16_t m_wLines = 0;
    MaskBuffer m_pMaskA;
    MaskBuffer m_pMaskB;
    bool m_doubleHeight = false;  // the pair holds 2 x m_nLines lines (fog mode 1)
    MaskBuffer m_pFogTA;
    MaskBuffer m_pFogTB;
    // No operation fills these; they exist for the slots that hand them out.
    MaskBuffer m_pSysBuf0;
    MaskBuffer m_pSysBuf1;
    MaskBuffer m_pSysBuf2;
    uint8_t m_bMaskEnable = 0;
    uint8_t m_byFlagA = 0;  // stored for the host, read by nothing here
    int m_nWaveClass = 0;
    uint8_t m_byFlagB = 0;  // stored for the host, read by nothing here
    uint16_t m_wFogPercent = 0;
    uint16_t m_wFogLines = 0;
    uint16_t m_wHeadLines = 0;
};

}  // namespace quorvel
