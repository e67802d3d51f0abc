// A waveform file with its INI. The first byte picks the load path (bit 0:
// the INI, else the image) and whether the table is then saved (bit 1); the
// next 2048 bytes are the image and the rest the INI. The table is loaded,
// its image rebuilt and, when asked, saved into that same INI, which keeps
// the INI's other lines.
//
// A save writes all 64 records, some 6600 keys, whatever the table holds:
// it costs some twenty times a load, and what an input can vary in it is
// only which of those keys its INI already has. So of the inputs that ask
// for it, one in sixteen (chosen by a hash of the whole input, so that an
// input always does the same) saves, which keeps the run near a thousand
// inputs a second instead of a hundred. The save updates the input's own INI
// rather than a file left by an earlier input. A saved file read back is an
// INI like any other, which the INI load path already takes from the input.
#include <algorithm>
#include <string>

#include "scratch_dir.h"
#include "wavedit/model/wave_table.h"
#include "write_bytes.h"

namespace {

struct IgnoreMessages : quorvel::IMessageSink {
    void ShowMessage(const std::string&) override {}
};

// FNV-1a over the input; the target's own loop is kept out of the
// coverage instrumentation, which would otherwise cost a call a byte.
__attribute__((no_sanitize("coverage"))) uint32_t InputHash(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool fromIni = data[0] & 1;
    const bool save = (data[0] & 2) && InputHash(data, size) % 16 == 0;
    ++data, --size;
    const size_t imageBytes = std::min<size_t>(size, quorvel::kWaveImageSize);
    const std::string image = ScratchDir() + "/wave.bin";
    const std::string ini = ScratchDir() + "/wave.ini";
    WriteBytes(image, data, imageBytes);
    WriteBytes(ini, data + imageBytes, size - imageBytes);

    IgnoreMessages messages;
    quorvel::CWaveTable table;
    if (fromIni) table.LoadWaveIni(ini);
    else table.LoadWavesFromImage(image, messages);
    table.BuildWaveImage();
    table.FreeVectorEntries();
    table.NodesFitAppended();
    if (save) table.SaveWaveIni(ini);
    return 0;
}
