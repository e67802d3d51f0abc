// The host's job-file checks and its `info` command. The first input byte
// picks the file's name (a job, a section file or one of the template files
// `info` knows; low seven bits) and whether `info` writes JSON (high bit),
// the next four the lines per section, the rest is the file.
//
// `info` either finishes or refuses with a HostError carrying the input exit
// code and naming the file. A job file the host accepts has exactly the size
// its header gives (computed here without wrap-around), and its section set
// adds up to that size, section by section.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "host/cli.h"
#include "host/commands.h"
#include "host/job_file.h"
#include "scratch_dir.h"
#include "write_bytes.h"

namespace {

const char* const kNames[] = {"job.prn", "job~section001.emp", "4P1_2.tb", "2b2.tb", "fog.bmp", "Density_1.tpl"};

// `info` prints its description; the run does not need to see it.
void SilenceStdout() {
    static const bool silenced = [] {
        const int null = open("/dev/null", O_WRONLY);
        return null >= 0 && dup2(null, STDOUT_FILENO) >= 0;
    }();
    (void)silenced;
}

void RunInfo(const std::string& path, bool json) {
    std::string arg = path, flag = "--json";
    char* argv[] = {flag.data(), arg.data(), nullptr};
    try {
        host::RunCommand(*host::FindCommand("info"), json ? 2 : 1, json ? argv : argv + 1);
    } catch (const host::HostError& e) {
        if (e.Code() != host::kExitInput || std::string(e.what()).rfind(path, 0) != 0) abort();
    }
}

void CheckAcceptedJob(const std::string& path, uint32_t sectionLines) {
    JobHeader header;
    try {
        header = host::CheckJobFile(path);
    } catch (const host::HostError& e) {
        if (e.Code() != host::kExitInput) abort();
        return;
    }
    using Wide = unsigned __int128;
    const Wide exact = Wide{header.height} * header.colorplanes * header.linebytes + JobHeaderSize(header);
    if (exact != Wide(host::FileSize(path)) || exact != JobCompleteSize(header)) abort();
    const uint32_t bits = JobBitsPerPixel(header);
    if ((bits != 1 && bits != 2) || uint64_t{header.linebytes} * 8 < uint64_t{header.width} * bits) abort();
    if (sectionLines == 0 || host::SectionCount(header, sectionLines) > 4096) return;
    uint64_t total = 0;
    const uint32_t count = host::SectionCount(header, sectionLines);
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t bytes = host::SectionSize(header, sectionLines, k);
        if (bytes == 0) abort();
        total += bytes;
    }
    if (total != JobCompleteSize(header) || host::SectionSize(header, sectionLines, count) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SilenceStdout();
    FuzzInput in(data, size);
    const uint8_t choice = in.Take<uint8_t>();
    const std::string path = ScratchDir() + "/" + kNames[(choice & 0x7F) % std::size(kNames)];
    const uint32_t sectionLines = in.Take<uint32_t>();
    WriteBytes(path, in.Rest(), in.RestSize());
    RunInfo(path, choice & 0x80);
    CheckAcceptedJob(path, sectionLines);
    unlink(path.c_str());
    return 0;
}
