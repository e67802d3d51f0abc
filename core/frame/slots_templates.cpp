// Slots of the template set.
#include "frame/core_layer.h"

namespace quorvel {

// Forwards to m_templates, as every slot in this file does. The arguments pass through unchanged,
// and the template set's result is returned as is.
int CQuorvelCoreLayer::GetTemplateDataByMode(uint8_t* dstA, uint8_t* dstB, uint8_t mode, int dstLines) {
    return m_templates.GetTemplateDataByMode(dstA, dstB, mode, dstLines);
}
uint8_t* CQuorvelCoreLayer::GetTemplateData(uint8_t* dstA, uint8_t* dstB, int width, int expanded) {
    return m_templates.GetTemplateData(dstA, dstB, width, expanded);
}
// Each Free slot hands back the template set's int result without inspecting it.
int CQuorvelCoreLayer::FreeTemplateData() { return m_templates.FreeTemplateData(); }
int CQuorvelCoreLayer::FreeFogTData() { return m_templates.FreeFogTData(); }
int CQuorvelCoreLayer::FreeSysDataBuffers() { return m_templates.FreeSysDataBuffers(); }
uint8_t* CQuorvelCoreLayer::GetFogTDataA() { return m_templates.GetFogTDataA(); }
uint8_t* CQuorvelCoreLayer::GetFogTDataB() { return m_templates.GetFogTDataB(); }
// The three system buffers are reached through one indexed getter, with indices 0, 1 and 2 fixed
// by the slot.
uint8_t* CQuorvelCoreLayer::GetSysDataBuffer0() { return m_templates.GetSysDataBuffer(0); }
uint8_t* CQuorvelCoreLayer::GetSysDataBuffer1() { return m_templates.GetSysDataBuffer(1); }
uint8_t* CQuorvelCoreLayer::GetSysDataBuffer2() { return m_templates.GetSysDataBuffer(2); }
int CQuorvelCoreLayer::LoadBandData(uint8_t* dst, int lines) { return m_templates.LoadBandData(dst, lines); }
int CQuorvelCoreLayer::LoadMidData(uint8_t* dst, int wanted, int total, uint8_t index, uint16_t mode) {
    return m_templates.LoadMidData(dst, wanted, total, index, mode);
}
int CQuorvelCoreLayer::LoadWaveTemplate() { return m_templates.LoadWaveTemplate(); }
// The int argument is not passed on. The template set's call takes no arguments, so every value
// leads to the same call.
int CQuorvelCoreLayer::BuildFogTemplateByKind(int) { return m_templates.BuildFogTemplateByKind(); }
int CQuorvelCoreLayer::BuildFogTemplate(uint16_t divisor, uint8_t mode) {
    return m_templates.BuildFogTemplate(divisor, mode);
}
int CQuorvelCoreLayer::LoadThreadTemplate(int set) { return m_templates.LoadThreadTemplate(set); }
int CQuorvelCoreLayer::BuildFogTemplateByWidth(uint16_t divisor) {
    return m_templates.BuildFogTemplateByWidth(divisor);
}
// Only mode reaches the template set; the leading int argument is dropped.
int CQuorvelCoreLayer::BuildFogTTemplate(int, uint8_t mode) { return m_templates.BuildFogTTemplate(mode); }
int CQuorvelCoreLayer::BuildFogLineTemplate(uint16_t lines, int expanded) {
    return m_templates.BuildFogLineTemplate(lines, expanded);
}
// The setters return nothing, so whatever the template set does with the flag or class is not
// reported to the caller.
void CQuorvelCoreLayer::SetThreadMaskEnable(uint8_t enable) { m_templates.SetThreadMaskEnable(enable); }
void CQuorvelCoreLayer::SetTemplateFlagA(uint8_t flag) { m_templates.SetTemplateFlagA(flag); }
void CQuorvelCoreLayer::SetWaveTemplateClass(int waveClass) { m_templates.SetWaveTemplateClass(waveClass); }
void CQuorvelCoreLayer::SetTemplateFlagB(uint8_t flag) { m_templates.SetTemplateFlagB(flag); }
// The height comes back as uint16_t, while line bytes, lines and width come back as int.
int CQuorvelCoreLayer::GetTemplateLineBytes() { return m_templates.GetTemplateLineBytes(); }
uint16_t CQuorvelCoreLayer::GetTemplateHeight() { return m_templates.GetTemplateHeight(); }
int CQuorvelCoreLayer::GetTemplateLines() { return m_templates.GetTemplateLines(); }
int CQuorvelCoreLayer::GetTemplateWidth() { return m_templates.GetTemplateWidth(); }

}  // namespace quorvel
