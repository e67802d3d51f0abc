#include "host/mkjob.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "host/cli.h"
#include "host/dither.h"
#include "host/job_file.h"
#include "host/tiff_picture.h"

namespace host {
namespace {

const std::vector<OptionSpec> kOptions = {
    {"chart", nullptr, "use the built-in test chart (the default without --image)"},
    {"image", "FILE", "PGM, PNG or TIFF picture; once for all planes, or once per plane", true},
    {"planes", "N", "colour planes, 1..8 (default: the pictures' planes, or 4)"},
    {"width", "W", "pixels per line (default: the picture's width, chart 1440)"},
    {"height", "H", "lines (default: the picture's height, chart 720)"},
    {"bits", "B", "bits per pixel, 1 or 2 (default 1)"},
    {"header", "SIZE", "48 or 256 (a \"KVRX\" header area; default 48)"},
    {"jobmode", "M", "0 one job file (default); 1 or 2 section files OUT~sectionNNN.emp"},
    {"sectionlines", "N", "lines per section file (with --jobmode 1 or 2)"},
};

const char* const kHelp =
    "Makes a job file from pictures or from the built-in test chart. PGM and PNG\n"
    "pictures are grey levels (black = full ink) and give one plane each. TIFF\n"
    "files give one plane per page (8 or 16-bit grey, 1-bit bilevel) or four per\n"
    "page (8 or 16-bit CMYK: C, M, Y, K); their resolution tags are shown. Each\n"
    "plane is dithered by the template generator (bilevel dots come through as\n"
    "they are). The planes of the pictures fill the job's planes in order; a\n"
    "single picture of one plane fills every plane.";

uint8_t Clamp(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

JobHeader HeaderFor(const JobSpec& wanted) {
    JobHeader header{};
    if (wanted.kvrx) header.magic = kJobMagicKVRX;
    header.width = wanted.width;
    header.height = wanted.height;
    header.linebytes = PackedLineBytes(wanted.width, wanted.bits);
    header.colorplanes = wanted.planes;
    CheckJobHeader(header, "mkjob");
    return header;
}

// Memory the system can give without swapping (MemAvailable), else all of
// it.
uint64_t AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    unsigned long long kib = 0;
    for (std::string line; std::getline(meminfo, line);)
        if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) return uint64_t(kib) << 10;
    const uint64_t memory = PhysicalMemory();
    return memory > 0 ? memory : UINT64_MAX;
}

// The job is built whole in memory: every plane's grey levels at the job's
// size and the job itself, and for the plane being dithered a copy of its
// grey levels padded to 32 pixels and its dots twice. A job that needs more
// than the system has free is refused before anything is built, rather
// than ending in an allocation failure or the system killing mkjob.
void CheckBuildFits(const JobSpec& wanted) {
    const JobHeader header = HeaderFor(wanted);
    const uint64_t grey = uint64_t{wanted.width} * wanted.height;
    const uint64_t padded = (uint64_t{wanted.width} + 31) / 32 * 32 * wanted.height;
    const uint64_t dots = uint64_t{header.linebytes} * wanted.height;
    const uint64_t bytes = grey * wanted.planes + JobCompleteSize(header) + padded + 2 * dots;
    if (bytes > AvailableMemory())
        throw HostError(kExitUsage, "mkjob: " + std::to_string(wanted.width) + " x " + std::to_string(wanted.height) +
                                        " pixels in " + std::to_string(wanted.planes) + " planes need " +
                                        std::to_string(bytes >> 20) + " MiB to build, more than memory allows");
}

}  // namespace

