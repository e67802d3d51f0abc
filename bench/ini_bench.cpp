// ini_vs_linewalk: a parameter file of 128 head types with 16 dot modes each
// (about 120,000 lines) is loaded, every key is read, every key is updated and
// the file is saved, by the indexed CIniFile and by the plain line walk.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/ini_file.h"
#include "common/ini_line_walk.h"
#include "subject_and_reference.h"
#include "waveparam/model/dot_mode_fields.h"
#include "waveparam/model/print_wave_param.h"

namespace {

using Key = std::pair<std::string, std::string>;

// Every key of a full parameter file, in the order the tool writes them.
std::vector<Key> ParameterKeys() {
    std::vector<Key> keys{{"GENERAL_PARAMS", "nHeadTypeNums"}};
    for (int i = 0; i < quorvel::kMaxHeadTypes; ++i) {
        const std::string head = quorvel::HeadTypeSection(i);
        for (const char* key : {"nHeadTypeID", "nPrintDotModeNum", "szHeadName"}) keys.emplace_back(head, key);
        for (int j = 0; j < quorvel::kMaxDotModes; ++j) {
            const std::string mode = quorvel::DotModeSection(i, j);
            for (const quorvel::DotModeField& field : quorvel::DotModeFields()) keys.emplace_back(mode, field.key);
            keys.emplace_back(mode, "szWaveName");
        }
    }
    return keys;
}

// The file the tool would write for the keys, each value its key's position.
std::string ParameterFile(const std::vector<Key>& keys) {
    std::string text;
    std::string section;
    for (size_t n = 0; n < keys.size(); ++n) {
        if (keys[n].first != section) {
            section = keys[n].first;
            text += "[" + section + "]\r\n";
        }
        text += keys[n].second + "=" + std::to_string(n) + "\r\n";
    }
    return text;
}

class BenchFile {
public:
    BenchFile() {
        char pattern[] = "/tmp/ini-bench-XXXXXX";
        m_folder = mkdtemp(pattern) ? pattern : "/tmp";
        m_path = m_folder + "/params.ini";
    }
    ~BenchFile() {
        std::remove(m_path.c_str());
        rmdir(m_folder.c_str());
    }
    const std::string& Path() const { return m_path; }
    void Write(const std::string& text) const { std::ofstream(m_path, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_folder;
    std::string m_path;
};

// Every key read, then every key set to a value that depends on the reads.
template <class Ini>
void QueryAndUpdate(Ini& ini, const std::vector<Key>& keys) {
    int64_t sum = 0;
    for (const Key& key : keys) sum += ini.GetInt(key.first, key.second, 0);
    for (const Key& key : keys) ini.SetInt(key.first, key.second, static_cast<int>(sum & 0xFFFF));
    benchmark::DoNotOptimize(sum);
}

void Indexed(const BenchFile& file, const std::vector<Key>& keys) {
    quorvel::CIniFile ini(quorvel::CIniFile::ByteOrderMark::kSkip);
    ini.SetFileName(file.Path());
    ini.ReadIniFile();
    QueryAndUpdate(ini, keys);
    ini.WriteIniFile();
}

void LineWalk(const BenchFile& file, const std::vector<Key>& keys) {
    inireference::LineWalkIni ini;
    ini.Load(file.Read(), true);
    QueryAndUpdate(ini, keys);
    // Saved the same way as CIniFile saves, so only the lookups differ.
    quorvel::WriteFileAtomically(file.Path(), ini.Save());
}

using Workload = void (*)(const BenchFile&, const std::vector<Key>&);

void IniVsLinewalk(benchmark::State& state, bool subject) {
    const Workload run = subject ? &Indexed : &LineWalk;
    const std::vector<Key> keys = ParameterKeys();
    const std::string text = ParameterFile(keys);
    BenchFile file;
    for (auto _ : state) {
        state.PauseTiming();
        file.Write(text);
        state.ResumeTiming();
        run(file, keys);
    }
    state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
}

const bench::Figure kIniVsLinewalk = [] {
    bench::Figure f = bench::RegisterFigure("ini_vs_linewalk", IniVsLinewalk).Unit(benchmark::kMillisecond);
    // The walk takes tens of seconds at this size: one round is enough.
    f.reference->Iterations(1);
    return f;
}();

}  // namespace
