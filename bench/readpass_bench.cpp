// Pass reads of a 1-bit, 4-plane job of 8000 x 4000 pixels, every pass of
// the job per iteration, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "quorvel/core_data_param.h"
#include "quorvel/job_header.h"
#include "reader/job_reader.h"
#include "subject_and_reference.h"

namespace {

// Rows are padded to a whole number of 32-bit words: (8000 + 31) / 8 = 1003, masked down to 1000
// bytes.
constexpr uint32_t kWidth = 8000, kHeight = 4000, kPlanes = 4;
constexpr uint32_t kLineBytes = ((kWidth + 31) / 8) & ~3u;  // 1000
// 4000 rows in passes of 500 rows gives 8 passes per iteration.
constexpr int kPassRows = 500;
constexpr int kPasses = int(kHeight) / kPassRows;

enum class Config { kPlain, kMirrorDensity, kSideBySide3 };

// The job file and the density template, written once per process into a
// temporary folder that is removed at exit.
struct JobFiles {
    // The job's bytes stay in memory so the memcpy reference copies the same data the reader reads
    // from disk.
    std::string folder, job;
    std::vector<uint8_t> bytes;

    JobFiles() {
        char pattern[] = "/tmp/quorvel-bench-XXXXXX";
        folder = mkdtemp(pattern);
        job = folder + "/job.prn";
        JobHeader h{};
        h.linebytes = kLineBytes, h.height = kHeight, h.width = kWidth, h.colorplanes = kPlanes;
        // A 48-byte header area, then every plane's rows: 48 + 4000 × 4 × 1000 bytes. The header
        // is written over the first random bytes.
        bytes.resize(48 + uint64_t(kHeight) * kPlanes * kLineBytes);
        std::mt19937 rng(1);
        for (auto& b : bytes) b = uint8_t(rng());
        std::memcpy(bytes.data(), &h, sizeof h);
        Write(job, bytes);
        std::filesystem::create_directories(folder + "/Template");
        // The density template sits under Template in the folder that QUORVEL_HOME is set to
        // below.
        std::vector<uint8_t> density(0x200000);
        for (auto& b : density) b = uint8_t(rng());
        Write(folder + "/Template/Density_1.tpl", density);
        setenv("QUORVEL_HOME", folder.c_str(), 1);
        unsetenv("QUORVEL_DUMP_DIR");
    }
    ~JobFiles() { std::filesystem::remove_all(folder); }

    // Aborts on a failed open or a short write, so a figure never runs against a partial file.
    static void Write(const std::string& path, const std::vector<uint8_t>& data) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::abort();
        std::fclose(f);
    }
};

// Function-local static: the files are made on first use by any figure and removed at process
// exit.
JobFiles& Files() {
    static JobFiles files;
    return files;
}

// Three copies of the row with two 16-pixel gaps between them (horgap below): 3 × 8000 + 2 × 16 =
// 24032 pixels.
int RowWidth(Config config) { return config == Config::kSideBySide3 ? 3 * int(kWidth) + 2 * 16 : int(kWidth); }

// Same padding as kLineBytes. Plain gives 4 × 500 × 1000 = 2,000,000 bytes per pass; side by side
// gives (24063 >> 3) & ~3 = 3004 bytes per row, so 6,008,000 bytes.
size_t PassBytes(Config config) {
    const size_t rowBytes = size_t(((RowWidth(config) + 31) >> 3) & ~3);
    return size_t(kPlanes) * kPassRows * rowBytes;
}

void ReadPasses(benchmark::State& state, Config config) {
    JobFiles& files = Files();
    CoreDataParam param{};
    param.phasecount = 1, param.linefactor = 1, param.passcount = 1, param.vercount = 1;
    param.colorcount = kPlanes;
    quorvel::JobReader reader;
    reader.SetCoreDataParam(&param);
    // densityenable is set before OpenJob, while mirror, density and the side-by-side fields are
    // set after it.
    if (config == Config::kMirrorDensity) param.densityenable = 1;
    reader.OpenJob(files.job.c_str());
    param.mirror = config == Config::kMirrorDensity;
    param.density[0] = param.density[1] = param.density[2] = param.density[3] = 60;
    if (config == Config::kSideBySide3) param.horcount = 3, param.horgap = 16.0;
    // The row buffer and dst are sized from the same PassBytes, matching the pass size and row
    // width passed to ReadPass.
    reader.AllocRowBuffer(int(PassBytes(config)));
    reader.SetCopyLines(int(kHeight));
    std::vector<uint8_t> dst(PassBytes(config));
    // Every plane is read from offset zero.
    const uint32_t offsets[kPlanes] = {};
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            reader.SetPassIndex(pass);
            // Each pass starts at row pass × 500. A failed read ends the figure with an error
            // instead of timing partial work.
            if (!reader.ReadPass(dst.data(), pass * kPassRows, 0, kPassRows, kPassRows, offsets, 0, RowWidth(config))) {
                state.SkipWithError("pass read failed");
                return;
            }
            benchmark::DoNotOptimize(dst.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPasses * int64_t(PassBytes(config)));
    reader.CloseJob();
}

// The same bytes copied with memcpy, pass by pass, from a copy of the job in
// memory.
void CopyPasses(benchmark::State& state, Config config) {
    const std::vector<uint8_t>& job = Files().bytes;
    const size_t bytes = PassBytes(config);
    std::vector<uint8_t> dst(bytes);
    // The reference copies from just past the 48-byte header: 16,000,000 bytes of plane data.
    const size_t jobBytes = job.size() - 48;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            // Rows wider than the job (side-by-side copies) take its bytes again.
            for (size_t done = 0; done < bytes;) {
                // Side by side, pass 2 starts at 12,016,000 and needs 6,008,000 bytes, so
                // 3,984,000 bytes are copied up to the end and the remaining 2,024,000 wrap to
                // offset 0.
                const size_t from = (size_t(pass) * bytes + done) % jobBytes;
                const size_t n = std::min(bytes - done, jobBytes - from);
                std::memcpy(dst.data() + done, job.data() + 48 + from, n);
                done += n;
            }
            benchmark::DoNotOptimize(dst.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPasses * int64_t(bytes));
}

// The subject reads through the job reader, and the reference uses memcpy on the same pass sizes.
void Figure(benchmark::State& state, Config config, bool subject) {
    if (subject) ReadPasses(state, config);
    else CopyPasses(state, config);
}

void readpass_plain_vs_memcpy(benchmark::State& state, bool subject) { Figure(state, Config::kPlain, subject); }
void readpass_mirror_density_vs_memcpy(benchmark::State& state, bool subject) {
    Figure(state, Config::kMirrorDensity, subject);
}
void readpass_horcount3_vs_memcpy(benchmark::State& state, bool subject) {
    Figure(state, Config::kSideBySide3, subject);
}

// Times are in milliseconds because each iteration covers all 8 passes.
const bench::Figure kReadpassPlainVsMemcpy =
    bench::RegisterFigure("readpass_plain_vs_memcpy", readpass_plain_vs_memcpy).Unit(benchmark::kMillisecond);
const bench::Figure kReadpassMirrorDensityVsMemcpy =
    bench::RegisterFigure("readpass_mirror_density_vs_memcpy", readpass_mirror_density_vs_memcpy)
        .Unit(benchmark::kMillisecond);
const bench::Figure kReadpassHorcount3VsMemcpy =
    bench::RegisterFigure("readpass_horcount3_vs_memcpy", readpass_horcount3_vs_memcpy).Unit(benchmark::kMillisecond);

}  // namespace