GreyPicture ChartPlane(uint32_t width, uint32_t height, uint32_t plane) {
    GreyPicture p;
    p.width = int(width);
    p.height = int(height);
    p.pixels.resize(size_t(width) * height);
    const double cx = width / 2.0, cy = height / 2.0;
    const double ring = std::max(8.0, std::min(width, height) / 12.0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &p.pixels[size_t(y) * width];
        for (uint32_t x = 0; x < width; ++x) {
            double v = 0;
            switch (plane % 4) {
                case 0: v = 255.0 * x / std::max(1u, width - 1); break;            // ramp left to right
                case 1: v = 255.0 * y / std::max(1u, height - 1); break;           // ramp top to bottom
                case 2: v = (int(std::hypot(x - cx, y - cy) / ring) % 2) ? 200 : 30; break;  // rings
                case 3: v = (((x / 64) + (y / 64)) % 2) ? 60 : ((x + y) % 16 < 2 ? 255 : 0); break;  // blocks, lines
            }
            row[x] = Clamp(plane >= 4 ? 255 - v : v);
        }
    }
    return p;
}

std::vector<uint8_t> BuildJob(const JobSpec& wanted, const std::vector<GreyPicture>& inks) {
    const JobHeader header = HeaderFor(wanted);
    const uint64_t stride = JobLineStride(header);
    std::vector<uint8_t> job(JobCompleteSize(header), 0);
    std::memcpy(job.data(), &header, sizeof header);
    for (uint32_t plane = 0; plane < wanted.planes; ++plane) {
        const std::vector<uint8_t> rows = DitherPicture(inks[plane], wanted.bits, header.linebytes);
        for (uint32_t y = 0; y < wanted.height; ++y)
            std::memcpy(&job[JobHeaderSize(header) + y * stride + uint64_t{plane} * header.linebytes],
                        &rows[size_t(y) * header.linebytes], header.linebytes);
    }
    return job;
}

std::vector<uint8_t> BuildChartJob(const JobSpec& wanted) {
    std::vector<GreyPicture> inks;
    for (uint32_t p = 0; p < wanted.planes; ++p) inks.push_back(ChartPlane(wanted.width, wanted.height, p));
    return BuildJob(wanted, inks);
}

uint32_t WriteSections(const std::string& stem, const std::vector<uint8_t>& job, uint32_t sectionLines) {
    JobHeader header;
    std::memcpy(&header, job.data(), sizeof header);
    const uint32_t count = SectionCount(header, sectionLines);
    uint64_t at = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t size = SectionSize(header, sectionLines, k);
        WriteFileOrThrow(SectionFileName(stem, k), job.data() + at, size);
        at += size;
    }
    return count;
}

ImageInks ReadImage(const std::string& path) {
    ImageInks image{path, {}, {}};
    if (LooksLikeTiff(path)) {
        TiffInks tiff = ReadTiffInks(path);
        image.planes = std::move(tiff.planes);
        image.notes = std::move(tiff.pages);
        return image;
    }
    GreyPicture ink = ReadPicture(path);
    for (uint8_t& v : ink.pixels) v = uint8_t(255 - v);  // black is full ink
    image.planes.push_back(std::move(ink));
    return image;
}

std::vector<ImageInks> ReadImages(const std::vector<std::string>& paths) {
    std::vector<ImageInks> images;
    for (const std::string& path : paths) {
        images.push_back(ReadImage(path));
        for (const std::string& note : images.back().notes) std::printf("mkjob: %s: %s\n", path.c_str(), note.c_str());
    }
    return images;
}

uint32_t DefaultPlanes(const std::vector<ImageInks>& images) {
    size_t planes = 0;
    for (const ImageInks& image : images) planes += image.planes.size();
    return planes == 0 || planes == 1 ? 4 : uint32_t(std::min<size_t>(planes, 8));
}

