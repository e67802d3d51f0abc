// A print-wave parameter file through its load and save, and the saved file
// loaded and saved again: once every key the model owns has been written
// and two loads in a row have read the whole file, a further load and save
// must not change a byte.
//
// Those further rounds load and save the whole model two or three times,
// some four times the cost of the first load and save; they depend on the
// input only through the lines the first save kept. So one input in four
// (chosen by a hash of the whole input) runs them.
//
// A load skips a byte-order mark and a save writes none, so a file that
// begins with a mark is read short and its save can begin with a further
// mark that the next load skips in turn; such rounds do not count.
//
// A parameter set is a large object (some 800 KB); the run reuses two rather
// than allocating and clearing three per input. A load writes only the head
// types below the count it reads, so clearing those few gives back a set
// as a new one is.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "input_hash.h"
#include "scratch_dir.h"
#include "waveparam/model/dot_mode_fields.h"
#include "waveparam/model/print_wave_param.h"
#include "write_bytes.h"

namespace {

using quorvel::CPrintWaveParamSet;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool StartsWithMark(const std::string& text) {
    return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") || text.starts_with("\xEF\xBB\xBF");
}

// Set `slot` (0 or 1), as freshly constructed.
CPrintWaveParamSet& FreshSet(int slot) {
    static const std::unique_ptr<CPrintWaveParamSet> sets[2] = {std::make_unique<CPrintWaveParamSet>(),
                                                                std::make_unique<CPrintWaveParamSet>()};
    CPrintWaveParamSet& set = *sets[slot];
    const int used = std::clamp(set.m_nHeadTypeNums, 0, quorvel::kMaxHeadTypes);
    std::memset(set.m_arrHeadType, 0, sizeof set.m_arrHeadType[0] * size_t(used));
    set.m_nHeadTypeNums = 0;
    return set;
}

// What the panels make of the head types read: an Spt head type edits its
// family's fields and only those, a head type of no family edits nothing.
void CheckPanelRules(const CPrintWaveParamSet& set) {
    // A field found by its key is the same whatever the input, so the
    // lookups run once per process.
    static const bool keysFindTheirFields = [] {
        for (const quorvel::DotModeField& field : quorvel::DotModeFields())
            if (quorvel::FindDotModeField(field.key) != &field) return false;
        return true;
    }();
    if (!keysFindTheirFields) abort();
    for (int i = 0; i < set.m_nHeadTypeNums; ++i) {
        const int32_t id = set.m_arrHeadType[i].nHeadTypeID;
        const quorvel::HeadFamily family = quorvel::GetHeadFamily(id);
        for (const quorvel::DotModeField& field : quorvel::DotModeFields()) {
            const bool editable = quorvel::IsFieldEditable(id, field);
            if (family == quorvel::HEAD_FAMILY_NONE && editable) abort();
            if (family == quorvel::HEAD_FAMILY_SPT && editable != (field.family == quorvel::HEAD_FAMILY_SPT)) abort();
            if (editable && field.family != family) abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchDir() + "/param.ini";
    WriteBytes(path, data, size);
    CPrintWaveParamSet& set = FreshSet(0);
    set.LoadParamFile(path);
    CheckPanelRules(set);
    if (!set.SaveParamFile(path) || !OneIn(4, data, size)) return 0;
    std::string previous = Slurp(path);
    for (int round = 0, wholeReads = 0; round < 64; ++round) {
        wholeReads = StartsWithMark(previous) ? 0 : wholeReads + 1;
        CPrintWaveParamSet& again = FreshSet(1);
        again.LoadParamFile(path);
        if (!again.SaveParamFile(path)) abort();
        const std::string saved = Slurp(path);
        if (wholeReads == 2) {
            if (saved != previous) abort();
            break;
        }
        previous = saved;
    }
    return 0;
}
