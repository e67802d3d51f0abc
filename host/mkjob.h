// `quorvel-host mkjob`: job files from pictures or the built-in test chart,
// read, scaled, dithered and written a band of lines at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/picture.h"
#include "quorvel/job_header.h"

namespace host {

class Args;

int RunMkjob(const Args& args);

struct JobSpec {
    uint32_t width = 1440;
    uint32_t height = 720;
    uint32_t planes = 4;
    uint32_t bits = 1;
    bool kvrx = false;  // 256-byte "KVRX" header instead of the 48-byte one
};

// The ink planes one --image file gives: a PGM or PNG picture one (its dark
// parts are ink), a TIFF file one per page and ink.
struct ImageInks {
    std::string path;
    std::vector<std::shared_ptr<RowSource>> planes;  // 0 no ink, 255 full
    std::vector<std::string> notes;                  // TIFF pages: size, kind, resolution
};

// Opens the files, showing each TIFF page's description on stdout.
std::vector<ImageInks> ReadImages(const std::vector<std::string>& paths);

// The job's planes when --planes is not given: the pictures' planes, or 4
// when there is only one plane (it fills every plane).
uint32_t DefaultPlanes(const std::vector<ImageInks>& images);

// The job's ink planes, scaled to its size: the pictures' planes in order,
// or one picture's only plane in every plane. HostError when the counts
// disagree (kExitInput naming the file when one file lacks pages).
std::vector<std::shared_ptr<RowSource>> JobInks(const std::vector<ImageInks>& images, const JobSpec& wanted);

// The ink planes of the test chart (0 no ink, 255 full).
std::vector<std::shared_ptr<RowSource>> ChartInks(const JobSpec& wanted);

// Takes a job's bytes in order.
class JobSink {
public:
    virtual ~JobSink() = default;
    virtual void Append(const uint8_t* data, size_t bytes) = 0;
};

// Builds a job into `sink`: the header area, then the lines, each the
// planes' dithered rows one after the other. `inks` holds one source per
// plane at the job's size. Bands of lines are read in order, dithered on
// `threads` threads (0: one per core) and handed over in order.
void BuildJob(const JobSpec& wanted, const std::vector<std::shared_ptr<RowSource>>& inks, JobSink& sink,
              unsigned threads = 0);

// The chart job of `wanted`, in memory.
std::vector<uint8_t> BuildChartJob(const JobSpec& wanted);

// Writes the job into `out`, or with `sectionLines` > 0 as the sections
// "OUT~section%03d.emp" of that many lines (the first holds the header
// area). Returns the number of files.
uint32_t WriteJob(const std::string& out, uint32_t sectionLines, const JobSpec& wanted,
                  const std::vector<std::shared_ptr<RowSource>>& inks, unsigned threads = 0);

}  // namespace host