std::vector<GreyPicture> JobInks(const std::vector<ImageInks>& images, const JobSpec& wanted) {
    std::vector<const GreyPicture*> planes;
    for (const ImageInks& image : images)
        for (const GreyPicture& plane : image.planes) planes.push_back(&plane);
    if (planes.size() == 1) planes.assign(wanted.planes, planes[0]);
    const std::string given = std::to_string(planes.size()), asked = std::to_string(wanted.planes);
    if (planes.size() < wanted.planes && images.size() == 1)
        throw HostError(kExitInput, images[0].path + ": " + given + " planes in the file, " + asked +
                                        " asked for: no page for plane " + std::to_string(planes.size() + 1));
    if (planes.size() != wanted.planes)
        throw HostError(kExitUsage, "mkjob: the pictures give " + given + " planes for " + asked +
                                        " (give one picture for all planes, or one plane per job plane)");
    std::vector<GreyPicture> inks;
    for (const GreyPicture* plane : planes) inks.push_back(ScalePicture(*plane, int(wanted.width), int(wanted.height)));
    return inks;
}

int RunMkjob(int argc, char** argv) {
    const Args args("mkjob", kOptions, argc, argv);
    if (args.Help()) {
        std::fputs(FormatHelp("mkjob [options] OUT", kHelp, kOptions).c_str(), stdout);
        return kExitOk;
    }
    args.ExpectPositional(1, "the output job file OUT");
    const std::string out = args.Positional()[0];
    const std::vector<std::string> images = args.All("image");
    if (args.Has("chart") && !images.empty()) throw HostError(kExitUsage, "mkjob: --chart and --image exclude each other");

    const std::vector<ImageInks> pictures = ReadImages(images);
    JobSpec wanted;
    wanted.planes = uint32_t(args.Int("planes", DefaultPlanes(pictures), 1, 8));
    const GreyPicture* first = pictures.empty() || pictures[0].planes.empty() ? nullptr : &pictures[0].planes[0];
    wanted.width = uint32_t(args.Int("width", first ? first->width : 1440, 1, 1 << 20));
    wanted.height = uint32_t(args.Int("height", first ? first->height : 720, 1, 1 << 20));
    wanted.bits = uint32_t(args.Int("bits", 1, 1, 2));
    const int64_t headerSize = args.Int("header", 48, 48, 256);
    if (headerSize != 48 && headerSize != 256) throw HostError(kExitUsage, "mkjob: --header " + std::to_string(headerSize) + ": 48 or 256");
    wanted.kvrx = headerSize == 256;
    const int64_t jobmode = args.Int("jobmode", 0, 0, 2);
    const int64_t sectionLines = args.Int("sectionlines", 0, 1, 1 << 20);
    if (jobmode != 0 && sectionLines == 0) throw HostError(kExitUsage, "mkjob: --jobmode " + std::to_string(jobmode) + " needs --sectionlines");
    if (jobmode == 0 && sectionLines != 0) throw HostError(kExitUsage, "mkjob: --sectionlines needs --jobmode 1 or 2");
    if (PackedLineBytes(wanted.width, wanted.bits) * 8 / wanted.width != wanted.bits)
        throw HostError(kExitUsage, "mkjob: --width " + std::to_string(wanted.width) + " is too narrow for " +
                                        std::to_string(wanted.bits) + " bits per pixel (its padded line would read as another depth)");

    CheckBuildFits(wanted);
    const std::vector<uint8_t> job = pictures.empty() ? BuildChartJob(wanted) : BuildJob(wanted, JobInks(pictures, wanted));
    if (jobmode == 0) {
        WriteFileOrThrow(out, job.data(), job.size());
        std::printf("mkjob: wrote %s: %u x %u pixels, %u planes, %u bit, %zu bytes\n", out.c_str(), wanted.width,
                    wanted.height, wanted.planes, wanted.bits, job.size());
    } else {
        const uint32_t n = WriteSections(out, job, uint32_t(sectionLines));
        std::printf("mkjob: wrote %u sections %s~section000.emp..: %u x %u pixels, %u planes, %u bit, %lld lines each\n",
                    n, out.c_str(), wanted.width, wanted.height, wanted.planes, wanted.bits, static_cast<long long>(sectionLines));
    }
    return kExitOk;
}

}  // namespace host
