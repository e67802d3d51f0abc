// Row assembly: a fetched job line on its way into one output row. Margins of
// extra channels, the region crop or side-by-side copies, the mirror, and
// the density template.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/fault_guard.h"
#include "reader/bit_runs.h"
#include "reader/job_reader.h"
#include "reader/pass_layout.h"

namespace quorvel {
namespace {

constexpr double kIntRange = 2147483647.0;
constexpr size_t kDensityBlock1Bit = 8192;  // 256 rows of 32 bytes

// Rows ahead whose lines are fetched into the cache while a row is assembled:
// lines come from memory, and the copies alone keep too few reads in flight.
constexpr size_t kPrefetchRows = 8;

void PrefetchBytes(const uint8_t* bytes, size_t count) {
    if (bytes == nullptr) return;
    for (size_t at = 0; at < count; at += 64) __builtin_prefetch(bytes + at);
}

// Bytes a plain line copy moves: the whole job line when `fullline` asks for
// it in channel mode 1, else one output row.
int64_t PlainCopyBytes(const PassPlan& plan) {
    const CoreDataParam& p = *plan.param;
    return p.fullline && p.channelmode == 1 ? int64_t(plan.header.linebytes) : plan.rowBytes;
}

// A plain copy that fills the whole output row.
bool CopiesWholeRow(const PassPlan& plan) {
    const CoreDataParam& p = *plan.param;
    return !p.regionenable && p.horcount < 2 && PlainCopyBytes(plan) == plan.rowBytes;
}

bool MirrorNeedsRealign(const PassPlan& plan) { return int64_t(plan.bpp) * plan.args.rowWidth / 8 != plan.rowBytes; }

int64_t SideBySideGap(const CoreDataParam& p) { return int64_t(p.horgap); }

// Side-by-side copies that start and end on whole bytes each land on bytes
// nothing else writes, so ORing them into a cleared row is copying them:
// the row is written in one pass.
bool CopyByteCopies(uint8_t* row, size_t rowBytes, const uint8_t* line, size_t lineBytes, size_t copyBytes,
                    size_t gapBytes, int32_t copies) {
    size_t at = 0;
    for (int32_t copy = 0; copy < copies; ++copy) {
        const size_t gap = copy == 0 ? 0 : gapBytes;
        if (gap > rowBytes - at) return false;
        std::memset(row + at, 0, gap);
        at += gap;
        const size_t bytes = std::min(copyBytes, rowBytes - at);
        if (bytes > lineBytes) return false;
        std::memcpy(row + at, line, bytes);
        at += bytes;
    }
    std::memset(row + at, 0, rowBytes - at);
    return true;
}

}  // namespace

bool JobReader::RowGeometryFits(const PassPlan& plan) const {
    const CoreDataParam& p = *plan.param;
    const int64_t rowBits = plan.rowBytes * 8;
    const int64_t lineBits = int64_t(plan.header.linebytes) * 8;
    if (p.regionenable) {
        if (p.regionleft < 0 || p.regionright < p.regionleft) return false;
        if (int64_t(p.regionright) * plan.bpp > lineBits) return false;
        if ((int64_t(p.regionright) - p.regionleft) * plan.bpp > rowBits) return false;
    } else if (p.horcount >= 2) {
        if (!std::isfinite(p.horgap) || p.horgap <= -1.0 || p.horgap > kIntRange) return false;
        // Every copy's pixels must fit; the padding bits after the last copy
        // that would pass the row's end are left out.
        const __int128 width = __int128(plan.header.width) * plan.bpp;
        if (__int128(p.horcount - 1) * (width + SideBySideGap(p)) + width > rowBits) return false;
    } else {
        const int64_t bytes = PlainCopyBytes(plan);
        if (bytes > plan.rowBytes || bytes > int64_t(plan.header.linebytes)) return false;
    }
    if (p.mirror && MirrorNeedsRealign(plan) && (!m_pRowBuf || m_rowBufBytes < size_t(plan.rowBytes))) return false;
    return true;
}

bool JobReader::FillRow(const PassPlan& plan, const RowChoice& choice) {
    uint8_t* row = PlaneRow(plan, choice.channel, choice.row);
    m_iCurLine = choice.curLine;
    if (choice.blank) return QueueRow(plan, {nullptr, row, choice.plane, choice.curLine});
    const bool sameFile = plan.variant != PassVariant::kSections || choice.section == m_iCurSection;
    const uint32_t lineBytes = plan.header.linebytes;
    const bool margin = InMargin(plan, choice);
    if (sameFile && !margin) {
        if (const uint8_t* line = m_window.Bytes(choice.offset, lineBytes))
            return QueueRow(plan, {line, row, choice.plane, choice.curLine});
    }

    // The line lies in another section file, crosses the view's border or
    // is blanked by a margin: it is gathered in the line buffer, moving the
    // view as needed, once the waiting rows are done.
    if (!AssembleQueuedRows(plan)) return false;
    if (!sameFile) {
        if (choice.section > INT_MAX) {
            m_dwLastError = kErrorSectionOpen;
            return false;
        }
        if (!OpenSection(int(choice.section))) return false;
    }
    if (!FetchLine(choice.offset)) {
        if (plan.variant == PassVariant::kGrowingFile && !m_viewFault) m_dwLastError = kErrorRemap;
        return false;
    }
    if (margin) std::memset(m_pLineBuf.get(), 0, lineBytes);
    if (AssembleRow(plan, {m_pLineBuf.get(), row, choice.plane, choice.curLine})) return true;
    m_readError = m_dwLastError = kErrorBitRun;
    return false;
}

bool JobReader::QueueRow(const PassPlan& plan, const QueuedRow& row) {
    m_queuedRows[m_queuedCount++] = row;
    return m_queuedCount < m_queuedRows.size() || AssembleQueuedRows(plan);
}

// The queued rows are assembled straight from the mapped view under one
// fault guard: a file cut short under the view fails the row that met the
// fault instead of ending the process.
bool JobReader::AssembleQueuedRows(const PassPlan& plan) {
    if (m_queuedCount == 0) return true;
    struct Work {
        JobReader* reader;
        const PassPlan* plan;
        volatile size_t done;  // read after a fault has left the loop
        bool assembled;
    } work{this, &plan, 0, true};
    const bool read = platform::GuardedRun(
        [](void* context) noexcept {
            Work& w = *static_cast<Work*>(context);
            const size_t count = w.reader->m_queuedCount;
            for (size_t i = 0; i < count; ++i) {
                w.done = i;
                if (i + kPrefetchRows < count)
                    PrefetchBytes(w.reader->m_queuedRows[i + kPrefetchRows].line, w.plan->header.linebytes);
                if (!w.reader->AssembleRow(*w.plan, w.reader->m_queuedRows[i])) {
                    w.assembled = false;
                    return;
                }
            }
        },
        &work);
    const size_t failed = work.done;
    m_queuedCount = 0;
    if (read && work.assembled) return true;
    m_iCurLine = m_queuedRows[failed].curLine;
    if (!read) m_viewFault = true;  // the file was cut short under the view
    else m_readError = m_dwLastError = kErrorBitRun;
    return false;
}

bool JobReader::AssembleRow(const PassPlan& plan, const QueuedRow& queued) noexcept {
    if (queued.line == nullptr) {
        std::memset(queued.row, 0, size_t(plan.rowBytes));
        return true;
    }
    const bool mirror = plan.param->mirror != 0;
    if (mirror && CopiesWholeRow(plan)) {
        // The copy and the byte reversal in one pass over the row.
        MirrorCopy(queued.row, queued.line, size_t(plan.rowBytes), plan.bpp);
    } else {
        if (!CopyIntoRow(plan, queued.line, queued.row)) return false;
        if (mirror) MirrorBytes(queued.row, size_t(plan.rowBytes), plan.bpp);
    }
    if (mirror && !RealignMirroredRow(plan, queued.row)) return false;
    if (plan.param->densityenable) ApplyDensity(plan, queued);
    return true;
}

// Extra channels blank the lines in the image's top and bottom margins.
bool JobReader::InMargin(const PassPlan& plan, const RowChoice& choice) const {
    const CoreDataParam& p = *plan.param;
    if (!p.marginenable || choice.channel < p.colorcount) return false;
    const int64_t L = choice.line;
    const bool top = p.regionenable ? L - p.regiontop < p.topmargin : L < p.topmargin;
    const bool bottom = p.regionenable ? int64_t(p.regionbottom) - L - 1 < p.bottommargin
                                       : uint32_t(int64_t(plan.header.height) - L - 1) < p.bottommargin;
    return top || bottom;
}

// The OR copies (region, side by side) start from a cleared row: the host
// reuses its pass buffer, and bits of an earlier pass must not print again.
bool JobReader::CopyIntoRow(const PassPlan& plan, const uint8_t* line, uint8_t* row) noexcept {
    const CoreDataParam& p = *plan.param;
    const size_t lineBytes = plan.header.linebytes;
    const size_t R = size_t(plan.rowBytes);
    const int64_t bpp = plan.bpp;

    if (p.regionenable) {
        std::memset(row, 0, R);
        return OrBitRun(row, R, 0, line, lineBytes, p.regionleft * bpp, (int64_t(p.regionright) - p.regionleft) * bpp);
    }
    if (p.horcount < 2) {
        std::memcpy(row, line, size_t(PlainCopyBytes(plan)));
        return true;
    }
    // Copies start every w + G bits; each gap is cleared after the previous
    // copy's trailing bits were written.
    const int64_t w = int64_t(plan.header.width) * bpp;
    const int64_t w8 = (w + 7) & ~int64_t{7};
    const int64_t gap = SideBySideGap(p);
    const int64_t rowBits = plan.rowBytes * 8;
    if (w % 8 == 0 && gap % 8 == 0)
        return CopyByteCopies(row, R, line, lineBytes, size_t(w / 8), size_t(gap / 8), p.horcount);
    std::memset(row, 0, R);
    if (!OrBitRun(row, R, 0, line, lineBytes, 0, std::min(w8, rowBits))) return false;
    int64_t at = w;
    for (int32_t copy = 1; copy < p.horcount; ++copy) {
        if (!ClearBitRun(row, R, at, gap)) return false;
        at += gap;
        if (!OrBitRun(row, R, at, line, lineBytes, 0, std::min(w8, rowBits - at))) return false;
        at += w;
    }
    return true;
}

// After the byte reversal, pixels that do not fill the row sit at its end;
// they are moved back to its start through the scratch row.
bool JobReader::RealignMirroredRow(const PassPlan& plan, uint8_t* row) noexcept {
    if (!MirrorNeedsRealign(plan)) return true;
    const size_t R = size_t(plan.rowBytes);
    uint8_t* scratch = m_pRowBuf.get();
    if (scratch == nullptr || m_rowBufBytes < R) return false;
    const int64_t bits = int64_t(plan.bpp) * plan.args.rowWidth;
    std::memset(scratch, 0, R);
    if (!OrBitRun(scratch, m_rowBufBytes, 0, row, R, plan.rowBytes * 8 - bits, bits)) return false;
    std::memcpy(row, scratch, R);
    return true;
}

// The record holds densities for planes 0 to 7; a colour plane beyond them
// takes the extra density. Values outside 0 to 100 percent are clamped so the
// block stays inside the table.
void JobReader::ApplyDensity(const PassPlan& plan, const QueuedRow& queued) noexcept {
    const CoreDataParam& p = *plan.param;
    const size_t blockBytes = size_t(plan.bpp) * kDensityBlock1Bit;
    const size_t rowLength = plan.bpp == 1 ? 32 : 64;
    // No table (the template was missing) or one loaded for another depth.
    if (!m_pDensityTable || 256 * blockBytes > m_densityBytes) return;
    const bool color = queued.plane < p.colorcount && queued.plane < 8;
    const double percent = std::fmin(std::fmax(color ? p.density[queued.plane] : p.extradensity, 0.0), 100.0);
    const size_t block = size_t(-int64_t(std::trunc(percent / -100.0 * 255.0)));
    const size_t templateRow = uint32_t(queued.curLine) & 0xFF;
    AndRepeating(queued.row, size_t(plan.rowBytes),
                 m_pDensityTable.get() + block * blockBytes + templateRow * rowLength, rowLength);
}

}  // namespace quorvel
