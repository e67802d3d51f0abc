// A print-wave parameter file through its load and save, and the saved file
// loaded and saved twice more: once every key the model owns has been
// written, a further load and save must not change a byte.
//
// A parameter set is a large object; the run reuses two, cleared as a new
// one would be, rather than allocating and clearing three per input.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "scratch_dir.h"
#include "waveparam/model/print_wave_param.h"
#include "write_bytes.h"

namespace {

using quorvel::CPrintWaveParamSet;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Set `slot` (0 or 1), as freshly constructed.
CPrintWaveParamSet& FreshSet(int slot) {
    static const std::unique_ptr<CPrintWaveParamSet> sets[2] = {
        std::make_unique<CPrintWaveParamSet>(), std::make_unique<CPrintWaveParamSet>()};
    CPrintWaveParamSet* set = sets[slot].get();
    std::destroy_at(set);
    std::construct_at(set);
    return *set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchDir() + "/param.ini";
    WriteBytes(path, data, size);
    CPrintWaveParamSet& set = FreshSet(0);
    set.LoadParamFile(path);
    if (!set.SaveParamFile(path)) return 0;
    std::string previous;
    for (int round = 0; round < 2; ++round) {
        CPrintWaveParamSet& again = FreshSet(1);
        again.LoadParamFile(path);
        if (!again.SaveParamFile(path)) abort();
        const std::string saved = Slurp(path);
        if (round == 1 && saved != previous) abort();
        previous = saved;
    }
    return 0;
}
