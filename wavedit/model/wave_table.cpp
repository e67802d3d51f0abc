/*
 * Keeps the table of waves and the 2048-byte image in step: AppendWave, CommitEditedWave and
 * RemoveWave change m_arrWave and then call BuildWaveImage, which rebuilds m_image from scratch.
 * Vector entries are 4 bytes each, one per wave from byte 0, and node data is packed in table
 * order from byte 64, 6 bytes per node. Callers fill the staging records m_waveNew, m_waveEdit
 * (with m_nEditIndex) or m_waveDel before the matching call. The Fit and Free queries report how
 * much room the image has left.
 */
#include "wavedit/model/wave_table.h"

#include <algorithm>
#include <cstring>

#include "common/fixed_text.h"

namespace quorvel {

namespace {

void ClearRecord(WAVE_RECORD& record) { std::memset(&record, 0, sizeof record); }

// Half the data address, cut to its low 8 bits: 64 gives 32 (0x20, the byte a waveform file starts
// with), and 600 gives 300, which keeps only 44.
uint8_t StartByte(uint32_t dataAddress) { return static_cast<uint8_t>(dataAddress >> 1); }

// Node counts beyond the arrays never reach the image.
int UsableNodes(const WAVE_RECORD& record) { return std::min<int>(record.byNodeCount, kMaxNodes); }

// Low byte first.
void PutLittleEndian16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Taken as 64-bit values so that a 32-bit address read from an INI cannot wrap around when the
// size is added.
bool FitsInImage(uint64_t address, uint64_t size) { return address + size <= kWaveImageSize; }

}  // namespace

CWaveTable::CWaveTable() {
    ClearTable();
    ClearRecord(m_waveNew);
    ClearRecord(m_waveDel);
    ClearRecord(m_waveEdit);
}

void CWaveTable::ClearTable() {
    uiWaveCount = 0;
    std::memset(szSavePath, 0, sizeof szSavePath);
    for (WAVE_RECORD& record : m_arrWave) ClearRecord(record);
}

void CWaveTable::RelayoutWaves() {
    for (int i = 0; i < uiWaveCount; ++i) {
        WAVE_RECORD& record = m_arrWave[i];
        record.uiVectorActualAddress = static_cast<uint32_t>(4 * i);
        // Each wave starts where the previous one's nodes end: wave 0 at 64 with 3 nodes puts wave
        // 1 at 64 + 18 = 82, with its vector entry at 4.
        record.uiDataActualAddress =
            i == 0 ? kVectorTableSize : m_arrWave[i - 1].uiDataActualAddress + kNodeSize * m_arrWave[i - 1].byNodeCount;
        record.byStartAddress = StartByte(record.uiDataActualAddress);
    }
}

void CWaveTable::BuildWaveImage() {
    // Starts all zero, so every byte that no vector entry or node covers stays 0.
    std::array<uint8_t, kWaveImageSize> image{};
    for (int i = 0; i < uiWaveCount; ++i) {
        const WAVE_RECORD& record = m_arrWave[i];
        if (FitsInImage(record.uiVectorActualAddress, 4)) {
            uint8_t* entry = &image[record.uiVectorActualAddress];
            entry[0] = record.byStartAddress;
            entry[1] = record.byNodeCount;
            entry[2] = record.byReserve1;
            entry[3] = record.byReserve2;
        }
        for (int k = 0; k < UsableNodes(record); ++k) {
            const uint64_t address = uint64_t{record.uiDataActualAddress} + uint64_t{kNodeSize} * k;
            if (!FitsInImage(address, kNodeSize)) continue;
            uint8_t* node = &image[address];
            PutLittleEndian16(node, record.wValue[k]);
            PutLittleEndian16(node + 2, record.wSampling[k]);
            // The signed offset goes in as its two's-complement bits.
            PutLittleEndian16(node + 4, static_cast<uint16_t>(record.nValueOffset[k]));
        }
    }
    m_image = image;
}

uint32_t CWaveTable::NextDataAddress() const {
    if (uiWaveCount == 0) return kVectorTableSize;
    const WAVE_RECORD& last = m_arrWave[uiWaveCount - 1];
    // The byte just past the last wave's nodes, or 64 for an empty table.
    return last.uiDataActualAddress + kNodeSize * last.byNodeCount;
}

bool CWaveTable::AppendWave() {
    if (uiWaveCount >= kMaxWaves) return false;
    // Only the new record is laid out; the others keep their addresses.
    const uint32_t dataAddress = NextDataAddress();
    WAVE_RECORD& record = m_arrWave[uiWaveCount];
    record = m_waveNew;
    CopyFixedText(record.szWaveName, FixedText(m_waveNew.szWaveName));
    // Appended at index uiWaveCount, so its vector entry lies right after the last one in use.
    record.uiVectorActualAddress = static_cast<uint32_t>(4 * uiWaveCount);
    record.uiDataActualAddress = dataAddress;
    record.byStartAddress = StartByte(dataAddress);
    ++uiWaveCount;
    BuildWaveImage();
    return true;
}

bool CWaveTable::CommitEditedWave() {
    if (m_nEditIndex < 0 || m_nEditIndex >= uiWaveCount) return false;
    WAVE_RECORD& record = m_arrWave[m_nEditIndex];
    record = m_waveEdit;
    CopyFixedText(record.szWaveName, FixedText(m_waveEdit.szWaveName));
    RelayoutWaves();
    BuildWaveImage();
    return true;
}

bool CWaveTable::RemoveWave() {
    const std::string_view name = FixedText(m_waveDel.szWaveName);
    int index = 0;
    while (index < uiWaveCount && FixedText(m_arrWave[index].szWaveName) != name) ++index;
    if (index == uiWaveCount) return false;
    if (uiWaveCount == 1) {
        // ClearTable also empties szSavePath, not only the records.
        ClearTable();
    } else if (index + 1 == uiWaveCount) {
        // The last wave goes; the others keep their addresses.
        ClearRecord(m_arrWave[index]);
        --uiWaveCount;
    } else {
        // The later waves move down one slot and change their data addresses, so they have to be
        // laid out again.
        std::copy(m_arrWave + index + 1, m_arrWave + uiWaveCount, m_arrWave + index);
        --uiWaveCount;
        ClearRecord(m_arrWave[uiWaveCount]);
        RelayoutWaves();
    }
    BuildWaveImage();
    return true;
}

// With more than 16 waves this gives 0, not a negative count.
int CWaveTable::FreeVectorEntries() const { return std::max(0, kVectorEntries - uiWaveCount); }

int CWaveTable::NodesFitAppended() const {
    // Signed so that a next address past the image gives negative room, which the clamp turns into
    // 0; at 2000 the room is 48 bytes, or 8 nodes.
    const int64_t room = int64_t{kWaveImageSize} - NextDataAddress();
    return static_cast<int>(std::clamp<int64_t>(room / kNodeSize, 0, kMaxNodes));
}

int CWaveTable::NodesFitEdited(int index) const {
    int others = 0;
    for (int i = 0; i < uiWaveCount; ++i) {
        if (i != index) others += m_arrWave[i].byNodeCount;
    }
    // The node area holds (2048 - 64) / 6 = 330 nodes in all; if the other waves use 320, wave
    // `index` may have 10.
    const int room = (kWaveImageSize - kVectorTableSize) / kNodeSize - others;
    return std::clamp(room, 0, kMaxNodes);
}

std::string CompanionIniPath(const std::string& wavePath) {
    const size_t slash = wavePath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = wavePath.find_last_of('.');
    // A dot before the last slash does not start an extension: "d.x/wave" gives "d.x/wave.ini".
    const size_t stemEnd = dot == std::string::npos || dot < nameStart ? wavePath.size() : dot;
    return wavePath.substr(0, stemEnd) + ".ini";
}

}  // namespace quorvel
