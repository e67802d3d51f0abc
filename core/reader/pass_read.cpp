// The pass read: the retry frame around one attempt, the attempt's checks,
// the row loop carried out on the host's buffer, the debug dumps and the
// diagnostic line after a fault.
#include <climits>
#include <cstdio>
#include <cstring>

#include "frame/debug_bitmap.h"
#include "frame/log_writer.h"
#include "platform/paths.h"
#include "reader/job_reader.h"
#include "reader/pass_layout.h"

namespace quorvel {
namespace {

constexpr int kReadAttempts = 100;

// A dry walk: every row the read would touch must lie inside its plane.
class RowBounds final : public PassVisitor {
public:
    explicit RowBounds(int64_t rows) : m_rows(rows) {}
    bool ClearRows(int, int64_t first, int64_t count) override {
        return first >= 0 && count >= 0 && first <= m_rows && count <= m_rows - first;
    }
    bool Row(const RowChoice& choice) override { return choice.row >= 0 && choice.row < m_rows; }
    bool EndOfRow(int64_t) override { return true; }

private:
    int64_t m_rows;
};

}  // namespace

// Carries the walk's decisions out on the host's buffer.
class PassWriter final : public PassVisitor {
public:
    PassWriter(JobReader& reader, const PassPlan& plan) : m_reader(reader), m_plan(plan) {}
    bool ClearRows(int channel, int64_t first, int64_t count) override {
        std::memset(PlaneRow(m_plan, channel, first), 0, size_t(count * m_plan.rowBytes));
        return true;
    }
    bool Row(const RowChoice& choice) override { return m_reader.FillRow(m_plan, choice); }
    bool EndOfRow(int64_t leadOffset) override {
        if (!m_reader.LookAheadDue(leadOffset, m_plan.lookAheadSpan)) return true;
        // Queued rows read the view: they are done before it moves.
        if (!m_reader.AssembleQueuedRows(m_plan)) return false;
        m_reader.LookAhead(leadOffset, m_plan.lookAheadSpan);
        return true;
    }

private:
    JobReader& m_reader;
    const PassPlan& m_plan;
};

PassVariant JobReader::Variant() const {
    if (IsSectionJob()) return PassVariant::kSections;
    return m_bGrowingFile ? PassVariant::kGrowingFile : PassVariant::kSingleFile;
}

int JobReader::ReadPass(uint8_t* dst, int firstCounter, int firstRow, int endRow, int planeRows,
                        const uint32_t* channelOffsets, int lineShift, int rowWidth) {
    try {
        if (!m_lock || !m_bOpen || m_pCoreDataParam == nullptr) return 0;
        const PassArgs args{dst,       firstCounter,   firstRow,  endRow,
                            planeRows, channelOffsets, lineShift, rowWidth};
        for (int attempt = 1;; ++attempt) {
            Attempt result;
            {
                std::lock_guard<std::recursive_mutex> hold(*m_lock);
                result = TryReadPass(args);
            }
            if (result == Attempt::kRead) return 1;
            // A refused request would be refused again: no retry.
            if (result == Attempt::kRefused || attempt == kReadAttempts) return 0;
            WriteLog(m_pLogQueue, kLevelNote, "Read Pass error again");
        }
    } catch (...) {
        return 0;
    }
}

JobReader::Attempt JobReader::TryReadPass(const PassArgs& args) {
    m_iReadError = 0;
    m_bViewFault = false;
    m_queuedCount = 0;
    const PassVariant variant = Variant();
    try {
        const auto plan = MakePassPlan(*m_pCoreDataParam, m_jobHeader, args, m_iPassIndex,
                                       m_iCopyLines, variant);
        if (!plan || !m_pLineBuf || m_jobHeader.linebytes > m_lineBufBytes) {
            m_dwLastError = kErrorPassRefused;
            return Attempt::kRefused;
        }
        RowBounds bounds(args.planeRows);
        const WalkResult dry = WalkPass(*plan, bounds);
        if (dry == WalkResult::kStopped) {
            m_dwLastError = kErrorPassRefused;
            return Attempt::kRefused;
        }
        if (dry == WalkResult::kDone && !RowGeometryFits(*plan)) {
            m_dwLastError = kErrorBitRun;
            return Attempt::kRefused;
        }

        PassWriter writer(*this, *plan);
        const WalkResult result = WalkPass(*plan, writer);
        if (result == WalkResult::kSkipped) return Attempt::kRead;
        if (result == WalkResult::kStopped || !AssembleQueuedRows(*plan)) {
            if (m_bViewFault) LogReadFault(variant);
            return Attempt::kFailed;
        }
        DumpPlanes(*plan);
        m_iCompletedCopies = int32_t(m_iCurLine / plan->period * m_pCoreDataParam->horcount);
        return Attempt::kRead;
    } catch (...) {
        LogReadFault(variant);
        return Attempt::kFailed;
    }
}

void JobReader::LogReadFault(PassVariant variant) {
    if (variant != PassVariant::kSingleFile)
        WriteLog(m_pLogQueue, kLevelDiagnostic, "================Read Pass error================");
    char line[260];
    std::snprintf(line, sizeof line,
                  "currentRealLines = %d; m_pCoreDataParam->horcount = %d; "
                  "m_pCoreDataParam->vercount = %d; height = %d;m_iNumberOfBytesToMap = %d;"
                  "m_lpMapAddress=%d; err=%d",
                  m_iCurLine, m_pCoreDataParam->horcount, m_pCoreDataParam->vercount,
                  int(m_jobHeader.height), m_iNumberOfBytesToMap,
                  int(reinterpret_cast<intptr_t>(ViewAddress())), int(m_iReadError));
    WriteLog(m_pLogQueue, kLevelDiagnostic, line);
}

// One bitmap per channel plane, only when a dump root is set. Section reads
// name the job's width; a plane whose rows would be wider than the read's
// rows is not dumped, since the dump would read past the plane.
void JobReader::DumpPlanes(const PassPlan& plan) {
    if (!platform::DumpRoot()) return;
    const int64_t width =
        plan.variant == PassVariant::kSections ? int64_t(plan.header.width) : plan.args.rowWidth;
    if (width <= 0 || width > INT_MAX || (((plan.bpp * width + 31) >> 3) & ~int64_t{3}) > plan.rowBytes) return;
    for (int c = 0; c < plan.channels; ++c) {
        char path[sizeof m_szTempDir + 64];
        std::snprintf(path, sizeof path, "%sReadPass_%02d_%dcolor.bmp", m_szTempDir, m_iPassIndex, c);
        WriteDebugBitmap(path, PlaneRow(plan, c, 0), int(width), plan.args.planeRows, plan.bpp, 0);
    }
}

}  // namespace quorvel
