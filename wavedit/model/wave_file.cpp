#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/atomic_file.h"
#include "common/fixed_text.h"
#include "wavedit/model/wave_table.h"

namespace quorvel {

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0) close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// A file without any write permission bit is read-only for every user, the
// superuser included.
bool CanReadAndWrite(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && access(path.c_str(), R_OK | W_OK) == 0;
}

// Reads until `bytes` is full or the file ends; the count read, or nothing
// on a read error.
std::optional<size_t> ReadUpTo(int fd, std::array<uint8_t, kWaveImageSize>& bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    return filled;
}

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

constexpr char kCannotOpen[] = "无法打开文件!";
constexpr char kWrongFormat[] = "文件格式不正确!";

uint16_t GetLittleEndian16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

}  // namespace

WaveFileRead ReadWaveFile(const std::string& path, std::array<uint8_t, kWaveImageSize>& bytes, WaveFileRule rule) {
    const bool whole = rule == WaveFileRule::kWholeImage;
    if (whole && !CanReadAndWrite(path)) return {"文件可能被其它软件打开，无法读写！", {}};
    const FileHandle handle(open(path.c_str(), O_RDWR | O_CLOEXEC));
    struct stat st {};
    if (handle.Get() < 0 || fstat(handle.Get(), &st) != 0) return {kCannotOpen, {}};
    // The size is judged before anything is read, so that a pipe is never waited on.
    if (whole && st.st_size != kWaveImageSize)
        return {kWrongFormat, "波形文件应为 " + std::to_string(kWaveImageSize) + " 字节,此文件为 " +
                                  std::to_string(static_cast<long long>(st.st_size)) + " 字节"};
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return {kCannotOpen, {}};
    const std::optional<size_t> filled = ReadUpTo(handle.Get(), bytes);
    if (!filled || (whole && *filled < bytes.size())) return {kCannotOpen, {}};
    if (whole && bytes[0] != kWaveFileFirstByte)
        return {kWrongFormat,
                "波形文件的第一个字节应为 0x" + Hex2(kWaveFileFirstByte) + ",此文件为 0x" + Hex2(bytes[0])};
    return {};
}

// The node data is found by packing, never by the start byte: each used
// vector entry's nodes follow those of the used entry before it, from byte
// 64. An entry with node count 0 or above 32 is not in use. The waves are
// taken into consecutive records, so a gap in the vector table closes up; a
// wave whose nodes would end past the image is skipped. Names count the
// vector entries: entry i gives "Wave" i+1.
void CWaveTable::LoadWavesFromImage(const std::string& path, IMessageSink& messages) {
    std::array<uint8_t, kWaveImageSize> bytes{};
    const WaveFileRead read = ReadWaveFile(path, bytes, WaveFileRule::kAnyLength);
    if (read.refusal) {
        messages.ShowMessage(read.refusal);
        return;
    }
    ClearTable();
    uint32_t nextData = kVectorTableSize;
    for (int entry = 0; entry < kVectorEntries; ++entry) {
        const uint8_t* vector = &bytes[4 * entry];
        const int nodes = vector[1];
        if (nodes == 0 || nodes > kMaxNodes) continue;
        const uint32_t dataAddress = nextData;
        nextData += kNodeSize * nodes;
        if (nextData > kWaveImageSize) continue;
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

CWaveTable::SaveResult CWaveTable::SaveWaveFiles(const std::string& wavePath) const {
    const std::string_view image(reinterpret_cast<const char*>(m_image.data()), m_image.size());
    if (!WriteFileAtomically(wavePath, image)) return SaveResult::kImageFailed;
    return SaveWaveIni(CompanionIniPath(wavePath)) ? SaveResult::kSaved : SaveResult::kIniFailed;
}

void CWaveTable::LoadWaveFiles(const std::string& wavePath, IMessageSink& messages) {
    const std::string ini = CompanionIniPath(wavePath);
    if (access(ini.c_str(), F_OK) == 0) LoadWaveIni(ini);
    else LoadWavesFromImage(wavePath, messages);
    BuildWaveImage();
}

}  // namespace quorvel
