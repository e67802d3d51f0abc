// pipeline_vs_memcpy: quorvel-host printing the 8000 x 4000 1-bit 4-plane
// chart job with the sample printer's 4 passes (pass read, pass masks, 2-bit
// expansion, rotation and copy through the core module; no head stream file,
// no coverage report) beside memcpy of the job's bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/job_file.h"
#include "host/mkjob.h"
#include "host/print.h"
#include "host/templates.h"

namespace {

// The job and its template folder, made once per run in a temporary folder.
struct PipelineFixture {
    std::string dir;
    std::string job;
    std::vector<uint8_t> bytes;

    PipelineFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-pipeline-XXXXXX").string();
        dir = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        host::WriteTemplateFolder(dir + "/home");
        host::JobSpec wanted;
        wanted.width = 8000;
        wanted.height = 4000;
        wanted.planes = 4;
        wanted.bits = 1;
        bytes = host::BuildChartJob(wanted);
        job = dir + "/job.prn";
        host::WriteFileOrThrow(job, bytes.data(), bytes.size());
    }
    ~PipelineFixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

PipelineFixture& Fixture() {
    static PipelineFixture fixture;
    return fixture;
}

void pipeline_vs_memcpy(benchmark::State& state, bool subject) {
    PipelineFixture& f = Fixture();
    host::PrintOptions o;
    o.job = f.job;
    o.home = f.dir + "/home";
    o.out = f.dir + "/out";
    o.passes = 4;
    o.coverage = false;
    o.previews = false;
    o.writeStream = false;
    std::vector<uint8_t> copy(f.bytes.size());
    for (auto _ : state) {
        if (subject) {
            const host::PrintResult result = host::Print(o);
            benchmark::DoNotOptimize(result.bytesOut);
        } else {
            std::memcpy(copy.data(), f.bytes.data(), f.bytes.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

BENCHMARK_CAPTURE(pipeline_vs_memcpy, subject, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pipeline_vs_memcpy, reference, false)->Unit(benchmark::kMillisecond);

}  // namespace
