// The fog masks: full-width feathering masks generated from the fog picture
// (or a uniform grey) by the template generator, with mask B the inverse of
// mask A, and the cached fog masks of the SysData folder.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quorvel/head_geometry.h"
#include "templates/fog_geometry.h"
#include "templates/fog_picture.h"
#include "templates/template_files.h"
#include "templates/template_set.h"
#include "varmek/varmek.h"

namespace quorvel {
namespace {

constexpr int kFogWidth = 7200;
constexpr int kColumnWidth = 1800;  // the expanded build works on a quarter width
constexpr uint8_t kFogTGrey = 127;
// Line counts are handed back through 16-bit fields; larger ones are refused.
constexpr int64_t kMaxFogLines = 0xFFFF;

int FogLineBytes(int bits) { return kFogWidth * bits / 8; }

void Invert(const uint8_t* src, uint8_t* dst, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
}

int Dither(int bits, const uint8_t* picture, uint8_t* mask, int width, int lines) {
    return bits == 1 ? VARMEK_GetImageTempateData_1Bit(picture, mask, width, lines)
                     : VARMEK_GetImageTempateData_2Bit(picture, mask, width, lines);
}

// Brackets one generation with VARMEK_Init and VARMEK_UnInit. Every path
// that opened the generator closes it, also the failing ones.
class Generation {
public:
    Generation() : m_open(VARMEK_Init() != 0) {}
    ~Generation() {
        if (m_open) VARMEK_UnInit();
    }
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;
    bool Open() const { return m_open; }
    // Closes the generator; false when it reports a failure.
    bool Finish() {
        m_open = false;
        return VARMEK_UnInit() != 0;
    }

private:
    bool m_open;
};

// 2-bit pixels of a 4 x 4 block, row r in byte 3 - r of the word, swapped
// across the diagonal: first the off-diagonal 2 x 2 blocks, then the pixels
// inside each 2 x 2 block.
uint32_t TransposeBlock4x4(uint32_t x) {
    uint32_t t = ((x >> 12) ^ x) & 0x0000F0F0u;
    x ^= t ^ (t << 12);
    t = ((x >> 6) ^ x) & 0x00CC00CCu;
    x ^= t ^ (t << 6);
    return x;
}

// Turns a 2-bit mask of `lines` rows (rowBytes apart) of kColumnWidth
// pixels into one row of columnBytes per pixel column: pixel y of column x
// goes to byte y / 4 of column row x, first line in the top bits.
void TransposeToColumns(const uint8_t* mask, size_t rowBytes, int lines, uint8_t* columns, size_t columnBytes) {
    for (int y = 0; y < lines; y += 4) {
        for (size_t b = 0; b < kColumnWidth / 4; ++b) {
            uint32_t block = 0;
            for (int r = 0; r < 4; ++r) {
                const uint32_t byte = y + r < lines ? mask[size_t(y + r) * rowBytes + b] : 0;
                block |= byte << (24 - 8 * r);
            }
            block = TransposeBlock4x4(block);
            for (int c = 0; c < 4; ++c)
                columns[(4 * b + size_t(c)) * columnBytes + size_t(y / 4)] |=
                    static_cast<uint8_t>(block >> (24 - 8 * c));
        }
    }
}

}  // namespace

// Records the head height and the line count and sets the fog geometry;
// false for a count that cannot be held.
bool TemplateSet::StoreFogLines(int64_t headLines, int64_t lines) {
    if (lines < 0 || lines > kMaxFogLines) return false;
    m_wHeadLines = static_cast<uint16_t>(headLines);
    m_wFogLines = static_cast<uint16_t>(lines);
    SetGeometry(kFogWidth, int(lines));
    return true;
}

// The common generation: the fog picture scaled to 7200 x lines becomes
// mask A, its inverse mask B.
int TemplateSet::GenerateFogPair(int lines) {
    const int bits = m_pCoreDataParam->bitsperpixel;
    if (bits != 1 && bits != 2) return 0;
    Generation generation;
    if (!generation.Open()) return 0;
    m_nLineBytes = FogLineBytes(bits);
    const size_t bytes = size_t(lines) * size_t(m_nLineBytes);
    MaskBuffer picture;
    if (!AllocatePair(bytes) || !picture.Allocate(size_t(kFogWidth) * size_t(lines)) ||
        !LoadFogPicture(picture.Data(), kFogWidth, lines) ||
        !Dither(bits, picture.Data(), m_pMaskA.Data(), kFogWidth, lines))
        return 0;
    Invert(m_pMaskA.Data(), m_pMaskB.Data(), bytes);
    return generation.Finish() ? 1 : 0;
}

int TemplateSet::BuildFogTemplateByKind() {
    if (m_pCoreDataParam == nullptr) return 0;
    const CoreDataParam& p = *m_pCoreDataParam;
    m_wFogPercent = static_cast<uint16_t>(FogStrengthByKind(p));
    const int64_t head = HeadLinesByKind(p);
    const auto lines = FogLineCount(p, m_wFogPercent, head, FogLineMultiple(p));
    if (!lines || !StoreFogLines(head, *lines)) return 0;
    return GenerateFogPair(m_nLines);
}

int TemplateSet::BuildFogTemplateByWidth(uint16_t divisor) {
    if (m_pCoreDataParam == nullptr) return 0;
    const CoreDataParam& p = *m_pCoreDataParam;
    const auto head = HeadLinesByWidth(p, divisor);
    if (!head) return 0;
    const auto lines = FogLineCount(p, m_wFogPercent, *head, 0);
    if (!lines || !StoreFogLines(*head, RoundFogLinesByWidth(p, *lines))) return 0;
    return GenerateFogPair(m_nLines);
}

int TemplateSet::BuildFogTemplate(uint16_t divisor, uint8_t mode) {
    if (m_pCoreDataParam == nullptr) return 0;
    CoreDataParam& p = *m_pCoreDataParam;
    if (mode == 0) p.templatevariant = 0;
    m_wFogPercent = static_cast<uint16_t>(FogStrengthForMode(p, mode));
    if (mode == 0 || mode == 3) return BuildFogTemplateByWidth(divisor);

    FreeTemplateData();
    const auto head = HeadLinesForCache(p, divisor);
    if (!head) return 0;
    const auto lines = FogLineCount(p, m_wFogPercent, *head, FogLineMultiple(p));
    if (!lines || !StoreFogLines(*head, *lines)) return 0;
    m_nLineBytes = FogLineBytes(2);
    if (!ReadFogCache(*head, mode)) return 0;
    return mode == 1 ? GenerateDoubleHeight() : 1;
}

// Fills the pair from the "_s" cache file when there is one: A holds the
// file (cut to the buffer), B the inverse of its first part. Mode 1 makes
// the pair double height. No file leaves the pair empty and is no failure.
bool TemplateSet::ReadFogCache(int64_t headLines, uint8_t mode) {
    char name[96];
    std::snprintf(name, sizeof name, "SysData/%lld_s%d%d.data", static_cast<long long>(headLines),
                  m_pCoreDataParam->passcount, int(m_pCoreDataParam->templatevariant));
    const auto cache = ReadWholeFile(BaseFolderPath(name));
    if (!cache) return true;
    const size_t bytes = size_t(m_nLines) * size_t(m_nLineBytes);
    if (!AllocatePair(mode == 1 ? 2 * bytes : bytes, mode == 1)) return false;
    std::memcpy(m_pMaskA.Data(), cache->data(), std::min(cache->size(), m_pMaskA.Size()));
    Invert(m_pMaskA.Data(), m_pMaskB.Data(), bytes);
    return true;
}

// Mode 1 of the fog build. At 1 bit the pair is replaced by a generated one
// of 1800 bytes a line whose first 900 x lines bytes hold the 1-bit mask. At
// 2 bits the second half of the double-height pair receives the generated
// mask; without a cache both halves do.
int TemplateSet::GenerateDoubleHeight() {
    const int bits = m_pCoreDataParam->bitsperpixel;
    Generation generation;
    if (!generation.Open()) return 0;
    const int lines = m_nLines;
    const size_t bytes = size_t(lines) * size_t(m_nLineBytes);
    MaskBuffer picture;
    if (!picture.Allocate(size_t(kFogWidth) * size_t(lines))) return 0;
    // Other depths have no generation step: the generator is still opened
    // and closed, and the cached pair (if any) stays as read.
    if (bits != 1 && bits != 2) return generation.Finish() ? 1 : 0;
    size_t generatedAt = bytes;
    const bool cached = !m_pMaskA.Empty();
    if (bits == 1 || !cached) {
        if (!AllocatePair(bits == 1 ? bytes : 2 * bytes, bits != 1)) return 0;
        generatedAt = 0;
    }
    if (!LoadFogPicture(picture.Data(), kFogWidth, lines) ||
        !Dither(bits, picture.Data(), m_pMaskA.Data() + generatedAt, kFogWidth, lines))
        return 0;
    Invert(m_pMaskA.Data() + generatedAt, m_pMaskB.Data() + generatedAt, bytes);
    if (bits == 2 && !cached) {
        std::memcpy(m_pMaskA.Data() + bytes, m_pMaskA.Data(), bytes);
        std::memcpy(m_pMaskB.Data() + bytes, m_pMaskB.Data(), bytes);
    }
    return generation.Finish() ? 1 : 0;
}

int TemplateSet::BuildFogTTemplate(uint8_t mode) {
    if (m_pCoreDataParam == nullptr) return 0;
    const CoreDataParam& p = *m_pCoreDataParam;
    FreeFogTData();
    int64_t lines = int64_t(p.nozzlesperrow) * p.rowspercolor;
    if (p.halfheight == 1) lines /= 2;
    else if (mode == 2) lines *= 2;
    m_nWidth = kFogWidth;
    const int bits = p.bitsperpixel;
    if (lines > kMaxFogLines || (bits != 1 && bits != 2)) return 0;
    Generation generation;
    if (!generation.Open()) return 0;
    if (bits == 2) m_nLineBytes = FogLineBytes(2);
    const size_t bytes = size_t(lines) * size_t(FogLineBytes(bits));
    MaskBuffer picture;
    if (!picture.Allocate(size_t(kFogWidth) * size_t(lines), kFogTGrey) || !m_pFogTA.Allocate(bytes) ||
        !m_pFogTB.Allocate(bytes) || !Dither(bits, picture.Data(), m_pFogTA.Data(), kFogWidth, int(lines)))
        return 0;
    Invert(m_pFogTA.Data(), m_pFogTB.Data(), bytes);
    return generation.Finish() ? 1 : 0;
}

int TemplateSet::BuildFogLineTemplate(uint16_t lines, int expanded) {
    if (m_pCoreDataParam == nullptr) return 0;
    const int bits = m_pCoreDataParam->bitsperpixel;
    m_nLines = lines;
    FreeTemplateData();
    Generation generation;
    if (!generation.Open()) return 0;
    MaskBuffer picture;
    if (!picture.Allocate(size_t(kFogWidth) * lines)) return 0;
    // Other depths take neither branch: no masks, and the build succeeds.
    if (bits != 1 && bits != 2) return generation.Finish() ? 1 : 0;
    m_nLineBytes = FogLineBytes(bits);
    if (bits == 1 || expanded == 0) {
        const size_t bytes = size_t(lines) * size_t(m_nLineBytes);
        if (!AllocatePair(bytes) || !LoadFogPicture(picture.Data(), kFogWidth, lines) ||
            !Dither(bits, picture.Data(), m_pMaskA.Data(), kFogWidth, lines))
            return 0;
        Invert(m_pMaskA.Data(), m_pMaskB.Data(), bytes);
        return generation.Finish() ? 1 : 0;
    }
    // Expanded: the mask is generated at a quarter of the width and stored
    // column by column, W bytes per column row. The generator writes its
    // rows 450 bytes apart into a cleared working mask of lines x 1800
    // bytes, which is then read with rows of 452 bytes, the packed row of
    // 1800 2-bit pixels: line y is taken 2 x y bytes on from where the
    // generator put it, and the last lines reach into the cleared part.
    const size_t columnBytes = size_t(PackedLineBytes(lines, 2));
    const size_t bytes = size_t(m_nLineBytes) * columnBytes * 4;
    const size_t workRowBytes = size_t(PackedLineBytes(kColumnWidth, 2));
    MaskBuffer work;
    if (!AllocatePair(bytes) || !work.Allocate(size_t(kColumnWidth) * lines) ||
        !LoadFogPicture(picture.Data(), kColumnWidth, lines) ||
        !Dither(2, picture.Data(), work.Data(), kColumnWidth, lines))
        return 0;
    TransposeToColumns(work.Data(), workRowBytes, lines, m_pMaskA.Data(), columnBytes);
    Invert(m_pMaskA.Data(), m_pMaskB.Data(), bytes);
    return generation.Finish() ? 1 : 0;
}

}  // namespace quorvel
