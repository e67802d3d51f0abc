// A job file with a random parameter record: the input is the record (384
// bytes), the pass arguments (32 bytes) and then the job file. Sizes are
// bounded so that one input runs in milliseconds: the header's line size
// too, since the reader allocates a line buffer of that size on open; the
// pass buffer is exactly as large as the read's channels, rows and row bytes
// say, so any write outside it is a finding.
//
// The record's job mode chooses how the job arrives. (mode / 2) % 3: 0, one
// file; 1, one file that may still grow; 2, section files of the record's
// section size (at most kMaxSections of them, the last one holding what is
// left), the header handed over as the host does. Before the close the host
// sets job mode 0 again, so that the close deletes no files: it pauses 10 ms
// after each, which would slow the run a hundredfold; the target removes
// them itself.
//
// A record whose job mode is odd has its job completed: the job bytes after
// the header are repeated up to the size the header gives, when that is at
// most kMaxCompleteBytes, so that the pass finds its lines in the file and
// assembles them into rows. Other records read the job as given, which is
// mostly cut short.
//
// A record that enables density finds, for one input in four (by a hash of
// the whole input), the two density templates (made once in memory-backed
// storage) in its base folder, so that the density masks are applied to the
// rows read; any other record finds an empty folder, as on a printer
// without templates. Each open reads a whole template of 2 or 4 MiB, which
// would otherwise cost more than the rest of the input's run.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/core_layer.h"
#include "input_hash.h"
#include "memory_file.h"
#include "quorvel/job_header.h"
#include "reader/pass_layout.h"
#include "scratch_dir.h"
#include "write_bytes.h"

namespace {

struct FuzzPass {
    int32_t firstCounter, firstRow, endRow, planeRows, lineShift, rowWidth, passIndex, copyLines;
};

// Rows per pass: every rule of the walk (phases, the odd-pass rows, the
// stepped halves, a row past the plane) shows within 32 rows, and each
// further row costs a walk step and a row copy per channel.
constexpr int32_t kMaxRows = 32;

template <typename T>
size_t Take(const uint8_t* data, size_t size, T& out) {
    const size_t n = size < sizeof out ? size : sizeof out;
    std::memcpy(&out, data, n);
    return n;
}

int32_t Bound(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The job bytes with the header's line size held to kMaxLineBytes.
constexpr uint32_t kMaxLineBytes = 1 << 14;
std::vector<uint8_t> BoundedJob(const uint8_t* data, size_t size) {
    std::vector<uint8_t> job(data, data + size);
    if (job.size() >= offsetof(JobHeader, linebytes) + sizeof(uint32_t)) {
        uint32_t lineBytes;
        std::memcpy(&lineBytes, job.data() + offsetof(JobHeader, linebytes), sizeof lineBytes);
        lineBytes %= kMaxLineBytes + 1;
        std::memcpy(job.data() + offsetof(JobHeader, linebytes), &lineBytes, sizeof lineBytes);
    }
    return job;
}

// The job grown to its complete size by repeating its bytes after the header
// (zeros when there are none); unchanged when it is complete already or the
// complete size is above kMaxCompleteBytes.
constexpr size_t kMaxCompleteBytes = 1 << 18;
void Complete(std::vector<uint8_t>& job) {
    JobHeader h;
    if (job.size() < sizeof h) return;
    std::memcpy(&h, job.data(), sizeof h);
    const unsigned __int128 complete = (unsigned __int128)JobLineStride(h) * h.height + JobHeaderSize(h);
    if (complete <= job.size() || complete > kMaxCompleteBytes) return;
    const size_t start = JobHeaderSize(h), given = job.size();
    job.resize(size_t(complete));
    if (given <= start) return;
    // Doubling copies, so the harness spends no instrumented loop per byte.
    for (size_t filled = given; filled < job.size();) {
        const size_t n = std::min(filled - start, job.size() - filled);
        std::memcpy(job.data() + filled, job.data() + start, n);
        filled += n;
    }
}

// The header the job bytes begin with, zero where they are too short.
JobHeader HeaderOf(const std::vector<uint8_t>& job) {
    JobHeader h{};
    if (!job.empty()) std::memcpy(&h, job.data(), std::min(job.size(), sizeof h));
    return h;
}

enum class Delivery { kFile, kGrowing, kSections };
constexpr quorvel::PassVariant kVariants[] = {quorvel::PassVariant::kSingleFile, quorvel::PassVariant::kGrowingFile,
                                              quorvel::PassVariant::kSections};
constexpr int kMaxSections = 8;

std::string SectionPath(const std::string& stem, int section) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "~section%03d.emp", section);
    return stem + suffix;
}

// Cuts the job into section files of `lines` lines after removing those of
// the input before; returns the section size it used.
uint32_t WriteSections(const std::string& stem, const std::vector<uint8_t>& job, uint32_t lines) {
    for (int k = 0; k < kMaxSections; ++k) unlink(SectionPath(stem, k).c_str());
    const JobHeader h = HeaderOf(job);
    lines = std::max<uint32_t>(1 + lines % 64, (h.height + kMaxSections - 1) / kMaxSections);
    const uint64_t stride = JobLineStride(h);
    size_t at = 0;
    for (int k = 0; k < kMaxSections && at < job.size(); ++k) {
        const uint64_t want = (k == 0 ? JobHeaderSize(h) : 0) + uint64_t{lines} * stride;
        const size_t n = size_t(std::min<uint64_t>(want, job.size() - at));
        WriteBytes(SectionPath(stem, k), job.data() + at, n);
        at += n;
        if (n == 0) break;
    }
    return lines;
}

