#include "host/coverage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

#include "host/cli.h"
#include "host/job_file.h"
#include "host/picture.h"

namespace host {
namespace {

constexpr uint32_t kPreviewMax = 1200;

// Presence words of one packed row.
void RowPresence(const uint8_t* row, uint32_t rowBytes, uint32_t bits, uint64_t* out, size_t words) {
    for (size_t w = 0; w < words; ++w) {
        uint64_t v = 0;
        const size_t at = w * 8;
        std::memcpy(&v, row + at, std::min<size_t>(8, rowBytes - at));
        out[w] = Presence(v, bits);
    }
}

// Pixel x of a presence row (bytes in file order, first pixel in the top bit).
bool DotAt(const uint64_t* words, uint32_t bits, uint32_t x) {
    const uint64_t bit = uint64_t{x} * bits;
    const uint8_t byte = reinterpret_cast<const uint8_t*>(words)[bit / 8];
    return (byte >> (7 - bit % 8)) & 1;
}

uint32_t ScaleOf(const JobHeader& h) {
    return std::max<uint32_t>({1, (h.width + kPreviewMax - 1) / kPreviewMax, (h.height + kPreviewMax - 1) / kPreviewMax});
}

// Subtractive colours of the first four planes; further planes darken.
const uint8_t kInk[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

std::vector<uint8_t> ColourPicture(const std::vector<uint64_t>& presence, const JobHeader& h, uint32_t bits,
                                   size_t words, uint32_t scale, uint32_t& w, uint32_t& ht) {
    w = (h.width + scale - 1) / scale;
    ht = (h.height + scale - 1) / scale;
    std::vector<uint32_t> counts(size_t(w) * ht * h.colorplanes, 0);
    for (uint32_t y = 0; y < h.height; ++y)
        for (uint32_t p = 0; p < h.colorplanes; ++p) {
            const uint64_t* row = &presence[(size_t(y) * h.colorplanes + p) * words];
            for (uint32_t x = 0; x < h.width; ++x)
                if (DotAt(row, bits, x)) ++counts[(size_t(y / scale) * w + x / scale) * h.colorplanes + p];
        }
    std::vector<uint8_t> rgb(size_t(w) * ht * 3);
    const double area = double(scale) * scale;
    for (size_t i = 0; i < size_t(w) * ht; ++i) {
        double c[3] = {255, 255, 255};
        for (uint32_t p = 0; p < h.colorplanes; ++p) {
            const double cover = counts[i * h.colorplanes + p] / area;
            for (int k = 0; k < 3; ++k) c[k] *= 1.0 - cover * (p < 4 ? kInk[p][k] : 128) / 255.0 * 0.9;
        }
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = uint8_t(c[k]);
    }
    return rgb;
}

}  // namespace

std::string CoverageReport::Text() const {
    std::string s = "coverage: " + Thousands(dots) + " dots in the job: " + Thousands(once) + " printed once, " +
                    Thousands(multiple) + " more than once, " + Thousands(never) + " never; " + Thousands(stray) +
                    " dots printed outside the job's dots";
    s += Exact() ? "\ncoverage: every dot printed exactly once" : "\ncoverage: NOT every dot printed exactly once";
    for (const auto& w : where) s += "\n  " + w;
    return s;
}

Coverage::Coverage(const JobHeader& header, uint32_t rowBytes)
    : m_header(header),
      m_bits(JobBitsPerPixel(header)),
      m_planes(header.colorplanes),
      m_rowBytes(rowBytes),
      m_words((rowBytes + 7) / 8),
      m_once(size_t(header.height) * m_planes * m_words, 0),
      m_more(m_once.size(), 0) {}

void Coverage::AddPass(const uint8_t* pass, uint32_t planes, int planeRows, int firstRow, int rows, int64_t firstLine) {
    std::vector<uint64_t> dots(m_words);
    for (uint32_t c = 0; c < std::min(planes, m_planes); ++c)
        for (int r = 0; r < rows; ++r) {
            const int64_t line = firstLine + r;
            if (line < 0 || line >= int64_t(m_header.height)) continue;
            RowPresence(pass + (size_t(c) * size_t(planeRows) + size_t(firstRow + r)) * m_rowBytes, m_rowBytes, m_bits,
                        dots.data(), m_words);
            uint64_t* once = &m_once[Index(c, uint32_t(line))];
            uint64_t* more = &m_more[Index(c, uint32_t(line))];
            for (size_t w = 0; w < m_words; ++w) {
                more[w] |= once[w] & dots[w];
                once[w] |= dots[w];
            }
        }
}

std::vector<uint64_t> Coverage::JobPresence(const std::string& jobPath) const {
    std::ifstream in(jobPath, std::ios::binary);
    if (!in) throw HostError(kExitInput, jobPath + ": cannot read the job for the coverage report");
    in.seekg(JobHeaderSize(m_header));
    std::vector<uint64_t> presence(m_once.size(), 0);
    std::vector<uint8_t> line(m_header.linebytes);
    const uint32_t bytes = std::min(m_rowBytes, m_header.linebytes);
    for (uint32_t y = 0; y < m_header.height; ++y)
        for (uint32_t p = 0; p < m_planes; ++p) {
            if (!in.read(reinterpret_cast<char*>(line.data()), std::streamsize(line.size())))
                throw HostError(kExitInput, jobPath + ": shorter than its header says");
            RowPresence(line.data(), bytes, m_bits, &presence[Index(p, y)], (bytes + 7) / 8);
        }
    return presence;
}

CoverageReport Coverage::Compare(const std::string& jobPath) const {
    const std::vector<uint64_t> job = JobPresence(jobPath);
    CoverageReport report;
    for (uint32_t y = 0; y < m_header.height; ++y)
        for (uint32_t p = 0; p < m_planes; ++p) {
            const size_t at = Index(p, y);
            uint64_t never = 0, multiple = 0, stray = 0;
            for (size_t w = 0; w < m_words; ++w) {
                const uint64_t j = job[at + w], o = m_once[at + w], m = m_more[at + w];
                report.dots += std::popcount(j);
                report.once += std::popcount(j & o & ~m);
                multiple += std::popcount(j & m);
                never += std::popcount(j & ~o);
                stray += std::popcount(o & ~j);
            }
            report.multiple += multiple;
            report.never += never;
            report.stray += stray;
            if ((never || multiple || stray) && report.where.size() < 8)
                report.where.push_back("plane " + std::to_string(p) + ", line " + std::to_string(y) + ": " +
                                       std::to_string(never) + " never, " + std::to_string(multiple) +
                                       " more than once, " + std::to_string(stray) + " outside");
        }
    return report;
}

void Coverage::WritePreviews(const std::string& jobPath, const std::string& jobPng, const std::string& compositePng,
                             const std::string& coveragePng) const {
    const std::vector<uint64_t> job = JobPresence(jobPath);
    const uint32_t scale = ScaleOf(m_header);
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> jobRgb = ColourPicture(job, m_header, m_bits, m_words, scale, w, h);
    WritePng(jobPng, int(w), int(h), 3, jobRgb);
    const std::vector<uint8_t> printedRgb = ColourPicture(m_once, m_header, m_bits, m_words, scale, w, h);
    WritePng(compositePng, int(w), int(h), 3, printedRgb);

    // Coverage map: red where a dot was never printed, blue where one was
    // printed more than once (or outside the job), black where all were
    // printed once, white where the job has no ink.
    enum : uint8_t { kEmpty, kOnce, kMore, kNever };
    const uint8_t colour[4][3] = {{255, 255, 255}, {40, 40, 40}, {0, 80, 255}, {255, 0, 0}};
    std::vector<uint8_t> state(size_t(w) * h, kEmpty);
    for (uint32_t y = 0; y < m_header.height; ++y)
        for (uint32_t p = 0; p < m_planes; ++p) {
            const size_t at = Index(p, y);
            for (uint32_t x = 0; x < m_header.width; ++x) {
                const bool j = DotAt(&job[at], m_bits, x), o = DotAt(&m_once[at], m_bits, x),
                           m = DotAt(&m_more[at], m_bits, x);
                const uint8_t s = j ? (!o ? kNever : m ? kMore : kOnce) : (o ? kMore : kEmpty);
                uint8_t& cell = state[size_t(y / scale) * w + x / scale];
                cell = std::max(cell, s);
            }
        }
    std::vector<uint8_t> rgb(state.size() * 3);
    for (size_t i = 0; i < state.size(); ++i) std::memcpy(&rgb[i * 3], colour[state[i]], 3);
    WritePng(coveragePng, int(w), int(h), 3, rgb);
}

void WritePassPreview(const std::string& path, const uint8_t* pass, uint32_t planes, int planeRows, uint32_t rowBytes,
                      uint32_t width, uint32_t bits) {
    const uint32_t scale = std::max<uint32_t>(1, (width + kPreviewMax - 1) / kPreviewMax);
    const uint32_t w = (width + scale - 1) / scale;
    const uint32_t rows = planes * uint32_t(planeRows);
    const uint32_t h = (rows + scale - 1) / scale;
    std::vector<uint32_t> counts(size_t(w) * h, 0);
    const size_t words = (rowBytes + 7) / 8;
    std::vector<uint64_t> presence(words);
    for (uint32_t r = 0; r < rows; ++r) {
        RowPresence(pass + size_t(r) * rowBytes, rowBytes, bits, presence.data(), words);
        for (uint32_t x = 0; x < width; ++x)
            if (DotAt(presence.data(), bits, x)) ++counts[size_t(r / scale) * w + x / scale];
    }
    std::vector<uint8_t> grey(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) grey[i] = uint8_t(255 - 255 * counts[i] / (scale * scale));
    WritePng(path, int(w), int(h), 1, grey);
}

}  // namespace host
