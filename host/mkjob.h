// `quorvel-host mkjob`: job files from pictures or the built-in test chart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/picture.h"
#include "quorvel/job_header.h"

namespace host {

int RunMkjob(int argc, char** argv);

struct JobSpec {
    uint32_t width = 1440;
    uint32_t height = 720;
    uint32_t planes = 4;
    uint32_t bits = 1;
    bool kvrx = false;   // 256-byte "KVRX" header instead of the 48-byte one
};

// The ink planes one --image file gives: a PGM or PNG picture one (its dark
// parts are ink), a TIFF file one per page and ink.
struct ImageInks {
    std::string path;
    std::vector<GreyPicture> planes;   // 0 no ink, 255 full
    std::vector<std::string> notes;    // TIFF pages: size, kind, resolution
};

// Reads the files, showing each TIFF page's description on stdout.
std::vector<ImageInks> ReadImages(const std::vector<std::string>& paths);

// The job's planes when --planes is not given: the pictures' planes, or 4
// when there is only one plane (it fills every plane).
uint32_t DefaultPlanes(const std::vector<ImageInks>& images);

// The job's ink planes, scaled to its size: the pictures' planes in order,
// or one picture's only plane in every plane. HostError when the counts
// disagree (kExitInput naming the file when one file lacks pages).
std::vector<GreyPicture> JobInks(const std::vector<ImageInks>& images, const JobSpec& wanted);

// The ink picture of plane `plane` of the test chart (0 no ink, 255 full).
GreyPicture ChartPlane(uint32_t width, uint32_t height, uint32_t plane);

// A whole job file in memory: header area and lines, each line the planes'
// dithered rows one after the other. `inks` holds one picture per plane.
std::vector<uint8_t> BuildJob(const JobSpec& wanted, const std::vector<GreyPicture>& inks);

// The chart job of `wanted`.
std::vector<uint8_t> BuildChartJob(const JobSpec& wanted);

// Writes a job as sections "OUT~section%03d.emp" of `sectionLines` lines;
// the first holds the header area. Returns the number of sections.
uint32_t WriteSections(const std::string& stem, const std::vector<uint8_t>& job, uint32_t sectionLines);

}  // namespace host
