// The print pipeline end to end: host::Print (pass read, pass masks, 2-bit
// expansion, rotation and copy through the core module; no head stream file,
// no coverage report) over a matrix of printer profiles that selects every
// rotation and copy member the host can reach, beside memcpy of a buffer as
// large as the job.
//
// pipeline_vs_memcpy: the sample printer on the 8000 x 4000 1-bit chart job
// on one thread (job bytes per second over memcpy's, the whole print timed).
// pipeline_out_<profile>: head-stream bytes per second over memcpy's, with
// every core; pipeline_1thread_out_<profile> the same with one thread. The
// subject's time is the pass loop's wall time; it carries a "scale" counter
// (stream bytes / job bytes) that scripts/bench applies to the time ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/job_file.h"
#include "host/mkjob.h"
#include "host/print.h"
#include "host/templates.h"

namespace {

// One printer profile of the matrix and the job it prints.
struct PipelineCase {
    const char* name;
    int headkind;
    int unit288;
    int direction;
    int reverse;
    int linemode;
    int paired;
    int arrangement;
    int keeporder;
    uint32_t bits;
    uint32_t planes;
    int passes;
};

// Pass masks exist for head kind 0x1000 only; the others print without, on
// a 180-line band (so 2, 3, 4 or 6 passes).
// 0x2000 stands for every other head kind (1-bit members).
const PipelineCase kCases[] = {
    {"k1000_u144_fwd_cols_2bit4p4", 0x1000, 0, 1, 0, 0, 0, 1, 1, 2, 4, 4},
    {"k1000_u144_back_rev_cols_1bit6p8", 0x1000, 0, 0, 1, 0, 0, 1, 1, 1, 6, 8},
    {"k1000_u144_fwd_blocks_paired_2bit6p8", 0x1000, 0, 1, 0, 1, 1, 1, 1, 2, 6, 8},
    {"k1000_u288_fwd_cols_paired_2bit8p2", 0x1000, 1, 1, 0, 0, 1, 1, 1, 2, 8, 2},
    {"k1000_u288_back_blocks_1bit4p4", 0x1000, 1, 0, 0, 1, 0, 1, 1, 1, 4, 4},
    {"k1000_u288_back_rev_cols_1bit8p2", 0x1000, 1, 0, 1, 0, 0, 1, 1, 1, 8, 2},
    {"k3000_u144_fwd_cols_2bit6p2", 0x3000, 0, 1, 0, 0, 0, 1, 1, 2, 6, 2},
    {"k3000_u144_back_blocks_1bit4p4", 0x3000, 0, 0, 0, 1, 0, 1, 1, 1, 4, 4},
    {"k3000_u288_back_rev_cols_paired_1bit8p4", 0x3000, 1, 0, 1, 0, 1, 3, 0, 1, 8, 4},
    {"k3000_u288_fwd_blocks_paired_2bit8p4", 0x3000, 1, 1, 0, 1, 1, 1, 1, 2, 8, 4},
    {"k4000_u144_fwd_pairs_2bit4p4", 0x4000, 0, 1, 0, 0, 0, 1, 1, 2, 4, 4},
    {"k4000_u144_back_rev_blocks_1bit6p2", 0x4000, 0, 0, 1, 1, 0, 1, 1, 1, 6, 2},
    {"k4000_u288_back_blocks_1bit8p2", 0x4000, 1, 0, 0, 1, 0, 1, 1, 1, 8, 2},
    {"k4000_u288_fwd_rev_pairs_2bit6p4", 0x4000, 1, 1, 1, 0, 0, 1, 1, 2, 6, 4},
    {"k2000_u144_fwd_groups_1bit4p4", 0x2000, 0, 1, 0, 0, 0, 1, 1, 1, 4, 4},
    {"k2000_u288_fwd_blocks_1bit6p2", 0x2000, 1, 1, 0, 1, 0, 1, 1, 1, 6, 2},
    {"k1000_u144_fwd_cols_arr3_1bit24p4", 0x1000, 0, 1, 0, 0, 0, 3, 0, 1, 24, 4},
    {"k3000_u144_fwd_cols_arr1_2bit16p2", 0x3000, 0, 1, 0, 0, 0, 1, 1, 2, 16, 2},
};

// Width not a multiple of 64 (nor of 8): the tails of every kernel run.
constexpr uint32_t kMatrixWidth = 4100;
constexpr uint32_t kMatrixHeight = 1500;

std::string ProfileText(const PipelineCase& c) {
    std::string s = "[record]\nheadkind = " + std::to_string(c.headkind) + "\n";
    if (c.headkind != 0x1000) s += "\n[plan]\nmask = none\n";
    s += "\n[rotate]\nunit288 = " + std::to_string(c.unit288) + "\ndirection = " + std::to_string(c.direction) +
         "\nreverse = " + std::to_string(c.reverse) + "\n";
    s += "\n[copy]\nlinemode = " + std::to_string(c.linemode) + "\npaired = " + std::to_string(c.paired) +
         "\narrangement = " + std::to_string(c.arrangement) + "\nkeeporder = " + std::to_string(c.keeporder) + "\n";
    return s;
}

// The template folder, the jobs and the profiles, made once per run in a
// temporary folder.
struct PipelineFixture {
    std::string dir;
    std::map<std::string, std::string> jobs;   // by geometry
    std::map<std::string, uint64_t> jobBytes;

    PipelineFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-pipeline-XXXXXX").string();
        dir = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        host::WriteTemplateFolder(dir + "/home");
    }
    ~PipelineFixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    const std::string& Job(uint32_t width, uint32_t height, uint32_t bits, uint32_t planes) {
        const std::string key = std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(bits) +
                                "bit" + std::to_string(planes);
        auto found = jobs.find(key);
        if (found != jobs.end()) return found->second;
        host::JobSpec wanted;
        wanted.width = width;
        wanted.height = height;
        wanted.planes = planes;
        wanted.bits = bits;
        const std::vector<uint8_t> bytes = host::BuildChartJob(wanted);
        const std::string path = dir + "/" + key + ".prn";
        host::WriteFileOrThrow(path, bytes.data(), bytes.size());
        jobBytes[path] = bytes.size();
        return jobs[key] = path;
    }

    std::string Profile(const PipelineCase& c) {
        const std::string path = dir + "/" + c.name + ".ini";
        std::ofstream(path) << ProfileText(c);
        return path;
    }

    host::PrintOptions Options(const std::string& job, int passes, int threads) const {
        host::PrintOptions o;
        o.job = job;
        o.home = dir + "/home";
        o.out = dir + "/out";
        o.passes = passes;
        o.coverage = false;
        o.previews = false;
        o.writeStream = false;
        o.threads = threads;
        return o;
    }
};

PipelineFixture& Fixture() {
    static PipelineFixture fixture;
    return fixture;
}

// memcpy of a buffer of `bytes` bytes: the reference of every figure.
void CopyJobSized(benchmark::State& state, uint64_t bytes) {
    std::vector<uint8_t> from(bytes, 0x5a), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Timed: the pass loop's wall time as the print reports it. The rest of a
// print (waiting for the machine-wide server lock, loading the library and
// the masks) is not the pipeline, and other print servers on the machine
// would make it noise.
void PrintJob(benchmark::State& state, const host::PrintOptions& o, uint64_t jobBytes) {
    uint64_t out = 0;
    for (auto _ : state) {
        const host::PrintResult result = host::Print(o);
        out = result.bytesOut;
        state.SetIterationTime(result.seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out));
    state.counters["scale"] = double(out) / double(jobBytes);
}

void pipeline_vs_memcpy(benchmark::State& state, bool subject) {
    PipelineFixture& f = Fixture();
    const std::string& job = f.Job(8000, 4000, 1, 4);
    if (!subject) return CopyJobSized(state, f.jobBytes[job]);
    host::PrintOptions o = f.Options(job, 4, 1);
    for (auto _ : state) benchmark::DoNotOptimize(host::Print(o).bytesOut);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.jobBytes[job]));
}

BENCHMARK_CAPTURE(pipeline_vs_memcpy, subject, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pipeline_vs_memcpy, reference, false)->Unit(benchmark::kMillisecond);

// Registers the matrix: per case, one thread and every core, each with its
// memcpy reference. Each runs three times, and scripts/bench spreads the runs
// over the whole program in random order and takes the median: on a shared
// two-core machine one run of a few tenths of a second swings by a third,
// and the matrix minimum would be the worst swing rather than the slowest
// profile.
constexpr int kRepetitions = 3;
const bool kRegistered = [] {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    for (const PipelineCase& c : kCases) {
        for (const int threads : {1, cores}) {
            const std::string figure = std::string(threads == 1 ? "pipeline_1thread_out_" : "pipeline_out_") + c.name;
            benchmark::RegisterBenchmark((figure + "/subject").c_str(), [c, threads](benchmark::State& state) {
                PipelineFixture& f = Fixture();
                const std::string& job = f.Job(kMatrixWidth, kMatrixHeight, c.bits, c.planes);
                host::PrintOptions o = f.Options(job, c.passes, threads);
                o.profile = f.Profile(c);
                PrintJob(state, o, f.jobBytes[job]);
            })->Unit(benchmark::kMillisecond)->MinTime(0.3)->UseManualTime()->Repetitions(kRepetitions);
            benchmark::RegisterBenchmark((figure + "/reference").c_str(), [c](benchmark::State& state) {
                PipelineFixture& f = Fixture();
                CopyJobSized(state, f.jobBytes[f.Job(kMatrixWidth, kMatrixHeight, c.bits, c.planes)]);
            })->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(kRepetitions);
        }
    }
    return true;
}();

}  // namespace
