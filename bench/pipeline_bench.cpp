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
#include "profile_matrix.h"
#include "subject_and_reference.h"

namespace {

using profilematrix::kCases;
using profilematrix::PipelineCase;
using profilematrix::ProfileText;

// Width not a multiple of 64 (nor of 8): the tails of every kernel run.
constexpr uint32_t kMatrixWidth = 4100;
constexpr uint32_t kMatrixHeight = 1500;

// The template folder, the jobs and the profiles, made once per run in a
// temporary folder.
struct PipelineFixture {
    std::string dir;
    std::map<std::string, std::string> jobs;  // by geometry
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

const bench::Figure kPipelineVsMemcpy =
    bench::RegisterFigure("pipeline_vs_memcpy", pipeline_vs_memcpy).Unit(benchmark::kMillisecond);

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
            bench::RegisterFigure(figure,
                                  [c, threads](benchmark::State& state, bool subject) {
                                      PipelineFixture& f = Fixture();
                                      const std::string& job = f.Job(kMatrixWidth, kMatrixHeight, c.bits, c.planes);
                                      if (!subject) return CopyJobSized(state, f.jobBytes[job]);
                                      host::PrintOptions o = f.Options(job, c.passes, threads);
                                      o.profile = f.Profile(c);
                                      PrintJob(state, o, f.jobBytes[job]);
                                  })
                .Both([](bench::Benchmark* b) {
                    b->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(kRepetitions);
                })
                .subject->UseManualTime();
        }
    }
    return true;
}();

// The whole print against its pass loop, on a page of A3 at 720 dpi with
// every core: print_wall_vs_pass_loop_<profile> is the wall time of a print
// with its coverage report read back from the head stream and its previews,
// over the pass loop's wall time of the same print without them (neither
// writes the stream to disk). The reference is the whole print, so the
// figure is how many pass loops the whole print takes.
constexpr uint32_t kA3Width = 8420;
constexpr uint32_t kA3Height = 11910;

const bool kWallRegistered = [] {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    for (const PipelineCase& c : kCases) {
        const std::string figure = std::string("print_wall_vs_pass_loop_") + c.name;
        // The subject is the pass loop alone, the reference the whole print.
        bench::RegisterFigure(figure, [c, cores](benchmark::State& state, bool subject) {
            const bool whole = !subject;
            PipelineFixture& f = Fixture();
            const std::string& job = f.Job(kA3Width, kA3Height, c.bits, c.planes);
            host::PrintOptions o = f.Options(job, c.passes, cores);
            o.profile = f.Profile(c);
            o.coverage = whole;
            o.previews = whole;
            for (auto _ : state) {
                const host::PrintResult result = host::Print(o);
                state.SetIterationTime(whole ? result.printSeconds : result.seconds);
                if (whole && !(result.coverage && result.coverage->Exact())) state.SkipWithError("coverage not exact");
            }
        }).Both([](bench::Benchmark* b) {
            b->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Repetitions(kRepetitions);
        });
    }
    return true;
}();

}  // namespace
