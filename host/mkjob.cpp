/*
 * Builds job files for mkjob. The header comes from the requested size, depth and plane count.
 * Lines are made band by band from ink sources (a test chart or pictures), dithered into dots and
 * streamed to a sink. In BuildJob, worker threads take bands in turn to read, dither them in
 * parallel, then wait their turn to append, so the output stays in line order. WriteJob checks
 * disk space, then writes either one file or section files renamed into place at the end. RunMkjob
 * parses and cross-checks the options and chooses chart or picture inks.
 */
#include "host/mkjob.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/cli.h"
#include "host/dither.h"
#include "host/job_file.h"
#include "host/tiff_picture.h"
#include "platform/disk_space.h"

namespace host {
namespace {

// Out-of-range values are clamped before narrowing, since converting a double outside 0–255 to
// uint8_t is undefined.
uint8_t Clamp(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

JobHeader HeaderFor(const JobSpec& wanted) {
    JobHeader header{};
    // Only the 256-byte header gets this magic; every other field not set here stays zero from
    // header{}.
    if (wanted.kvrx) header.magic = kJobMagicKVRX;
    header.width = wanted.width;
    header.height = wanted.height;
    header.linebytes = PackedLineBytes(wanted.width, wanted.bits);
    header.colorplanes = wanted.planes;
    // Throws before anything is written when the header describes a job that cannot be printed.
    CheckJobHeader(header, "mkjob");
    return header;
}

// The folder a file is written into.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "a/b.emp" gives "a", "/b.emp" gives "/", and "b.emp" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The job is written as it is built; one that cannot fit on the disk is
// refused before anything is written.
void CheckJobFits(const JobSpec& wanted, const std::string& out) {
    const uint64_t bytes = JobCompleteSize(HeaderFor(wanted));
    const std::optional<uint64_t> free = platform::FreeBytes(FolderOf(out));
    // When the free space cannot be read, the check passes and writing goes ahead.
    if (free && bytes > *free)
        throw HostError(kExitUsage, "mkjob: " + std::to_string(wanted.width) + " x " + std::to_string(wanted.height) +
                                        " pixels in " + std::to_string(wanted.planes) + " planes make a job of " +
                                        std::to_string(bytes >> 20) + " MiB, more than the " +
                                        std::to_string(*free >> 20) + " MiB free on the disk of " + out);
}

// The chart's ink at (x, y) of plane `plane`.
uint8_t ChartInk(uint32_t width, uint32_t height, uint32_t plane, uint32_t x, uint32_t y) {
    const double cx = width / 2.0, cy = height / 2.0;
    // Ring width is a twelfth of the shorter side, at least 8 pixels; 1440 x 720 gives 60.
    const double ring = std::max(8.0, std::min(width, height) / 12.0);
    double v = 0;
    switch (plane % 4) {
    // max(1u, width - 1) avoids dividing by zero at width 1; the last column reaches 255.
    case 0: v = 255.0 * x / std::max(1u, width - 1); break;                              // ramp left to right
    case 1: v = 255.0 * y / std::max(1u, height - 1); break;                             // ramp top to bottom
    // The parity of the distance in ring widths alternates 200 and 30.
    case 2: v = (int(std::hypot(x - cx, y - cy) / ring) % 2) ? 200 : 30; break;          // rings
    // 64-pixel checkerboard: one colour of square is flat 60, the other carries diagonal lines
    // where (x + y) % 16 < 2.
    case 3: v = (((x / 64) + (y / 64)) % 2) ? 60 : ((x + y) % 16 < 2 ? 255 : 0); break;  // blocks, lines
    }
    // Planes 4–7 repeat patterns 0–3 inverted; plane 5 is 255 minus plane 1's vertical ramp.
    return Clamp(plane >= 4 ? 255 - v : v);
}

class ChartRows : public RowSource {
public:
    ChartRows(uint32_t width, uint32_t height, uint32_t plane) : RowSource(width, height), m_plane(plane) {}

protected:
    void Fill(uint32_t y, uint8_t* out) override {
        for (uint32_t x = 0; x < Width(); ++x) out[x] = ChartInk(Width(), Height(), m_plane, x, y);
    }

private:
    uint32_t m_plane;
};

// Bytes of one line of a band: every plane's fetched rows and ink levels.
uint64_t BandLineBytes(const JobSpec& wanted, const std::vector<std::shared_ptr<RowSource>>& inks) {
    // Ink rows are padded to 32 pixels per plane (width 1000 gives 1024), plus each listed
    // source's raw row bytes.
    uint64_t bytes = (uint64_t{wanted.width} + 31) / 32 * 32 * wanted.planes;
    for (const std::shared_ptr<RowSource>& ink : inks) bytes += ink->RawBytes();
    return bytes;
}

// Lines of a band: a multiple of the dither tile's height, about 8 MiB of
// rows a band, so memory does not grow with the job's height.
uint32_t BandLines(uint64_t lineBytes) {
    constexpr uint64_t kBandBytes = uint64_t{8} << 20;
    // Tiles fitting in 8 MiB, clamped to 1–16, so a very wide line still gets one tile and narrow
    // lines stop at 16 tiles.
    const uint64_t tiles = kBandBytes / (lineBytes * kDitherTileLines);
    return uint32_t(std::clamp<uint64_t>(tiles, 1, 16) * kDitherTileLines);
}

// One worker's buffers for a band of lines: what every plane's rows are made
// from, the ink levels (rows padded to 32 pixels) and the band's job lines.
// A plane whose source is the one of the plane before takes its ink.
class Band {
public:
    // Buffers are sized once per worker for a full band. m_dots holds only one plane, since planes
    // are dithered one after another, and m_job holds whole job lines of m_stride bytes.
    Band(const JobSpec& wanted, const JobHeader& header, uint32_t lines,
         const std::vector<std::shared_ptr<RowSource>>& inks)
        : m_wanted(wanted),
          m_inks(inks),
          m_lineBytes(header.linebytes),
          m_stride(JobLineStride(header)),
          m_padded((uint64_t{wanted.width} + 31) / 32 * 32),
          m_lines(lines),
          m_ink(m_padded * lines * wanted.planes, 0),
          m_dots(m_padded * wanted.bits / 8 * lines),
          m_job(m_stride * lines) {
        uint64_t at = 0;
        for (const std::shared_ptr<RowSource>& ink : inks) {
            m_rawAt.push_back(at);
            // Plane p's fetched rows start after lines × RawBytes() of every earlier plane.
            at += ink->RawBytes() * lines;
        }
        m_raw.resize(at);
    }

    // Fetches lines [top, top + lines) of every plane, the last band
    // shorter; one thread at a time, bands in order.
    void Read(uint32_t top) {
        // The last band is shorter: with height 1000 and 256-line bands, top 768 gives 232 lines.
        m_count = std::min(m_lines, m_wanted.height - top);
        for (uint32_t line = 0; line < m_count; ++line)
            for (uint32_t p = 0; p < m_wanted.planes; ++p)
                if (!SameAsBefore(p)) m_inks[p]->Fetch(top + line, Raw(p, line));
    }

    // Ink levels, then dots, into the band's job lines.
    void Dither() {
        // Bytes of one dotted padded row: 1024 pixels at 2 bits give 256.
        const uint64_t dotRow = m_padded * m_wanted.bits / 8;
        for (uint32_t p = 0; p < m_wanted.planes; ++p) {
            for (uint32_t line = 0; line < m_count; ++line)
                if (SameAsBefore(p)) std::memcpy(Ink(p, line), Ink(p - 1, line), m_wanted.width);
                else m_inks[p]->Convert(Raw(p, line), Ink(p, line));
            // A plane's ink rows are contiguous, so the whole band is dithered in one call at the
            // padded width.
            DitherRows(Ink(p, 0), int(m_padded), int(m_count), m_wanted.bits, m_dots.data());
            for (uint32_t line = 0; line < m_count; ++line)
                std::memcpy(&m_job[line * m_stride + uint64_t{p} * m_lineBytes], &m_dots[line * dotRow], m_lineBytes);
        }
    }

    const uint8_t* Job() const { return m_job.data(); }
    // Counts only the filled lines, so the last band appends fewer bytes.
    uint64_t JobBytes() const { return m_count * m_stride; }

private:
    // Compares pointers: JobInks repeats one source pointer when a single picture fills several
    // planes.
    bool SameAsBefore(uint32_t plane) const { return plane > 0 && m_inks[plane] == m_inks[plane - 1]; }
    // Plane-major layout: a plane's lines follow one another, each m_padded bytes.
    uint8_t* Ink(uint32_t plane, uint32_t line) { return &m_ink[(uint64_t{plane} * m_lines + line) * m_padded]; }
    uint8_t* Raw(uint32_t plane, uint32_t line) { return &m_raw[m_rawAt[plane] + line * m_inks[plane]->RawBytes()]; }

    const JobSpec& m_wanted;
    const std::vector<std::shared_ptr<RowSource>>& m_inks;
    uint64_t m_lineBytes, m_stride, m_padded;
    uint32_t m_lines, m_count = 0;
    std::vector<uint64_t> m_rawAt;  // where each plane's fetched rows start
    std::vector<uint8_t> m_raw, m_ink, m_dots, m_job;
};

class MemorySink : public JobSink {
public:
    void Append(const uint8_t* data, size_t bytes) override { m_bytes.insert(m_bytes.end(), data, data + bytes); }
    std::vector<uint8_t> m_bytes;
};

class FileSink : public JobSink {
public:
    explicit FileSink(const std::string& path) : m_file(path) {}
    void Append(const uint8_t* data, size_t bytes) override { m_file.Append(data, bytes); }
    // Renames the new file over the target; without it the StreamedFile destructor removes the new
    // file.
    void Commit() { m_file.Commit(); }

private:
    StreamedFile m_file;
};

// Cuts the job's bytes into its section files, each closed when full; all
// are renamed into place once the whole job is written, so a job that fails
// half way leaves the sections that were there before.
class SectionSink : public JobSink {
public:
    SectionSink(const std::string& stem, const JobHeader& header, uint32_t sectionLines)
        : m_stem(stem), m_header(header), m_sectionLines(sectionLines) {}

    void Append(const uint8_t* data, size_t bytes) override {
        while (bytes > 0) {
            // A section file opens only when bytes arrive for it, so no empty file follows the
            // last section.
            if (m_left == 0) {
                const uint32_t k = uint32_t(m_files.size());
                m_files.push_back(std::make_unique<StreamedFile>(SectionFileName(m_stem, k)));
                m_left = SectionSize(m_header, m_sectionLines, k);
            }
            // With 10000 bytes arriving and 4000 left, 4000 finish and close this file, and the
            // loop opens the next section for 6000.
            const size_t part = size_t(std::min<uint64_t>(bytes, m_left));
            m_files.back()->Append(data, part);
            data += part;
            bytes -= part;
            m_left -= part;
            if (m_left == 0) m_files.back()->Close();
        }
    }
    uint32_t Commit() {
        // Reached only after BuildJob returned; if it threw, the destructors remove every new file
        // and the old sections stay.
        for (const std::unique_ptr<StreamedFile>& file : m_files) file->Commit();
        return uint32_t(m_files.size());
    }

private:
    std::string m_stem;
    JobHeader m_header;
    uint32_t m_sectionLines;
    std::vector<std::unique_ptr<StreamedFile>> m_files;
    uint64_t m_left = 0;  // bytes still to come into the last file
};

}  // namespace

std::vector<std::shared_ptr<RowSource>> ChartInks(const JobSpec& wanted) {
    std::vector<std::shared_ptr<RowSource>> inks;
    for (uint32_t p = 0; p < wanted.planes; ++p)
        inks.push_back(std::make_shared<ChartRows>(wanted.width, wanted.height, p));
    return inks;
}

void BuildJob(const JobSpec& wanted, const std::vector<std::shared_ptr<RowSource>>& inks, JobSink& sink,
              unsigned threads) {
    const JobHeader header = HeaderFor(wanted);
    // The header area can be larger than the struct (48 or 256 bytes); the rest stays zero.
    std::vector<uint8_t> head(JobHeaderSize(header), 0);
    std::memcpy(head.data(), &header, sizeof header);
    sink.Append(head.data(), head.size());

    const uint32_t lines = BandLines(BandLineBytes(wanted, inks));
    // Ceiling division: height 1000 with 256-line bands gives 4.
    const uint32_t bands = (wanted.height + lines - 1) / lines;
    // Bands are fetched one at a time and in order (the sources read top to
    // bottom), made into ink and dots at once on every thread, and written in
    // order.
    std::mutex readTurn, writeTurn;
    std::condition_variable written;
    uint32_t nextRead = 0, nextWrite = 0;
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    auto work = [&] {
        try {
            // Each worker owns one set of band buffers, reused for every band it takes.
            Band band(wanted, header, lines, inks);
            for (;;) {
                uint32_t index = 0;
                {
                    const std::lock_guard<std::mutex> lock(readTurn);
                    // Once any worker failed, no further band is read.
                    if (failed || nextRead == bands) return;
                    index = nextRead++;
                    // Reading inside readTurn keeps the sources fetched top to bottom by one
                    // thread at a time.
                    band.Read(index * lines);
                }
                band.Dither();
                std::unique_lock<std::mutex> lock(writeTurn);
                // Waits until every earlier band is appended; bands finish dithering out of order.
                written.wait(lock, [&] { return failed || nextWrite == index; });
                if (failed) return;
                sink.Append(band.Job(), band.JobBytes());
                ++nextWrite;
                written.notify_all();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(writeTurn);
            // Only the first error is kept. Setting `failed` under writeTurn and notifying wakes
            // workers waiting for their turn.
            if (!error) error = std::current_exception();
            failed = true;
            written.notify_all();
        }
    };
    // 0 threads means hardware_concurrency, which may itself be 0, hence the lower bound of 1;
    // there are never more threads than bands (16 cores, 3 bands: 3).
    const unsigned count = std::clamp(threads ? threads : std::thread::hardware_concurrency(), 1u, std::max(1u, bands));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < count; ++t) helpers.emplace_back(work);
    // The calling thread works too, so `count` threads run in all.
    work();
    for (std::thread& helper : helpers) helper.join();
    // Rethrown only after every thread has joined.
    if (error) std::rethrow_exception(error);
}

std::vector<uint8_t> BuildChartJob(const JobSpec& wanted) {
    MemorySink sink;
    BuildJob(wanted, ChartInks(wanted), sink);
    return std::move(sink.m_bytes);
}

uint32_t WriteJob(const std::string& out, uint32_t sectionLines, const JobSpec& wanted,
                  const std::vector<std::shared_ptr<RowSource>>& inks, unsigned threads) {
    // Refused before any file is created.
    CheckJobFits(wanted, out);
    if (sectionLines == 0) {
        FileSink file(out);
        BuildJob(wanted, inks, file, threads);
        file.Commit();
        return 1;
    }
    // The section files are named from `out` as the stem.
    SectionSink sections(out, HeaderFor(wanted), sectionLines);
    BuildJob(wanted, inks, sections, threads);
    return sections.Commit();
}

ImageInks ReadImage(const std::string& path) {
    ImageInks image{path, {}, {}};
    // A TIFF gives one source per plane it holds, and its page notes are printed by ReadImages.
    if (LooksLikeTiff(path)) {
        TiffInks tiff = OpenTiffInks(path);
        image.planes = std::move(tiff.planes);
        image.notes = std::move(tiff.pages);
        return image;
    }
    // Any other picture gives a single plane.
    image.planes.push_back(InkOf(OpenPicture(path)));  // black is full ink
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
    // No plane or one plane defaults to 4 planes, the single picture repeated; otherwise the
    // total, capped at 8. Two 3-plane TIFFs give 6.
    return planes == 0 || planes == 1 ? 4 : uint32_t(std::min<size_t>(planes, 8));
}

std::vector<std::shared_ptr<RowSource>> JobInks(const std::vector<ImageInks>& images, const JobSpec& wanted) {
    std::vector<std::shared_ptr<RowSource>> planes;
    for (const ImageInks& image : images) planes.insert(planes.end(), image.planes.begin(), image.planes.end());
    // One plane fills every wanted plane with the same pointer, so Band converts its ink once and
    // copies it.
    if (planes.size() == 1) planes.assign(wanted.planes, planes[0]);
    const std::string given = std::to_string(planes.size()), asked = std::to_string(wanted.planes);
    // With a single file short of planes, the error names the first missing page, as an input
    // error.
    if (planes.size() < wanted.planes && images.size() == 1)
        throw HostError(kExitInput, images[0].path + ": " + given + " planes in the file, " + asked +
                                        " asked for: no page for plane " + std::to_string(planes.size() + 1));
    if (planes.size() != wanted.planes)
        throw HostError(kExitUsage, "mkjob: the pictures give " + given + " planes for " + asked +
                                        " (give one picture for all planes, or one plane per job plane)");
    // A plane of another size is scaled, once a row also when it fills
    // several job planes.
    std::vector<std::shared_ptr<RowSource>> inks;
    for (size_t p = 0; p < planes.size(); ++p) {
        const bool fits = planes[p]->Width() == wanted.width && planes[p]->Height() == wanted.height;
        // A source already at the job's size is used unscaled.
        if (fits) inks.push_back(planes[p]);
        else if (p > 0 && planes[p] == planes[p - 1]) inks.push_back(inks.back());
        else inks.push_back(ScaledRows(planes[p], wanted.width, wanted.height));
    }
    return inks;
}

int RunMkjob(const Args& args) {
    const std::string out = args.Positional()[0];
    const std::vector<std::string> images = args.All("image");
    if (args.Has("chart") && !images.empty())
        throw HostError(kExitUsage, "mkjob: --chart and --image exclude each other");

    const std::vector<ImageInks> pictures = ReadImages(images);
    JobSpec wanted;
    wanted.planes = uint32_t(args.Int("planes", DefaultPlanes(pictures), 1, 8));
    // The first picture's first plane sets the default size; the chart defaults to 1440 x 720.
    const RowSource* first = pictures.empty() || pictures[0].planes.empty() ? nullptr : pictures[0].planes[0].get();
    wanted.width = uint32_t(args.Int("width", first ? first->Width() : 1440, 1, 1 << 20));
    wanted.height = uint32_t(args.Int("height", first ? first->Height() : 720, 1, 1 << 20));
    wanted.bits = uint32_t(args.Int("bits", 1, 1, 2));
    const int64_t headerSize = args.Int("header", 48, 48, 256);
    if (headerSize != 48 && headerSize != 256)
        throw HostError(kExitUsage, "mkjob: --header " + std::to_string(headerSize) + ": 48 or 256");
    // A 256-byte header selects the KVRX magic in HeaderFor.
    wanted.kvrx = headerSize == 256;
    const int64_t jobmode = args.Int("jobmode", 0, 0, 2);
    const int64_t sectionLines = args.Int("sectionlines", 0, 1, 1 << 20);
    const unsigned threads = unsigned(args.Int("threads", 0, 1, 256));
    // Job modes 1 and 2 write sections, so they need a section height, and a section height needs
    // one of them.
    if (jobmode != 0 && sectionLines == 0)
        throw HostError(kExitUsage, "mkjob: --jobmode " + std::to_string(jobmode) + " needs --sectionlines");
    if (jobmode == 0 && sectionLines != 0) throw HostError(kExitUsage, "mkjob: --sectionlines needs --jobmode 1 or 2");
    // Depth read back from a line is linebytes × 8 / width; on a narrow width the padding makes
    // this larger than `bits`, so the header would read as another depth.
    if (PackedLineBytes(wanted.width, wanted.bits) * 8 / wanted.width != wanted.bits)
        throw HostError(kExitUsage, "mkjob: --width " + std::to_string(wanted.width) + " is too narrow for " +
                                        std::to_string(wanted.bits) +
                                        " bits per pixel (its padded line would read as another depth)");

    const std::vector<std::shared_ptr<RowSource>> inks =
        pictures.empty() ? ChartInks(wanted) : JobInks(pictures, wanted);
    const uint32_t files = WriteJob(out, uint32_t(sectionLines), wanted, inks, threads);
    // The reported size is computed from the header, not read from the written file.
    const uint64_t bytes = JobCompleteSize(HeaderFor(wanted));
    if (jobmode == 0)
        std::printf("mkjob: wrote %s: %u x %u pixels, %u planes, %u bit, %llu bytes\n", out.c_str(), wanted.width,
                    wanted.height, wanted.planes, wanted.bits, static_cast<unsigned long long>(bytes));
    else
        std::printf(
            "mkjob: wrote %u sections %s~section000.emp..: %u x %u pixels, %u planes, %u bit, %lld lines each\n", files,
            out.c_str(), wanted.width, wanted.height, wanted.planes, wanted.bits, static_cast<long long>(sectionLines));
    return kExitOk;
}

}  // namespace host
