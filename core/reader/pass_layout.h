// Line selection of a pass read: which job line (or a blank) goes into each
// row of each output channel. Pure arithmetic on the parameter record, the
// job header and the read's arguments; no file is touched here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quorvel/core_data_param.h"
#include "quorvel/job_header.h"

namespace quorvel {

// ReadPass arguments as the host hands them in. `channelOffsets` must hold
// one entry per output channel (PassPlan::channels); the plan reads them once,
// under the fault guard (TakeChannelOffsets).
struct PassArgs {
    uint8_t* dst = nullptr;
    int firstCounter = 0;
    int firstRow = 0;
    int endRow = 0;
    int planeRows = 0;
    const uint32_t* channelOffsets = nullptr;
    int lineShift = 0;
    int rowWidth = 0;
};

enum class PassVariant { kSingleFile, kGrowingFile, kSections };

// Everything a read derives before its row loop.
struct PassPlan {
    PassVariant variant = PassVariant::kSingleFile;
    const CoreDataParam* param = nullptr;
    JobHeader header{};
    PassArgs args;
    int passIndex = 0;
    int copyLines = 0;

    int bpp = 0;           // bits per pixel of the job
    int64_t rowBytes = 0;  // R: bytes of one output row, a multiple of 4
    uint32_t headerBytes = 0;
    uint64_t stride = 0;  // bytes of one job line over all planes
    int64_t period = 0;   // N: lines of one vertical copy plus its gap
    int64_t skip = 0;     // rows left untouched at the top of every plane
    int64_t half = 0;     // linefactor / 2
    int64_t phase = 0;
    int channels = 0;               // Q
    std::vector<int64_t> plane;     // M[c]: the job plane channel c reads
    std::vector<uint32_t> offsets;  // the host's line offset of every channel
    uint32_t maxOffset = 0;
    int minChannel = 0;
    int64_t lookAheadSpan = 0;  // S
    int step = 2;
    int32_t shift0 = 0;
};

// Start of row `row` of `channel`'s plane in the host's buffer.
inline uint8_t* PlaneRow(const PassPlan& plan, int channel, int64_t row) {
    return plan.args.dst + (int64_t(channel) * plan.args.planeRows + row) * plan.rowBytes;
}

// Derives the plan, or refuses a read whose record, header or arguments would
// divide by zero or lead outside the caller's buffers: zero phasecount,
// linefactor or period, a passcount below 1, zero sectionlines for section
// jobs, a depth other than 1 or 2 bits, null buffers, no rows, more than
// 65536 channels, or gaps that are not numbers.
std::optional<PassPlan> MakePassPlan(const CoreDataParam& param, const JobHeader& header, const PassArgs& args,
                                     int passIndex, int copyLines, PassVariant variant);

// Copies the host's line offset of every channel into the plan and derives
// the look-ahead from them; false when the host's table ends before the last
// channel's entry (reading it faulted). A plan is walked only after this.
bool TakeChannelOffsets(PassPlan& plan);

// One row of one channel, as the walk decides it.
struct RowChoice {
    int channel = 0;
    int64_t row = 0;  // row index inside the channel's plane
    bool blank = false;
    int64_t line = 0;     // job line after the vertical flip
    int32_t curLine = 0;  // the line number before wrap and flip (density, diagnostics)
    int64_t plane = 0;
    int64_t section = -1;  // section file of the line (section jobs)
    int64_t offset = -1;   // file offset of the line's plane block; -1 when it has none
};

// Receives the walk's decisions in the order the read carries them out.
class PassVisitor {
public:
    virtual ~PassVisitor() = default;
    // Rows [first, first + count) of `channel`'s plane are cleared.
    virtual bool ClearRows(int channel, int64_t first, int64_t count) = 0;
    virtual bool Row(const RowChoice& choice) = 0;
    // End of one output row over all channels; `leadOffset` is the file
    // offset last computed for the channel with the smallest line offset
    // (-1 while there is none). Not called for section jobs.
    virtual bool EndOfRow(int64_t leadOffset) = 0;
};

enum class WalkResult {
    kDone,
    kSkipped,  // extra channels on a job of at most 4 planes: nothing is read
    kStopped,  // the visitor refused a step
};

WalkResult WalkPass(const PassPlan& plan, PassVisitor& visitor);

// The steps of one walk, kept so that they are checked before any is carried
// out. The storage is reused from walk to walk.
struct PassSteps {
    struct Clear {
        int channel;
        int64_t first, count;
    };
    // The end of an output row: `rows` choices precede it.
    struct RowEnd {
        size_t rows;
        int64_t leadOffset;
    };
    std::vector<Clear> clears;
    std::vector<RowChoice> rows;
    std::vector<RowEnd> rowEnds;
};

// Walks the pass into `steps`; kStopped when a step would touch a row outside
// its channel's plane (nothing is to be written then).
WalkResult RecordPass(const PassPlan& plan, PassSteps& steps);

}  // namespace quorvel
