// The template set's buffers, the copies it hands to the host and the
// loaders of the fixed ".tb" masks (pass masks and WAVE masks).
#include "templates/template_set.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/fault_guard.h"
#include "quorvel/head_geometry.h"
#include "templates/template_files.h"
#include "templates/thread_catalogue.h"

namespace quorvel {
namespace {

// WAVE masks carry this many lines more than their files: all-pass in A,
// all-block in B.
constexpr int kWaveExtraLines = 16;

struct WaveClass {
    int width;
    int lines;
    const char* prefixA;  // file name before the bit-depth digit
    const char* prefixB;
};
// By size class 0-2, 3-5 and above 5 (negative classes count as above 5).
const WaveClass kWaveClasses[] = {
    {96, 16, "2b", "1b"},
    {144, 24, "4b", "3b"},
    {192, 32, "6b", "5b"},
};

const WaveClass& ChooseWaveClass(int waveClass) {
    const unsigned size = static_cast<unsigned>(waveClass);
    return kWaveClasses[size <= 2 ? 0 : size <= 5 ? 1 : 2];
}

// Bytes of a mask line: the width in bits rounded up to whole 32-bit words.
int MaskLineBytes(int width, int bits) { return int(PackedLineBytes(width, bits)); }

// Copies into a host buffer; a fault on the host's side fails the copy.
bool CopyOut(uint8_t* dst, const uint8_t* src, size_t bytes) { return platform::GuardedCopy(dst, src, bytes); }

// ANDs `bytes` of src into a host buffer.
bool AndInto(uint8_t* dst, const uint8_t* src, size_t bytes) {
    std::vector<uint8_t> merged(bytes);
    if (!platform::GuardedCopy(merged.data(), dst, bytes)) return false;
    for (size_t i = 0; i < bytes; ++i) merged[i] &= src[i];
    return platform::GuardedCopy(dst, merged.data(), bytes);
}

}  // namespace

bool MaskBuffer::Allocate(size_t bytes, uint8_t fill) {
    // One byte at least, so that an allocated buffer of 0 bytes is not empty.
    m_data.reset(new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1]);
    m_size = m_data ? bytes : 0;
    if (m_data) std::memset(m_data.get(), fill, bytes);
    return m_data != nullptr;
}

void MaskBuffer::Release() {
    m_data.reset();
    m_size = 0;
}

int TemplateSet::FreeTemplateData() {
    m_pMaskA.Release();
    m_pMaskB.Release();
    m_doubleHeight = false;
    return 1;
}

int TemplateSet::FreeFogTData() {
    m_pFogTA.Release();
    m_pFogTB.Release();
    return 1;
}

int TemplateSet::FreeSysDataBuffers() {
    m_pSysBuf0.Release();
    m_pSysBuf1.Release();
    m_pSysBuf2.Release();
    return 1;
}

uint8_t* TemplateSet::GetSysDataBuffer(int index) const {
    const MaskBuffer* buffers[] = {&m_pSysBuf0, &m_pSysBuf1, &m_pSysBuf2};
    return index >= 0 && index < 3 ? buffers[index]->Data() : nullptr;
}

void TemplateSet::SetGeometry(int width, int lines) {
    m_nWidth = width;
    m_nLines = lines;
    m_wLines = static_cast<uint16_t>(lines);
}

// Replaces the pair with two buffers of `bytes` cleared bytes. The earlier
// pair is released first: the host only ever receives copies of it.
bool TemplateSet::AllocatePair(size_t bytes, bool doubleHeight) {
    FreeTemplateData();
    if (m_pMaskA.Allocate(bytes) && m_pMaskB.Allocate(bytes)) {
        m_doubleHeight = doubleHeight;
        return true;
    }
    FreeTemplateData();
    return false;
}

// Follows the order of tests in GetTemplateDataByMode: the padded copy is
// handed out whenever the record asks for it and the masks hold it.
int TemplateSet::GetMaskCopyLines() const {
    const int64_t lines = m_nLines;
    if (m_pCoreDataParam != nullptr && m_pCoreDataParam->waveextra == 1 && m_nLineBytes > 0) {
        const size_t held = std::min(m_pMaskA.Size(), m_pMaskB.Size()) / size_t(m_nLineBytes);
        if (int64_t(held) >= lines + kWaveExtraLines) return int(lines + kWaveExtraLines);
    }
    return m_doubleHeight ? int(2 * lines) : int(lines);
}

