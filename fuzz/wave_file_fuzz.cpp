// A waveform file with its INI: the first 2048 bytes are the image, the rest
// the INI. Both go through the table's load path, the image is rebuilt and
// the INI written and read back.
#include <algorithm>
#include <string>

#include "scratch_dir.h"
#include "wavedit/model/wave_table.h"
#include "write_bytes.h"

namespace {

struct IgnoreMessages : quorvel::IMessageSink {
    void ShowMessage(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t imageBytes = std::min<size_t>(size, quorvel::kWaveImageSize);
    const std::string image = ScratchDir() + "/wave.bin";
    const std::string ini = ScratchDir() + "/wave.ini";
    WriteBytes(image, data, imageBytes);
    WriteBytes(ini, data + imageBytes, size - imageBytes);

    IgnoreMessages messages;
    for (const bool fromIni : {false, true}) {
        quorvel::CWaveTable table;
        if (fromIni) table.LoadWaveIni(ini);
        else table.LoadWavesFromImage(image, messages);
        table.BuildWaveImage();
        table.FreeVectorEntries();
        table.NodesFitAppended();
        table.SaveWaveIni(ScratchDir() + "/saved.ini");
        quorvel::CWaveTable again;
        again.LoadWaveIni(ScratchDir() + "/saved.ini");
        again.BuildWaveImage();
    }
    return 0;
}
