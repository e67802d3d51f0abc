#include "templates/template_set.h"

namespace quorvel {

// Template loading and generation are not built yet: every load or build
// reports failure and the set stays empty.

TemplateSet::~TemplateSet() {
    FreeTemplateData();
    FreeFogTData();
    FreeSysDataBuffers();
}

int TemplateSet::GetTemplateDataByMode(uint8_t*, uint8_t*, uint8_t, int) { return 0; }
uint8_t* TemplateSet::GetTemplateData(uint8_t*, uint8_t*, int, int) { return nullptr; }

int TemplateSet::FreeTemplateData() {
    delete[] m_pMaskA;
    delete[] m_pMaskB;
    m_pMaskA = m_pMaskB = nullptr;
    return 1;
}

int TemplateSet::FreeFogTData() {
    delete[] m_pFogTA;
    delete[] m_pFogTB;
    m_pFogTA = m_pFogTB = nullptr;
    return 1;
}

int TemplateSet::FreeSysDataBuffers() {
    for (auto& buffer : m_pSysBuf) {
        delete[] buffer;
        buffer = nullptr;
    }
    return 1;
}

uint8_t* TemplateSet::GetSysDataBuffer(int index) const {
    return index >= 0 && index < 3 ? m_pSysBuf[index] : nullptr;
}

int TemplateSet::LoadBandData(uint8_t*, int) { return 0; }
int TemplateSet::LoadMidData(uint8_t*, int, int, uint8_t, uint16_t) { return 0; }
int TemplateSet::LoadWaveTemplate() { return 0; }
int TemplateSet::BuildFogTemplateByKind() { return 0; }
int TemplateSet::BuildFogTemplate(uint16_t, uint8_t) { return 0; }
int TemplateSet::LoadThreadTemplate(int) { return 0; }
int TemplateSet::BuildFogTemplateByWidth(uint16_t) { return 0; }
int TemplateSet::BuildFogTTemplate(uint8_t) { return 0; }
int TemplateSet::BuildFogLineTemplate(uint16_t, int) { return 0; }

}  // namespace quorvel
