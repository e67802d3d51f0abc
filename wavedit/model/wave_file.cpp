#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "common/atomic_file.h"
#include "common/fixed_text.h"
#include "wavedit/model/wave_table.h"

namespace quorvel {

namespace {

// Reads up to 2048 bytes of an existing file opened for reading and writing;
// a file without any write permission bit is read-only and is not opened.
bool ReadWaveFile(const std::string& path, std::array<uint8_t, kWaveImageSize>& bytes)
{
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0;
    size_t filled = 0;
    while (ok && filled < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        filled += static_cast<size_t>(n);
    }
    close(fd);
    return ok;
}

uint16_t GetLittleEndian16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

}  // namespace

// The node data is found by packing, never by the start byte: each used
// vector entry's nodes follow those of the used entry before it, from byte
// 64. An entry with node count 0 or above 32 is not in use. The waves are
// taken into consecutive records, so a gap in the vector table closes up; a
// wave whose nodes would end past the image is skipped. Names count the
// vector entries: entry i gives "Wave" i+1.
void CWaveTable::LoadWavesFromImage(const std::string& path, IMessageSink& messages)
{
    std::array<uint8_t, kWaveImageSize> bytes{};
    if (!ReadWaveFile(path, bytes)) {
        messages.ShowMessage("无法打开文件!");
        return;
    }
    ClearTable();
    uint32_t nextData = kVectorTableSize;
    for (int entry = 0; entry < kVectorEntries; ++entry) {
        const uint8_t* vector = &bytes[4 * entry];
        const int nodes = vector[1];
        if (nodes == 0 || nodes > kMaxNodes)
            continue;
        const uint32_t dataAddress = nextData;
        nextData += kNodeSize * nodes;
        if (nextData > kWaveImageSize)
            continue;
        WAVE_RECORD& record = m_arrWave[uiWaveCount];
        char name[32];
        std::snprintf(name, sizeof name, "%s%d", "Wave", entry + 1);
        CopyFixedText(record.szWaveName, name);
        record.uiVectorActualAddress = static_cast<uint32_t>(4 * uiWaveCount);
        record.uiDataActualAddress = dataAddress;
        record.byStartAddress = vector[0];
        record.byNodeCount = vector[1];
        record.byReserve1 = vector[2];
        record.byReserve2 = vector[3];
        for (int k = 0; k < nodes; ++k) {
            const uint8_t* node = &bytes[dataAddress + kNodeSize * k];
            record.wValue[k] = GetLittleEndian16(node);
            record.wSampling[k] = GetLittleEndian16(node + 2);
            record.nValueOffset[k] = static_cast<int16_t>(GetLittleEndian16(node + 4));
        }
        ++uiWaveCount;
    }
}

CWaveTable::SaveResult CWaveTable::SaveWaveFiles(const std::string& wavePath) const
{
    const std::string_view image(reinterpret_cast<const char*>(m_image.data()), m_image.size());
    if (!WriteFileAtomically(wavePath, image))
        return SaveResult::kImageFailed;
    return SaveWaveIni(CompanionIniPath(wavePath)) ? SaveResult::kSaved : SaveResult::kIniFailed;
}

void CWaveTable::LoadWaveFiles(const std::string& wavePath, IMessageSink& messages)
{
    const std::string ini = CompanionIniPath(wavePath);
    if (access(ini.c_str(), F_OK) == 0)
        LoadWaveIni(ini);
    else
        LoadWavesFromImage(wavePath, messages);
    BuildWaveImage();
}

}  // namespace quorvel
