// The waves of a waveform file and the 2048-byte waveform image built from
// them. The table is the master copy; every operation that changes it
// rebuilds the image, which is what the hexadecimal view shows and a save
// writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "wavedit/model/message_sink.h"

namespace quorvel {

constexpr int kWaveImageSize = 2048;
constexpr int kVectorTableSize = 64;  // 16 entries of 4 bytes
constexpr int kVectorEntries = 16;
constexpr int kMaxWaves = 64;
constexpr int kMaxNodes = 32;
constexpr int kNodeSize = 6;  // value, sampling, value offset

// One wave. Node entries beyond byNodeCount are carried along but never go
// into the image.
struct WAVE_RECORD {
    char szWaveName[260];
    uint32_t uiVectorActualAddress;  // byte address of the vector entry
    uint32_t uiDataActualAddress;    // byte address of the first node
    uint8_t byStartAddress;          // uiDataActualAddress / 2, low 8 bits
    uint8_t byNodeCount;             // 1 to 32
    uint8_t byReserve1;
    uint8_t byReserve2;
    uint16_t wValue[kMaxNodes];
    uint16_t wSampling[kMaxNodes];
    int16_t nValueOffset[kMaxNodes];
};

class CWaveTable {
public:
    CWaveTable();

    // Count, save path and all 64 records to zero.
    void ClearTable();

    // Places waves 0 .. uiWaveCount-1 one after the other from byte 64.
    void RelayoutWaves();

    // Regenerates the image from the records as they stand. A vector entry or
    // node that would not lie wholly inside the image is left out, so
    // addresses read from an INI can never write outside it.
    void BuildWaveImage();

    // Adds m_waveNew after the last wave; false when all 64 records are used.
    bool AppendWave();

    // Puts m_waveEdit back at m_nEditIndex and relayouts; false when that
    // index is not a wave in use.
    bool CommitEditedWave();

    // Removes the wave named like m_waveDel; false when there is none.
    bool RemoveWave();

    // Fills the table from a waveform file's vector table and node area.
    // Shows "无法打开文件!" and keeps the table when the file cannot be opened.
    void LoadWavesFromImage(const std::string& path, IMessageSink& messages);

    // Fills the table from the companion INI file.
    void LoadWaveIni(const std::string& path);

    // Writes the whole table into the companion INI file, keeping the file's
    // other lines; false when it could not be written.
    bool SaveWaveIni(const std::string& path) const;

    // Saves the image into the waveform file `wavePath`, then the table into
    // its companion INI, each file atomically. An image that cannot be
    // written stops the save with both files as they were; an INI that
    // cannot be written leaves the new image beside the old INI (or none),
    // and the caller says so. A process killed during the save leaves both
    // old, the new image with the old INI, or both new.
    enum class SaveResult { kSaved, kImageFailed, kIniFailed };
    SaveResult SaveWaveFiles(const std::string& wavePath) const;

    // What the open command does once the waveform file has passed its
    // checks: the waves come from the companion INI when one exists, else
    // from the file itself; the image is then rebuilt from the table.
    void LoadWaveFiles(const std::string& wavePath, IMessageSink& messages);

    // Room the image has left, for the dialogs to refuse a wave that does not
    // fit: vector entries still free, the node count a wave appended now may
    // have, and the node count wave `index` may have once the table is laid
    // out again after an edit. Node counts are capped at 32.
    int FreeVectorEntries() const;
    int NodesFitAppended() const;
    int NodesFitEdited(int index) const;

    int32_t uiWaveCount = 0;
    char szSavePath[260];
    WAVE_RECORD m_arrWave[kMaxWaves];
    WAVE_RECORD m_waveNew;
    WAVE_RECORD m_waveDel;
    WAVE_RECORD m_waveEdit;
    int32_t m_nEditIndex = 0;
    std::array<uint8_t, kWaveImageSize> m_image{};

private:
    uint32_t NextDataAddress() const;
};

// The byte every waveform file starts with: wave 0's start address.
constexpr uint8_t kWaveFileFirstByte = 0x20;

// How much of a waveform file a read asks for: any length up to 2048 bytes
// (the rest of the image reads as zero), or the open command's rule of
// exactly 2048 bytes starting with 0x20.
enum class WaveFileRule { kAnyLength, kWholeImage };

// Why a waveform file was refused: the message, and for a file of the wrong
// format the rule it breaks. No message: the file was read.
struct WaveFileRead {
    const char* refusal = nullptr;
    std::string rule;
};

// Reads an existing file opened for reading and writing into `bytes`. A file
// that cannot be read and written (no write permission bit, or refused by
// the system) is "文件可能被其它软件打开，无法读写！" under the whole-image
// rule; one that cannot be opened or read, or is no plain file with a write
// permission bit, "无法打开文件!"; a wrong size or first byte
// "文件格式不正确!". `bytes` is complete only when the file was read.
WaveFileRead ReadWaveFile(const std::string& path, std::array<uint8_t, kWaveImageSize>& bytes, WaveFileRule rule);

// The companion INI of a waveform file: same folder, the file's name without
// its extension, ".ini" (a.b.bin goes with a.b.ini).
std::string CompanionIniPath(const std::string& wavePath);

}  // namespace quorvel
