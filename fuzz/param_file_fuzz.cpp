// A print-wave parameter file through its load and save, and the saved file
// loaded and saved twice more: once every key the model owns has been
// written, a further load and save must not change a byte.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "scratch_dir.h"
#include "waveparam/model/print_wave_param.h"
#include "write_bytes.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchDir() + "/param.ini";
    WriteBytes(path, data, size);
    auto set = std::make_unique<quorvel::CPrintWaveParamSet>();
    set->LoadParamFile(path);
    if (!set->SaveParamFile(path)) return 0;
    std::string previous;
    for (int round = 0; round < 2; ++round) {
        auto again = std::make_unique<quorvel::CPrintWaveParamSet>();
        again->LoadParamFile(path);
        if (!again->SaveParamFile(path)) abort();
        const std::string saved = Slurp(path);
        if (round == 1 && saved != previous) abort();
        previous = saved;
    }
    return 0;
}
