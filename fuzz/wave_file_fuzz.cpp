// A waveform file with its INI, opened as the open command does, edited
// once and saved. The first byte: bit 0, an INI is there (else the waves
// are decoded from the image); bit 1, save; bits 2 and 3, the edit (none,
// remove a wave, change a wave's node count, append a wave); bits 4 to 7,
// the edit's wave and node count. The next 2048 bytes are the image and the
// rest the INI. The table is loaded, edited (each edit rebuilds the image)
// and, when asked, saved as the pair into the same files, which keeps the
// INI's other lines.
//
// A save writes all 64 records, some 6600 keys, whatever the table holds:
// it costs some twenty times a load, and what an input can vary in it is
// only which of those keys its INI already has. So of the inputs that ask
// for it, one in 64 (chosen by a hash of the whole input, so that an input
// always does the same) saves: the save then costs about a quarter of the
// run instead of nearly all of it. A saved file read back is an INI like any
// other, which the INI load path already takes from the input.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "input_hash.h"
#include "scratch_dir.h"
#include "wavedit/model/wave_table.h"
#include "write_bytes.h"

namespace {

struct IgnoreMessages : quorvel::IMessageSink {
    void ShowMessage(const std::string&) override {}
};

// Edits the table as the wave dialogs do; `pick` chooses the wave and the
// node count. Waves loaded from an INI may sit anywhere, counts up to 64.
void Edit(quorvel::CWaveTable& table, int kind, int pick) {
    const int count = table.uiWaveCount;
    const int nodes = 1 + 2 * pick;
    if (kind == 1 && count > 0) {
        table.m_waveDel = table.m_arrWave[pick % count];
        table.RemoveWave();
    } else if (kind == 2 && count > 0) {
        table.m_nEditIndex = pick % count;
        table.m_waveEdit = table.m_arrWave[table.m_nEditIndex];
        table.m_waveEdit.byNodeCount = uint8_t(nodes);
        table.CommitEditedWave();
    } else if (kind == 3) {
        table.m_waveNew = {};
        std::snprintf(table.m_waveNew.szWaveName, sizeof table.m_waveNew.szWaveName, "new%d", pick);
        table.m_waveNew.byNodeCount = uint8_t(nodes);
        table.AppendWave();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool withIni = data[0] & 1;
    const bool save = (data[0] & 2) && OneIn(64, data, size);
    const int edit = (data[0] >> 2) & 3, pick = data[0] >> 4;
    ++data, --size;
    const size_t imageBytes = std::min<size_t>(size, quorvel::kWaveImageSize);
    const std::string image = ScratchDir() + "/wave.bin";
    const std::string ini = quorvel::CompanionIniPath(image);
    WriteBytes(image, data, imageBytes);
    if (withIni) WriteBytes(ini, data + imageBytes, size - imageBytes);
    else unlink(ini.c_str());

    IgnoreMessages messages;
    quorvel::CWaveTable table;
    table.LoadWaveFiles(image, messages);
    table.FreeVectorEntries();
    table.NodesFitAppended();
    table.NodesFitEdited(pick);
    Edit(table, edit, pick);
    if (save) table.SaveWaveFiles(image);
    return 0;
}
