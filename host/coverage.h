// What the heads fire, checked pass by pass against the pass plan: every
// decoded pass of the head stream must fire exactly the job's dots that its
// pass mask gives it (every dot of its lines without pass masks), at the
// job's drop size, and nothing above, below or beside the job. Since the
// masks are checked to split every line between its passes, a stream whose
// passes all pass prints every dot as promised. Previews are drawn from the
// job and the differences found.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/byte_levels.h"
#include "host/pass_masks.h"
#include "host/pass_plan.h"
#include "host/row_compare.h"
#include "platform/mapped_file.h"
#include "quorvel/job_header.h"

namespace host {

struct CoverageReport {
    bool everyPass = false;          // the promise: fired by every covering pass (no pass masks)
    uint64_t dots = 0;               // job pixels with ink, per channel
    uint64_t once = 0;               // ... fired as promised, at the job's drop size
    uint64_t multiple = 0;           // fired by a pass the plan does not give them to
    uint64_t never = 0;              // not fired by the pass the plan gives them to
    uint64_t wrongSize = 0;          // fired at another drop size
    uint64_t stray = 0;              // fired where the job has no ink (also beside, above and below it)
    std::vector<std::string> where;  // the first places that are not as promised
    bool Exact() const { return multiple == 0 && never == 0 && wrongSize == 0 && stray == 0; }
    std::string Text() const;
};

// Pictures drawn by the report; an empty path draws nothing.
struct PreviewPaths {
    std::string job;        // the job's ink
    std::string composite;  // what the heads fired
    std::string map;        // red never, blue more than once or outside, grey wrong size
    std::string heads;      // one strip per channel: what it fired
    bool Any() const { return !job.empty() || !composite.empty() || !map.empty() || !heads.empty(); }
};

class Coverage {
public:
    // `masks` null: the plan fires every dot in each pass that covers it.
    // HostError(kExitInput) when the job file cannot be read.
    Coverage(const std::string& jobPath, const JobHeader& header, const PassPlan& plan, const PassMasks* masks,
             uint8_t dropLevel, bool previews);
    ~Coverage();

    // Compares the dots pass k fired (plan.head.channels x plan.band rows of
    // plan.head.headRowBytes, as the virtual printer decodes them from the
    // pass's `stream` bytes) with what the plan gives it. Every bit of the
    // stream carries one bit of one dot, so bits the dots do not account for
    // are fired beside the job (in the padding of the rows or between the
    // nozzle lines). Passes may be checked on several threads at once.
    void CheckPass(int k, const uint8_t* dots, const uint8_t* stream, size_t streamBytes);

    // The totals, and the previews, drawn on `threads` threads.
    CoverageReport Finish(const PreviewPaths& previews, int threads);

    struct Grid;

private:
    struct Tally;
    void ExpectedRow(uint32_t line, uint32_t channel, const uint64_t* mask, uint64_t* expected) const;
    bool RowMatches(const uint8_t* fired, uint32_t line, uint32_t channel, const uint8_t* mask) const;
    void Differences(int k, uint32_t c, int r, const uint64_t* fired, const uint64_t* expected, Tally& tally);
    void NoteBeside(int k, uint64_t sent, uint64_t placed);
    void ScanLastLines(int k);
    size_t JobRowBytes() const { return std::min<size_t>(m_header.linebytes, m_jobWords * 8); }
    bool Noting(uint64_t key) const;
    void Keep(uint64_t key, std::string text);
    std::vector<uint64_t> MaskRows() const;

    JobHeader m_header;
    PassPlan m_plan;
    std::optional<PassMasks> m_masks;
    platform::File m_file;
    platform::View m_view;
    const uint8_t* m_job = nullptr;  // the first image line
    uint32_t m_channels;
    uint32_t m_jobBits, m_headBits;
    size_t m_rowBytes;                  // a decoded row
    size_t m_words;                     // 64-bit words of a row
    size_t m_jobWords;                  // 64-bit words of a job row
    size_t m_usedBytes;                 // job row bytes that hold pixels within the width
    uint8_t m_lastKeep;                 // the pixels of the last one within the width
    std::array<uint16_t, 256> m_widen;  // a 1-bit job byte at the head's drop size
    NibbleWidths m_nibbles;             // ... a nibble at a time
    MaskedRowEqualFn m_maskedEqual;
    WidenedRowEqualFn m_widenedEqual;
    AddByteLevelsFn m_addByteLevels;     // the job's picture, per byte of a cell row
    std::vector<uint64_t> m_maskRows;    // per band row: the job pixels its mask keeps, at the job's depth
    std::atomic<uint64_t> m_jobDots{0};  // the job's pixels with ink, per channel
    std::atomic<uint64_t> m_multiple{0}, m_never{0}, m_wrongSize{0}, m_stray{0};
    std::mutex m_notes;  // guards the places and the preview corrections
    std::vector<std::pair<uint64_t, std::string>> m_places;
    std::unique_ptr<Grid> m_grid;
};

// A grey picture of a pass buffer (planes one below the other), scaled down
// to at most 1200 pixels across; 2-bit drops are drawn as shades.
void WritePassPreview(const std::string& path, const uint8_t* pass, uint32_t planes, int planeRows, uint32_t rowBytes,
                      uint32_t width, uint32_t bits);

}  // namespace host