uint8_t* TemplateSet::GetTemplateData(uint8_t* dstA, uint8_t* dstB, int width, int expanded) {
    if (dstA == nullptr || dstB == nullptr || m_pMaskA.Empty() || m_pMaskB.Empty()) return nullptr;
    size_t bytes = size_t(m_nLines > 0 ? m_nLines : 0) * size_t(m_nLineBytes > 0 ? m_nLineBytes : 0);
    if (expanded != 0) {
        // The expanding fog build keeps one row of W bytes per mask column,
        // W being 2 bits per line of `width` lines in whole 32-bit words.
        const int64_t w = PackedLineBytes(width, 2);
        if (w < 0 || m_nLineBytes < 0) return nullptr;
        bytes = size_t(m_nLineBytes) * size_t(w) * 4;
    }
    // A request beyond the held masks is refused rather than served.
    if (bytes > m_pMaskA.Size() || bytes > m_pMaskB.Size()) return nullptr;
    if (!CopyOut(dstA, m_pMaskA.Data(), bytes) || !CopyOut(dstB, m_pMaskB.Data(), bytes)) return nullptr;
    return dstB;
}

int TemplateSet::GetTemplateDataByMode(uint8_t* dstA, uint8_t* dstB, uint8_t mode, int dstLines) {
    if (m_pMaskA.Empty() || m_pMaskB.Empty() || dstA == nullptr || dstB == nullptr || m_pCoreDataParam == nullptr ||
        m_nLines < 0 || m_nLineBytes < 0)
        return 0;
    const size_t lineBytes = size_t(m_nLineBytes);
    size_t lines = size_t(m_nLines);
    if (m_pCoreDataParam->waveextra == 1) {
        lines += kWaveExtraLines;  // the padded WAVE masks
    } else if (mode == 1) {
        lines *= 2;  // the double-height fog masks
    } else if (mode == 3) {
        // Mask B lies against the bottom of a dstLines-line destination, so
        // the destination must hold at least the mask's lines.
        const size_t bytes = lines * lineBytes;
        if (dstLines < m_nLines || bytes > m_pMaskA.Size() || bytes > m_pMaskB.Size()) return 0;
        uint8_t* bottomB = dstB + (size_t(dstLines) - lines) * lineBytes;
        return AndInto(dstA, m_pMaskA.Data(), bytes) && AndInto(bottomB, m_pMaskB.Data(), bytes) ? 1 : 0;
    }
    const size_t bytes = lines * lineBytes;
    // Masks that were not built with the lines the request presupposes are
    // not copied at all.
    if (bytes > m_pMaskA.Size() || bytes > m_pMaskB.Size()) return 0;
    return CopyOut(dstA, m_pMaskA.Data(), bytes) && CopyOut(dstB, m_pMaskB.Data(), bytes) ? 1 : 0;
}

// Reads the two files of a pair below "Template/<folder>" into the masks.
// The second file is not opened when the first one fails.
int TemplateSet::ReadPairFiles(const char* folder, const std::string& nameA, const std::string& nameB, size_t bytes) {
    const std::string base = BaseFolderPath(std::string("Template/") + folder + "/");
    return ReadMaskFile(base + nameA, m_pMaskA.Data(), bytes) && ReadMaskFile(base + nameB, m_pMaskB.Data(), bytes) ? 1
                                                                                                                    : 0;
}

int TemplateSet::LoadThreadTemplate(int set) {
    if (m_pCoreDataParam == nullptr) return 0;
    const CoreDataParam& p = *m_pCoreDataParam;
    if (p.headkind != kThreadMaskHeadKind) return 1;  // only this head kind uses ".tb" masks
    const auto choice = ChooseThreadTemplate(p.rowspercolor, p.passcount, p.templatevariant);
    if (choice.group == 0) {
        m_bMaskEnable = 0;
        return 1;
    }
    SetGeometry(kThreadMaskWidth, choice.lines);
    if (p.bitsperpixel != 1 && p.bitsperpixel != 2) return 1;
    m_nLineBytes = MaskLineBytes(kThreadMaskWidth, p.bitsperpixel);
    const size_t bytes = size_t(m_nLines) * size_t(m_nLineBytes);
    if (!AllocatePair(bytes)) return 0;
    const char* setSuffix = ThreadSetSuffix(set);
    return ReadPairFiles("THREAD", ThreadTemplateName(choice, p.bitsperpixel, 2, setSuffix),
                         ThreadTemplateName(choice, p.bitsperpixel, 1, setSuffix), bytes);
}

int TemplateSet::LoadWaveTemplate() {
    if (m_pCoreDataParam == nullptr) return 0;
    const int bits = m_pCoreDataParam->bitsperpixel;
    const WaveClass& wave = ChooseWaveClass(m_nWaveClass);
    SetGeometry(wave.width, wave.lines);
    if (bits != 1 && bits != 2) return 1;
    m_nLineBytes = MaskLineBytes(wave.width, bits);
    const size_t fileBytes = size_t(wave.lines) * size_t(m_nLineBytes);
    const size_t bytes = size_t(wave.lines + kWaveExtraLines) * size_t(m_nLineBytes);
    if (!AllocatePair(bytes)) return 0;
    std::memset(m_pMaskA.Data(), 0xFF, bytes);
    const std::string digit = std::to_string(bits) + ".tb";
    return ReadPairFiles("WAVE", wave.prefixA + digit, wave.prefixB + digit, fileBytes);
}

}  // namespace quorvel
