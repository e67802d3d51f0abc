// What the passes print, added back into image space: for every job pixel
// whether it was printed never, once or more than once, with previews.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/job_header.h"

namespace host {

struct CoverageReport {
    uint64_t dots = 0;       // job pixels with ink
    uint64_t once = 0;       // ... printed exactly once
    uint64_t multiple = 0;   // ... printed more than once
    uint64_t never = 0;      // ... not printed
    uint64_t stray = 0;      // printed pixels where the job has no ink
    std::vector<std::string> where;  // the first places that are not printed exactly once
    bool Exact() const { return once == dots && stray == 0; }
    std::string Text() const;
};

class Coverage {
public:
    Coverage(const JobHeader& header, uint32_t rowBytes);

    // Adds `rows` rows of every plane of a masked pass buffer. Row r of plane
    // c is at pass + (c x planeRows + firstRow + r) x rowBytes and prints job
    // line firstLine + r; rows outside the job are ignored.
    void AddPass(const uint8_t* pass, uint32_t planes, int planeRows, int firstRow, int rows, int64_t firstLine);

    // Compares with the job file's own pixels.
    CoverageReport Compare(const std::string& jobPath) const;

    // Previews: the job (read from its file) and the printed composite as
    // colour pictures, and the coverage map (red never, blue more than once).
    void WritePreviews(const std::string& jobPath, const std::string& jobPng, const std::string& compositePng,
                       const std::string& coveragePng) const;

private:
    size_t Index(uint32_t plane, uint32_t line) const { return (size_t(line) * m_planes + plane) * m_words; }
    std::vector<uint64_t> JobPresence(const std::string& jobPath) const;

    JobHeader m_header;
    uint32_t m_bits;
    uint32_t m_planes;
    uint32_t m_rowBytes;
    size_t m_words;
    std::vector<uint64_t> m_once;   // printed at least once
    std::vector<uint64_t> m_more;   // printed at least twice
};

// A grey picture of a pass buffer (planes one below the other), scaled down
// to at most `maxWidth` pixels across.
void WritePassPreview(const std::string& path, const uint8_t* pass, uint32_t planes, int planeRows, uint32_t rowBytes,
                      uint32_t width, uint32_t bits);

// Presence of ink per pixel in the top bit of each pixel's bit group: the
// word itself at 1 bit; at 2 bits the high bit of each pixel is set when
// either of its bits is.
inline uint64_t Presence(uint64_t word, uint32_t bits) {
    return bits == 1 ? word : (word | (word << 1)) & 0xAAAAAAAAAAAAAAAAull;
}

}  // namespace host