// Base folders: one with both density templates, one empty.
const std::string& TemplateHome() {
    static const std::string home = [] {
        const std::string folder = ScratchDir() + "/home";
        std::filesystem::create_directories(folder + "/Template");
        for (const auto& [name, bytes] : {std::pair{"Density_1.tpl", 0x200000}, {"Density_2.tpl", 0x400000}}) {
            std::vector<uint8_t> table(static_cast<size_t>(bytes));
            for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 131 % 251);
            WriteBytes(folder + "/Template/" + name, table.data(), table.size());
        }
        return folder;
    }();
    return home;
}

const std::string& EmptyHome() {
    static const std::string home = [] {
        const std::string folder = ScratchDir() + "/empty";
        std::filesystem::create_directories(folder);
        return folder;
    }();
    return home;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CoreDataParam param{};
    size_t used = Take(data, size, param);
    FuzzPass pass{};
    used += Take(data + used, size - used, pass);
    const auto mode = uint32_t(param.jobmode);
    const bool complete = mode & 1;
    const auto delivery = Delivery((mode >> 1) % 3);
    param.jobmode = delivery == Delivery::kSections ? 1 + (mode >> 3) % 2 : 0;
    param.horcount = Bound(param.horcount, 0, 4);
    param.vercount = Bound(param.vercount, 0, 4);
    param.extrachannelcount = uint16_t(param.extrachannelcount % 9);
    param.channeltotal = Bound(param.channeltotal, 0, 16);
    param.colorcount = uint16_t(param.colorcount % 9);
    pass.planeRows = Bound(pass.planeRows, 0, kMaxRows);
    pass.firstRow = Bound(pass.firstRow, -2, kMaxRows + 2);
    pass.endRow = Bound(pass.endRow, -2, kMaxRows + 2);
    pass.rowWidth = Bound(pass.rowWidth, -8, 2048);
    std::vector<uint8_t> bytes = BoundedJob(data + used, size - used);
    if (complete) Complete(bytes);
    MemoryFile job(bytes.data(), bytes.size());
    const std::string stem = ScratchDir() + "/sections.prn";
    if (delivery == Delivery::kSections) param.sectionlines = WriteSections(stem, bytes, param.sectionlines);

    const bool templates = param.densityenable && OneIn(4, data, size);
    setenv("QUORVEL_HOME", (templates ? TemplateHome() : EmptyHome()).c_str(), 1);
    quorvel::CQuorvelCoreLayer core;
    core.SetCoreDataParam(&param);
    if (delivery == Delivery::kSections) {
        const JobHeader header = HeaderOf(bytes);
        core.SetJobHeader(&header);
        core.OpenJob(stem.c_str());
    } else {
        core.OpenJob(job.Path().c_str());
        core.Reader().SetGrowingFile(delivery == Delivery::kGrowing);
    }
    uint64_t readable = 0;
    core.GetJobDataSize(&readable);
    core.SetPassIndex(pass.passIndex);
    core.SetCopyLines(pass.copyLines);
    quorvel::JobReader& reader = core.Reader();
    if (reader.IsOpen()) {
        reader.FetchLine(int64_t(readable) / 2);
        core.AllocRowBuffer(int(pass.rowWidth > 0 ? pass.rowWidth : 0) + 8);

        // The plan sizes the destination and reads one line offset per
        // output channel, up to 65536 of them: it gets a table that large
        // (made once) and a placeholder destination, which it only checks
        // for null. The read itself gets exactly one offset per channel.
        static const std::vector<uint32_t> planOffsets = [] {
            std::vector<uint32_t> table(65536);
            for (size_t i = 0; i < table.size(); ++i) table[i] = uint32_t(i * 3 % 7);
            return table;
        }();
        uint8_t placeholder = 0;
        quorvel::PassArgs args{&placeholder,   pass.firstCounter,  pass.firstRow,  pass.endRow,
                               pass.planeRows, planOffsets.data(), pass.lineShift, pass.rowWidth};
        const auto plan = quorvel::MakePassPlan(core.Param(), reader.Header(), args, pass.passIndex, pass.copyLines,
                                                kVariants[int(delivery)]);
        // Passes up to 1 MiB: larger ones take the same paths over more
        // rows, and their buffer's page faults and unmapping would cost
        // more than the read itself.
        if (plan && plan->channels <= 64 && int64_t(plan->channels) * pass.planeRows * plan->rowBytes <= (1 << 20)) {
            std::vector<uint32_t> offsets(planOffsets.begin(), planOffsets.begin() + plan->channels);
            std::vector<uint8_t> dst(size_t(plan->channels) * size_t(pass.planeRows) * size_t(plan->rowBytes));
            core.ReadPass(dst.data(), pass.firstCounter, pass.firstRow, pass.endRow, pass.planeRows, offsets.data(),
                          pass.lineShift, pass.rowWidth);
        }
    }
    CoreDataParam closing = core.Param();
    closing.jobmode = 0;
    core.SetCoreDataParam(&closing);
    core.CloseJob();
    return 0;
}
