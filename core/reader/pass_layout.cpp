/*
 * Plans and walks one pass read. MakePassPlan checks the parameters that divide or size buffers
 * and derives the pass geometry, including the map from channel to plane. TakeChannelOffsets then
 * copies the host's per-channel offsets under the fault guard. WalkPass runs the file or section
 * walk, which picks a line and plane for each row of each channel, or marks the row blank, and
 * hands it to a PassVisitor. RecordPass drives that walk with a StepRecorder that stores the steps
 * in PassSteps and stops at any row outside the plane. The plan must be made, then given its
 * offsets, before it is walked; a plan without offsets stops at once.
 */
#include "reader/pass_layout.h"

#include <cmath>
#include <limits>

#include "platform/fault_guard.h"
#include "quorvel/head_geometry.h"

namespace quorvel {
namespace {

// Upper bound on the channel count MakePassPlan accepts, so the per-channel vectors stay bounded.
constexpr int64_t kMaxChannels = 65536;
// Bound on |vergap| before it is converted to int64 for the period, so that NaN or huge floats are
// refused rather than converted.
constexpr double kIntRange = 2147483647.0;

bool Interleaved(const CoreDataParam& p) { return p.interleaved != 0; }

// Start lines of `channelmode` 5 for `startselect` 2, 3 and 4; 0 otherwise.
int64_t StartLines(const CoreDataParam& p) {
    switch (p.startselect) {
    case 2: return 360;
    case 3: return 720;
    case 4: return 1080;
    default: return 0;
    }
}

// Offset for the chosen start line; MakePassPlan uses it as shift0 for non-interleaved jobs of
// channelmode 5 only.
int32_t StartOffset(const CoreDataParam& p) {
    switch (p.startselect) {
    case 2: return p.startoffset2;
    case 3: return p.startoffset3;
    case 4: return p.startoffset4;
    default: return 0;
    }
}

// M[c] for every channel. Extra channels are spread over the extra planes,
// P channels to a plane; the file variants give the last extra plane every
// remaining channel, the section variant keeps advancing past it.
std::vector<int64_t> ChannelPlanes(const CoreDataParam& p, int64_t planes, int64_t channels, bool sections) {
    std::vector<int64_t> plane(static_cast<size_t>(channels));
    const int64_t colors = p.colorcount;
    const bool spread = p.extrachannels && planes - 1 > colors;
    const int64_t extraPlanes = planes - colors;
    // Example, file variant with no skip: colorcount 4, 6 planes, extrachannelcount 4 and 8
    // channels give perPlane 2. Channels 4 and 5 go to plane 4, and 6 and 7 to plane 5. The
    // section variant would send a ninth channel to plane 6, which the walks skip because it is
    // not below the plane count.
    const int64_t perPlane = (!sections && p.extrachannelskip != 0) ? int64_t(p.extrachannelcount) - p.extrachannelskip
                             : spread                               ? p.extrachannelcount / extraPlanes
                                                                    : 0;
    int64_t g = 0, k = 0;
    for (int64_t c = 0; c < channels; ++c) {
        if (!spread) {
            // Without spreading, channels past the last plane all share the last plane.
            plane[size_t(c)] = std::min(c, planes - 1);
        } else if (c < colors) {
            plane[size_t(c)] = c;
        } else if (channels < planes || p.channelmode != 1) {
            if (k >= perPlane) k = 0, ++g;
            // k only counts while a later extra plane remains; in the file variants g stops at the
            // last extra plane, which takes the rest.
            if (sections || g < extraPlanes - 1) ++k;
            plane[size_t(c)] = colors + g;
        } else {
            // channelmode 1 with at least as many channels as planes maps channel c to plane c,
            // even past the plane count; the walks then skip it.
            plane[size_t(c)] = c;
        }
    }
    return plane;
}

// Line number and blank decision of one row before the phase rule.
struct LineRule {
    int64_t line;
    int32_t curLine;
    bool blank;
};

LineRule SelectLine(const PassPlan& plan, uint32_t offset, int64_t counter, int64_t shift, int64_t subtract) {
    const CoreDataParam& p = *plan.param;
    const int64_t lines = counter * p.linefactor;
    int64_t L = int64_t(p.regiontop) - int64_t(offset) + lines - subtract + shift;
    LineRule out{0, int32_t(L), false};
    if (p.regionenable) {
        const int64_t period = plan.period + p.regiontop;
        out.blank = L < p.regiontop || L / period >= p.vercount;
        L %= period;
    } else {
        // Without a region, a row stays while it lies within vercount periods or within copyLines
        // of the last copy's start.
        out.blank =
            L < 0 || !(L / plan.period < p.vercount || L - (int64_t(p.vercount) - 1) * plan.period < plan.copyLines);
        L %= plan.period;
    }
    // A channel whose nozzles lie further down waits until its counter has
    // covered its offset.
    if (uint32_t(lines + shift) < offset || L >= int64_t(plan.copyLines) + p.regiontop) out.blank = true;
    // A line at or past copyLines + regiontop within its period lies in the vertical gap, so it
    // was blanked just above.
    out.line = L;
    return out;
}

// Byte offset of `line`, plane `plane`, in a file whose lines start after
// `header` bytes; -1 when it would lie before the start or past int64.
int64_t BlockOffset(const PassPlan& plan, int64_t line, int64_t plane, uint32_t header) {
    if (line < 0) return -1;
    const __int128 at = __int128(plan.stride) * line + __int128(plan.header.linebytes) * plane + header;
    return at > std::numeric_limits<int64_t>::max() ? -1 : int64_t(at);
}

// Color channels under phasemode 0 and extra channels under phasemode 8 print only on rows where n
// % phasecount equals the plan's phase.
bool PhaseRuleApplies(const CoreDataParam& p, int channel) {
    const bool color = channel < p.colorcount;
    return (color && p.phasemode == 0) || (!color && p.phasemode == 8);
}

// Set-up shared by both walks: clears the rows before `firstRow` and places
// every channel's first row; kSkipped when extra channels meet a job of at
// most four planes.
WalkResult SetUpChannels(const PassPlan& plan, PassVisitor& visitor, std::vector<int64_t>& wp) {
    const int64_t planes = plan.header.colorplanes;
    for (int c = 0; c < plan.channels; ++c) {
        // Returns before the remaining channels are cleared or placed.
        if (plan.param->extrachannels && c >= planes && planes <= 4) return WalkResult::kSkipped;
        if (!visitor.ClearRows(c, plan.skip, plan.args.firstRow)) return WalkResult::kStopped;
        // wp holds each channel's next destination row within its plane, first placed just below
        // the cleared rows.
        wp[size_t(c)] = plan.skip + plan.args.firstRow;
    }
    return WalkResult::kDone;
}

WalkResult WalkFilePass(const PassPlan& plan, PassVisitor& visitor) {
    const CoreDataParam& p = *plan.param;
    const PassArgs& a = plan.args;
    const size_t Q = size_t(plan.channels);
    // cnt is each channel's line counter. cnt2 advances by 2 per row, so stepped jobs detect the
    // half-way point.
    std::vector<int64_t> wp(Q), cnt(Q, a.firstCounter), cnt2(Q, a.firstCounter);
    std::vector<char> oddPassSeen(Q, 0);
    if (const WalkResult set = SetUpChannels(plan, visitor, wp); set != WalkResult::kDone) return set;

    const bool interleaved = Interleaved(p);
    const int64_t startLines = p.channelmode == 5 ? StartLines(p) : 0;
    // Channelmode 5 with a start selection starts every counter at shift0 minus the start lines.
    if (startLines != 0)
        for (auto& c : cnt) c = plan.shift0 - startLines;

    const bool oddRule = (p.resolution == 150.0f || p.resolution == 180.0f) && p.passcount > 1 && p.channelmode == 0;
    const bool oddPass = plan.passIndex % 2 != 0;
    if (oddRule && oddPass && plan.passIndex <= p.passcount)
        for (size_t c = 0; c < Q; c += 2) wp[c] = plan.skip + a.firstRow + 1;

    const bool stepped = !interleaved && p.headkind == 0x3000 && p.interleavemode == 2;
    // Counter value reached after the pass's rows. Example: firstCounter 100, firstRow 0, endRow
    // 50 gives 150.
    const int64_t phaseEnd = int64_t(a.firstCounter) - a.firstRow + a.endRow;
    // Interleaved and stepped jobs write every step-th row, leaving the rows between for later
    // phases.
    const int64_t rowAdvance = interleaved || stepped ? plan.step : 1;
    const int64_t counterAdvance = interleaved ? plan.step : 1;
    const int64_t planes = plan.header.colorplanes;
    // The interleave phase number moves on when the last channel begins its
    // next phase. Channels may begin phases in different rows (the odd-pass
    // rule restarts even channels one counter lower); a channel whose plane
    // is missing is never processed, and the highest processed channel then
    // stands for the last one.
    int lastChannel = -1;
    for (size_t c = 0; c < Q; ++c)
        if (plan.plane[c] < planes) lastChannel = int(c);
    int k = 1;
    bool started = false;
    int32_t shift0 = plan.shift0;
    // File offset of the lowest-offset channel's last non-blank row, reported at each row end; -1
    // until one is found.
    int64_t lead = -1;

    for (int64_t r = a.firstRow, n = 0; r < a.endRow; ++r, ++n) {
        for (size_t c = 0; c < Q; ++c) {
            if (plan.plane[c] >= planes) continue;
            // cnt2 reaches phaseEnd after half the rows, 25 of 50 in the example above.
            if (stepped && cnt2[c] >= phaseEnd) {
                // The second half of the rows fills the odd rows.
                cnt[c] = cnt2[c] = a.firstCounter;
                wp[c] = plan.skip + 1 + a.firstRow;
            }
            if (!interleaved && startLines != 0 && !started && r == startLines) {
                started = true;
                cnt[c] = startLines;
            }
            // Phase k restarts the counter at firstCounter + k and the rows at skip + k. Its
            // StepOffset is subtracted from the line, so phase k fills rows k, k + step and so on.
            if (interleaved && cnt[c] >= phaseEnd) {
                shift0 = p.StepOffset(k);
                cnt[c] = int64_t(a.firstCounter) + k;
                wp[c] = plan.skip + k + a.firstRow;
                if (int(c) == lastChannel) ++k;
            }

            int64_t shift = a.lineShift;
            const bool evenChannel = c % 2 == 0;
            if (oddRule && oddPass && evenChannel) {
                shift = (plan.half + a.lineShift) % p.linefactor;
                if (plan.passIndex <= p.passcount) {
                    // The last row is not emitted for these channels, since they began one row
                    // lower.
                    if (r == a.endRow - 1) continue;
                } else if (!oddPassSeen[c]) {
                    oddPassSeen[c] = 1;
                    cnt[c] = int64_t(a.firstCounter) - 1;
                }
            } else if (oddRule && !oddPass && !evenChannel) {
                shift = (a.lineShift + plan.half) % p.linefactor;
            }

            const LineRule rule = SelectLine(plan, plan.offsets[c], cnt[c], shift, interleaved ? shift0 : 0);
            RowChoice choice;
            choice.channel = int(c);
            choice.row = wp[c];
            // Phase-rule blanking uses the row index n of this walk, not the destination row.
            choice.blank = rule.blank || (PhaseRuleApplies(p, int(c)) && n % p.phasecount != plan.phase);
            choice.line = rule.line;
            if (p.flipvertical)
                choice.line = p.regionenable ? int64_t(p.regionbottom) + p.regiontop - rule.line - 1
                                             : int64_t(plan.header.height) - rule.line - 1;
            choice.curLine = rule.curLine;
            choice.plane = plan.plane[c];
            if (!choice.blank) {
                choice.offset = BlockOffset(plan, choice.line, choice.plane, plan.headerBytes);
                if (int(c) == plan.minChannel) lead = choice.offset;
            }
            if (!visitor.Row(choice)) return WalkResult::kStopped;
            // Blank rows also advance, so every row slot is visited once.
            wp[c] += rowAdvance;
            cnt[c] += counterAdvance;
            cnt2[c] += 2;
        }
        if (!visitor.EndOfRow(lead)) return WalkResult::kStopped;
    }
    return WalkResult::kDone;
}

WalkResult WalkSectionPass(const PassPlan& plan, PassVisitor& visitor) {
    const CoreDataParam& p = *plan.param;
    const PassArgs& a = plan.args;
    const size_t Q = size_t(plan.channels);
    std::vector<int64_t> wp(Q);
    if (const WalkResult set = SetUpChannels(plan, visitor, wp); set != WalkResult::kDone) return set;

    const bool interleaved = Interleaved(p);
    // Only interleaved layouts with 16 rows in total (rowspercolor times colorcount) under
    // channelmode 0 or 11 shift odd counters.
    const bool oddShift =
        interleaved && int(p.rowspercolor) * p.colorcount == 16 && (p.channelmode == 0 || p.channelmode == 11);
    const int64_t phaseEnd = int64_t(a.firstCounter) - a.firstRow + a.endRow;
    // All channels share one counter. Interleaved sections take two phases, even rows then odd,
    // each advancing by 2.
    const int64_t advance = interleaved ? 2 : 1;
    const int64_t planes = plan.header.colorplanes;
    int64_t counter = a.firstCounter;

    for (int64_t r = a.firstRow; r < a.endRow; ++r) {
        if (interleaved && counter >= phaseEnd) {
            counter = int64_t(a.firstCounter) + 1;
            for (auto& row : wp) row = plan.skip + 1 + a.firstRow;
        }
        const int64_t subtract = oddShift && counter % 2 != 0 ? 2 * int64_t(p.startoffset2) : 0;
        for (size_t c = 0; c < Q; ++c) {
            if (plan.plane[c] >= planes) continue;
            const LineRule rule = SelectLine(plan, plan.offsets[c], counter, a.lineShift, subtract);
            RowChoice choice;
            choice.channel = int(c);
            choice.row = wp[c];
            choice.blank = rule.blank;
            choice.line = rule.line;
            choice.curLine = rule.curLine;
            choice.plane = plan.plane[c];
            if (!choice.blank) {
                const uint32_t line = uint32_t(rule.line);
                choice.section = line / p.sectionlines;
                choice.offset =
                    BlockOffset(plan, line % p.sectionlines, choice.plane, choice.section == 0 ? plan.headerBytes : 0);
            }
            if (!visitor.Row(choice)) return WalkResult::kStopped;
            wp[c] += advance;
        }
        counter += advance;
    }
    return WalkResult::kDone;
}

// Records the walk, checking every row against the plane it lies in.
class StepRecorder final : public PassVisitor {
public:
    StepRecorder(int64_t planeRows, PassSteps& steps) : m_rows(planeRows), m_steps(steps) {}
    bool ClearRows(int channel, int64_t first, int64_t count) override {
        // Written as count > m_rows - first so the sum cannot overflow.
        if (first < 0 || count < 0 || first > m_rows || count > m_rows - first) return false;
        m_steps.clears.push_back({channel, first, count});
        return true;
    }
    bool Row(const RowChoice& choice) override {
        if (choice.row < 0 || choice.row >= m_rows) return false;
        m_steps.rows.push_back(choice);
        return true;
    }
    bool EndOfRow(int64_t leadOffset) override {
        // Stores how many rows were recorded by this row end, with the lead channel's offset.
        m_steps.rowEnds.push_back({m_steps.rows.size(), leadOffset});
        return true;
    }

private:
    int64_t m_rows;
    PassSteps& m_steps;
};

}  // namespace

std::optional<PassPlan> MakePassPlan(const CoreDataParam& param, const JobHeader& header, const PassArgs& args,
                                     int passIndex, int copyLines, PassVariant variant) {
    const CoreDataParam& p = param;
    // A refusal here is the only place these host arguments are checked before they size or
    // divide.
    if (args.dst == nullptr || args.channelOffsets == nullptr || args.planeRows <= 0 || args.rowWidth <= 0)
        return std::nullopt;
    // Zero divisors: the period, the phase count, the line factor, the pass
    // count and the section size all divide below.
    if (p.phasecount == 0 || p.linefactor == 0 || p.passcount < 1) return std::nullopt;
    if (variant == PassVariant::kSections && p.sectionlines == 0) return std::nullopt;
    if (!std::isfinite(p.vergap) || std::fabs(p.vergap) > kIntRange) return std::nullopt;

    PassPlan plan;
    plan.variant = variant;
    plan.param = &param;
    plan.header = header;
    plan.args = args;
    plan.passIndex = passIndex;
    plan.copyLines = copyLines;
    plan.bpp = int(JobBitsPerPixel(header));
    // Only 1- and 2-bit pixels are handled; anything else is refused.
    if (plan.bpp != 1 && plan.bpp != 2) return std::nullopt;
    plan.rowBytes = PackedLineBytes(args.rowWidth, plan.bpp);
    plan.headerBytes = JobHeaderSize(header);
    plan.stride = JobLineStride(header);
    plan.period = int64_t(p.vergap) + copyLines;
    // The period is a divisor in SelectLine, and so is period + regiontop when the region is
    // enabled.
    if (plan.period <= 0 || (p.regionenable && plan.period + p.regiontop <= 0)) return std::nullopt;
    plan.skip = int64_t(p.topskip) * p.rowspercolor;
    plan.half = p.linefactor / 2;
    // Example: passIndex 7, passcount 2 and phasecount 3 give phase (7 / 2) % 3 = 0.
    plan.phase = (passIndex / p.passcount) % p.phasecount;

    const int64_t planes = header.colorplanes;
    const int64_t channels = PassChannelCount(p, planes);
    if (planes < 1 || channels < 1 || channels > kMaxChannels) return std::nullopt;
    // Refuses a destination of channels × planeRows × rowBytes bytes that would not fit in int64.
    if (__int128(channels) * args.planeRows * plan.rowBytes > std::numeric_limits<int64_t>::max()) return std::nullopt;
    plan.channels = int(channels);
    plan.plane = ChannelPlanes(p, planes, channels, variant == PassVariant::kSections);

    const int selector = int(p.rowspercolor) * p.colorcount;
    // Non-interleaved jobs use 2. Interleaved jobs use 3 for 24 rows in total, 4 for 32, else 2.
    plan.step = !Interleaved(p) ? 2 : selector == 24 ? 3 : selector == 32 ? 4 : 2;
    plan.shift0 = !Interleaved(p) && p.channelmode == 5 ? StartOffset(p) : 0;
    return plan;
}

bool TakeChannelOffsets(PassPlan& plan) {
    plan.offsets.assign(size_t(plan.channels), 0);
    // On a fault the offsets are emptied, so WalkPass stops instead of walking with zeros.
    if (!platform::GuardedCopy(plan.offsets.data(), plan.args.channelOffsets, plan.offsets.size() * sizeof(uint32_t))) {
        plan.offsets.clear();
        return false;
    }
    plan.maxOffset = plan.offsets[0];
    plan.minChannel = 0;
    for (int c = 1; c < plan.channels; ++c) {
        const uint32_t offset = plan.offsets[size_t(c)];
        plan.maxOffset = std::max(plan.maxOffset, offset);
        // A strict less-than keeps the earliest channel among equal lowest offsets.
        if (offset < plan.offsets[size_t(plan.minChannel)]) plan.minChannel = c;
    }
    plan.lookAheadSpan =
        int64_t(std::min<__int128>(__int128(int64_t(plan.maxOffset) + 2 * plan.param->linefactor) * plan.stride,
                                   std::numeric_limits<int64_t>::max()));
    return true;
}

WalkResult WalkPass(const PassPlan& plan, PassVisitor& visitor) {
    // This size check is what makes a failed or skipped TakeChannelOffsets stop the walk.
    if (plan.offsets.size() != size_t(plan.channels)) return WalkResult::kStopped;
    return plan.variant == PassVariant::kSections ? WalkSectionPass(plan, visitor) : WalkFilePass(plan, visitor);
}

WalkResult RecordPass(const PassPlan& plan, PassSteps& steps) {
    // The steps are emptied first, so a stopped walk leaves only this attempt's partial steps.
    steps.clears.clear();
    steps.rows.clear();
    steps.rowEnds.clear();
    StepRecorder recorder(plan.args.planeRows, steps);
    return WalkPass(plan, recorder);
}

}  // namespace quorvel
