// Precomputed mask lines of the SysData folder that the host copies into its
// own buffers: the band lines and the mid lines.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "diag/debug_bitmap.h"
#include "platform/fault_guard.h"
#include "templates/template_files.h"
#include "templates/template_set.h"

namespace quorvel {
namespace {

constexpr int kSysDataWidth = 7200;
constexpr size_t kSysLineBytes = 1800;  // 7200 pixels at 2 bits

std::string SysDataPath(const char* format, long long a, long long b) {
    char name[96];
    std::snprintf(name, sizeof name, format, a, b);
    return BaseFolderPath(name);
}

// Writes the mid lines as an 8-bit grey picture of `total` lines. Only the
// lines this load wrote are taken from dst; the rest of the picture is
// blank, so that no more of the host's buffer is read than was filled.
void WriteMidPicture(const uint8_t* lines, size_t writtenLines, int total, int index) {
    if (total <= 0) return;
    std::vector<uint8_t> picture(size_t(total) * kSysLineBytes, 0);
    const size_t shown = std::min(writtenLines, size_t(total)) * kSysLineBytes;
    std::copy(lines, lines + shown, picture.begin());
    char path[64];
    std::snprintf(path, sizeof path, "c:\\m_pMid%d.bmp", index);
    WriteDebugBitmap(path, picture.data(), kSysDataWidth, total, 2, 0);
}

}  // namespace

int TemplateSet::LoadBandData(uint8_t* dst, int lines) {
    if (dst == nullptr) return 0;
    m_nWidth = kSysDataWidth;
    if (m_pCoreDataParam == nullptr) return 0;
    const long long rows = (long long)m_pCoreDataParam->nozzlesperrow * m_pCoreDataParam->rowspercolor;
    std::vector<uint8_t> bands[3];
    for (int k = 0; k < 3; ++k) {
        auto file = ReadWholeFile(SysDataPath("SysData/%lld_b%lld.data", rows, k));
        if (!file) return 1;  // all three or nothing
        bands[k] = std::move(*file);
    }
    if (lines < 0) return 0;
    // Each third of dst takes the first lines / 3 lines of one band file; a
    // file shorter than that is refused rather than copied in part.
    const size_t part = size_t(lines / 3) * kSysLineBytes;
    for (const auto& band : bands)
        if (band.size() < part) return 0;
    for (int k = 0; k < 3; ++k)
        if (!platform::GuardedCopy(dst + size_t(k) * part, bands[k].data(), part)) return 0;
    return 1;
}

int TemplateSet::LoadMidData(uint8_t* dst, int wanted, int total, uint8_t index, uint16_t mode) {
    if (dst == nullptr) return 0;
    m_nWidth = kSysDataWidth;
    const auto file = ReadWholeFile(SysDataPath("SysData/%lld_m%lld.data", total, index));
    if (!file) return 1;
    // The first wanted / 2 lines from line d on, then their inverses; d
    // centres them in the file's total lines unless the mode asks for the top.
    const long long first = mode < 2 ? ((long long)total - wanted) / 2 : 0;
    const long long half = wanted / 2;
    if (wanted < 0 || total < 0 || first < 0 || file->size() < size_t(first + half) * kSysLineBytes) return 0;
    const size_t halfBytes = size_t(half) * kSysLineBytes;
    std::vector<uint8_t> lines(2 * halfBytes);
    const uint8_t* source = file->data() + size_t(first) * kSysLineBytes;
    for (size_t i = 0; i < halfBytes; ++i) {
        lines[i] = source[i];
        lines[halfBytes + i] = static_cast<uint8_t>(~source[i]);
    }
    if (!platform::GuardedCopy(dst, lines.data(), lines.size())) return 0;
    WriteMidPicture(lines.data(), size_t(2 * half), total, index);
    return 1;
}

}  // namespace quorvel
