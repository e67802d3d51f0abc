#include "host/mkjob.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/cli.h"
#include "host/dither.h"
#include "host/job_file.h"

namespace host {
namespace {

const std::vector<OptionSpec> kOptions = {
    {"chart", nullptr, "use the built-in test chart (the default without --image)"},
    {"image", "FILE", "8-bit PGM or PNG picture; once for all planes, or once per plane", true},
    {"planes", "N", "colour planes, 1..8 (default 4, or the number of pictures)"},
    {"width", "W", "pixels per line (default: the picture's width, chart 1440)"},
    {"height", "H", "lines (default: the picture's height, chart 720)"},
    {"bits", "B", "bits per pixel, 1 or 2 (default 1)"},
    {"header", "SIZE", "48 or 256 (a \"KVRX\" header area; default 48)"},
    {"jobmode", "M", "0 one job file (default); 1 or 2 section files OUT~sectionNNN.emp"},
    {"sectionlines", "N", "lines per section file (with --jobmode 1 or 2)"},
};

const char* const kHelp =
    "Makes a job file from pictures or from the built-in test chart. Pictures are\n"
    "grey levels (black = full ink); each plane is dithered by the template\n"
    "generator. With several --image options, picture i fills plane i.";

uint8_t Clamp(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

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
    JobHeader header{};
    if (wanted.kvrx) header.magic = kJobMagicKVRX;
    header.width = wanted.width;
    header.height = wanted.height;
    header.linebytes = PackedLineBytes(wanted.width, wanted.bits);
    header.colorplanes = wanted.planes;
    CheckJobHeader(header, "mkjob");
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

    std::vector<GreyPicture> pictures;
    for (const std::string& path : images) pictures.push_back(ReadPicture(path));
    JobSpec wanted;
    wanted.planes = uint32_t(args.Int("planes", images.size() > 1 ? int64_t(images.size()) : 4, 1, 8));
    if (images.size() > 1 && wanted.planes != images.size())
        throw HostError(kExitUsage, "mkjob: " + std::to_string(images.size()) + " pictures for " +
                                        std::to_string(wanted.planes) + " planes (give one picture, or one per plane)");
    wanted.width = uint32_t(args.Int("width", pictures.empty() ? 1440 : pictures[0].width, 1, 1 << 20));
    wanted.height = uint32_t(args.Int("height", pictures.empty() ? 720 : pictures[0].height, 1, 1 << 20));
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

    std::vector<GreyPicture> inks;
    for (uint32_t p = 0; p < wanted.planes; ++p) {
        if (pictures.empty()) {
            inks.push_back(ChartPlane(wanted.width, wanted.height, p));
            continue;
        }
        GreyPicture ink = ScalePicture(pictures[pictures.size() == 1 ? 0 : p], int(wanted.width), int(wanted.height));
        for (uint8_t& v : ink.pixels) v = uint8_t(255 - v);  // black is full ink
        inks.push_back(std::move(ink));
    }
    const std::vector<uint8_t> job = BuildJob(wanted, inks);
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
