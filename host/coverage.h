// What the heads fire, added back into image space: every decoded pass of
// the head stream is placed where the pass plan puts it, and at the end each
// job pixel is compared with what the plan promises (exactly once with pass
// masks, once per covering pass without), with previews drawn scaled down
// while counting.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/pass_masks.h"
#include "host/pass_plan.h"
#include "quorvel/job_header.h"

namespace host {

struct CoverageReport {
    bool everyPass = false;  // the promise: fired by every covering pass (no pass masks)
    uint64_t dots = 0;       // job pixels with ink, per channel
    uint64_t once = 0;       // ... fired as promised, at the job's drop size
    uint64_t multiple = 0;   // ... fired more than once (every pass: by some covering passes only)
    uint64_t never = 0;      // ... not fired
    uint64_t wrongSize = 0;  // ... fired as often as promised, at another drop size
    uint64_t stray = 0;      // fired pixels where the job has no ink
    std::vector<std::string> where;  // the first places that are not as promised
    bool Exact() const { return once == dots && stray == 0; }
    std::string Text() const;
};

// Pictures drawn while the report is counted; an empty path draws nothing.
struct PreviewPaths {
    std::string job;        // the job's ink
    std::string composite;  // what the heads fired
    std::string map;        // red never, blue more than once or outside, grey wrong size
    std::string heads;      // one strip per channel: what it fired
};

class Coverage {
public:
    // `masks` null: the plan fires every dot in each pass that covers it.
    Coverage(const JobHeader& header, const PassPlan& plan, const PassMasks* masks, uint8_t dropLevel);

    // Adds the dots pass k fired: plan.head.channels x plan.band rows of
    // plan.head.headRowBytes, as the virtual printer decodes them. Passes may
    // be added from several threads at once and in any order; each pass is
    // added once.
    void AddPass(int k, const uint8_t* dots);

    // Compares with the job file's pixels on `threads` threads and draws the
    // previews on the way.
    CoverageReport Finish(const std::string& jobPath, const PreviewPaths& previews, int threads) const;

    size_t Bytes() const { return (m_fired.size() + m_second.size()) * sizeof(uint64_t); }

    struct Grid;

private:
    struct Part;
    void CountOutside(int k, const uint8_t* dots, int from, int to);
    void NoteOffMask(int k, uint32_t c, int r, const uint64_t* row, const uint64_t* allowed);
    std::vector<uint64_t> MaskRows() const;
    void ExpectedRow(const uint8_t* job, uint32_t y, uint32_t c, uint64_t* expected) const;
    void CountLines(const uint8_t* job, uint32_t from, uint32_t to, Part& part, Grid* grid) const;
    std::string Place(uint32_t line, uint32_t channel, uint32_t column) const;
    size_t Index(uint32_t channel, uint32_t line) const { return (size_t(line) * m_channels + channel) * m_words; }

    JobHeader m_header;
    PassPlan m_plan;
    std::optional<PassMasks> m_masks;
    uint32_t m_channels;
    uint32_t m_jobBits, m_headBits;
    size_t m_rowBytes;               // a decoded row
    size_t m_words;                  // 64-bit words of a row in the maps
    std::vector<uint64_t> m_fired;   // OR of the drop sizes fired
    std::vector<uint64_t> m_second;  // with masks: fired again; without: AND of the drop sizes fired
    std::array<uint16_t, 256> m_widen;  // a 1-bit job byte at the head's drop size
    std::vector<std::mutex> m_blockLocks;  // one per block of `feed` lines
    std::atomic<uint64_t> m_outside{0};    // dots fired above or below the job
    std::vector<uint64_t> m_maskRows;      // per band row: what its mask lets through
    std::mutex m_outsideLock;              // guards the places noted while passes are added
    std::vector<std::pair<uint64_t, std::string>> m_outsidePlaces;
};

// A grey picture of a pass buffer (planes one below the other), scaled down
// to at most 1200 pixels across; 2-bit drops are drawn as shades.
void WritePassPreview(const std::string& path, const uint8_t* pass, uint32_t planes, int planeRows, uint32_t rowBytes,
                      uint32_t width, uint32_t bits);

}  // namespace host
